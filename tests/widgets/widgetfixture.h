#pragma once

#include <QtTest>

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

// A temporary program tree for toolkit tests: the shipped skins and language files of the
// build's run-time tree, English selected, a chosen skin applied like the program does.
namespace widgetfixture {

inline QString DistFolder()
{
    return qEnvironmentVariable("LUMORA_DIST");
}

inline QTemporaryDir& Root()
{
    static QTemporaryDir dir;
    return dir;
}

// Makes the tree and selects English; call once, before anything reads the settings object.
inline void Setup()
{
    QVERIFY(Root().isValid());
    QVERIFY(!DistFolder().isEmpty());
    const QString root = Root().path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("Organization")));
    QFile config(root + QStringLiteral("/Organization/Config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[style]\nstyle=1\n[System]\nLanguage=English\n");
    config.close();
    CAppContext::SetProgramFolder(root + QStringLiteral("/bin"));
    CAppContext::GetInstance();
    CInitLanguage* lang = CInitLanguage::GetInstance();
    QVERIFY(lang->Init(DistFolder() + QStringLiteral("/bin")));
    QVERIFY(lang->SelectLanguage(config.fileName()));
}

// Skin 1 dark ("ResourcesBlank"), 2 light ("ResourcesWhite"), as the program selects them.
inline void SelectSkin(int skin)
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = DistFolder()
        + (skin == 1 ? QStringLiteral("/ResourcesBlank") : QStringLiteral("/ResourcesWhite"));
    QVERIFY2(QDir(folder).exists(), qPrintable(folder));
    ctx->nStyle = skin;
    ctx->strResourceFolder = QDir(folder).absolutePath();
    ctx->strQssFolder = QDir(folder + QStringLiteral("/Qss")).absolutePath();
    qApp->setStyleSheet(LoadStyleSheet(ctx->strQssFolder, ctx->strResourceFolder));
}

// Whether a control draws something: its inside (border and corners left out) is not one flat
// colour. The screen test's widget dump judges a button without text or icon the same way.
inline bool DrawsSomething(QWidget* w)
{
    const QImage image = w->grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    if (inside.isEmpty())
        return false;
    const QRgb first = image.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Pixels of a widget drawn in a strong red (a record dot), as it paints itself now.
inline int RedPixels(QWidget* w)
{
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            red += c.red() >= 150 && c.green() <= 90 && c.blue() <= 90 ? 1 : 0;
        }
    return red;
}

// The pointer entering and leaving a widget.
inline void Enter(QWidget* w)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
}

inline void Leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The shown controls (buttons, fields, labels with text) of a window that an ancestor cuts off:
// some part of them lies beyond a widget they sit in, each named with its place. Widgets
// inside a scrolled view are left out (scrolling shows them).
inline QStringList CutOffControls(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
            || (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (!control)
            continue;
        QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(p))
                break;
            // A pixel of slack: the title bar's label reaches one pixel below the bar, its text does not.
            const QRect room =
                QRect(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size()).adjusted(-1, -1, 1, 1);
            if (!room.contains(r)) {
                cut << QStringLiteral("%1 at %2,%3 %4x%5 beyond %6")
                           .arg(w->objectName())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(p->objectName());
                break;
            }
            if (p == window)
                break;
        }
    }
    return cut;
}

// Cells of a table's first columns whose text is cut: "row,column text (needed > room)" for each,
// measured as the view lays the cell out (its check box and icon included). A cell under a cell
// widget is left out: the widget shows instead.
inline QStringList CutCells(const QTableWidget* t, int columns)
{
    QStringList cut;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = t->item(r, c);
            if (!item || item->text().isEmpty() || t->cellWidget(r, c))
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(t);
            opt.rect = t->visualItemRect(item);
            opt.text = item->text();
            opt.features = QStyleOptionViewItem::HasDisplay;
            if (item->data(Qt::CheckStateRole).isValid())
                opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            if (!item->icon().isNull())
                opt.features |= QStyleOptionViewItem::HasDecoration;
            const QRect room = t->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, t);
            const int needed = t->fontMetrics().horizontalAdvance(item->text());
            if (needed > room.width())
                cut << QStringLiteral("%1,%2 %3 (%4 > %5)")
                           .arg(r)
                           .arg(c)
                           .arg(item->text())
                           .arg(needed)
                           .arg(room.width());
        }
    return cut;
}

// A settable clock for timelines.
struct FakeClock
{
    qint64 now = 1000000;
    std::function<qint64()> Fn()
    {
        return [this] { return now; };
    }
};

// A bare program tree for widget tests that need no skin, so that the settings object finds
// its folders there and nothing is written beside the test binaries.
inline bool UseTemporaryProgramFolder(const QTemporaryDir& dir)
{
    if (!QDir(dir.path()).mkpath(QStringLiteral("app/bin"))
        || !QDir(dir.path()).mkpath(QStringLiteral("app/Organization")))
        return false;
    CAppContext::SetProgramFolder(dir.filePath(QStringLiteral("app/bin")));
    return true;
}

// Whether the item is shown: neither it nor any ancestor is hidden.
inline bool Shown(const QTreeWidgetItem* item)
{
    for (; item; item = item->parent())
        if (item->isHidden())
            return false;
    return true;
}

} // namespace widgetfixture
