#pragma once

#include "pagesfixture.h"

#include "core/initlanguage.h"
#include "pages/emap/emapenv.h"
#include "pages/emap/mapdocument.h"
#include "widgets/logindevicetree.h"
#include "widgets/mymimedata.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>

// The e-map tests stand on the live view fixture (store with devices 10 "Cam A", 12 unnamed at
// 10.0.0.2, 13 not logged in, 14; a device handle that records what it posts) and a temporary
// data folder whose "maps" folder holds the pictures a test draws.
struct EmapFixture : PagesFixture
{
    QTemporaryDir data;
    QStringList asked;
    QStringList told;
    QVector<Inner_Msg_t> pushed;
    bool answer = true;

    CEmapEnv MapEnv()
    {
        CEmapEnv env;
        env.store = store.store.get();
        env.handle = handle.get();
        env.context = ctx;
        env.dataFolder = data.path();
        env.ask = [this](const QString& text) {
            asked.append(text);
            return answer;
        };
        env.inform = [this](const QString& text) { told.append(text); };
        env.push = [this](const Inner_Msg_t& m) { pushed.append(m); };
        return env;
    }

    QString MapsFolder() const { return CMapDocument::MapsFolder(data.path()); }

    // A picture of the given size in the maps folder.
    bool Picture(const QString& name, int w, int h, QColor colour = QColor(40, 90, 160))
    {
        QDir().mkpath(MapsFolder());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(MapsFolder() + name);
    }

    // A drag entering a map view and dropped at a scene point; true when the drop was taken.
    static bool Drop(QGraphicsView* view, const QMimeData* mime, QPointF at)
    {
        const QPointF pos(view->mapFromScene(at));
        QDragEnterEvent enter(pos.toPoint(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }

    // A channel dragged from the device tree (node kind, device, channel) onto a map view.
    static bool DropChannel(QGraphicsView* view, int kind, int device, int channel, QPointF at)
    {
        QTreeWidget tree;
        auto* node = new QTreeWidgetItem(&tree);
        node->setData(0, CLoginDeviceTree::RoleKind, kind);
        node->setData(0, CLoginDeviceTree::RoleDevice, device);
        node->setData(0, CLoginDeviceTree::RoleId, channel);
        MyMimeData mime;
        mime.setText(QStringLiteral("2"));
        mime.SetItem(node);
        return Drop(view, &mime, at);
    }

    static int Children(const tinyxml2::XMLElement* e)
    {
        int n = 0;
        for (const tinyxml2::XMLElement* c = e ? e->FirstChildElement() : nullptr; c; c = c->NextSiblingElement())
            ++n;
        return n;
    }

    static QString Tr(const char* key) { return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key)); }
};
