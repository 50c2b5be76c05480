#pragma once

#include "core/jobthread.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

// For screen tests only: installed when the environment variable LUMORA_WIDGET_DUMP names a
// folder. A test writes a name into "<folder>/request"; the program takes the request away and
// answers with "<folder>/<name>.json", the visible windows and their visible widgets: class,
// object name, global geometry (also clipped by the ancestors), text, tool tip and whether the
// text is cut by its widget. The widgets are read on the window's thread; the answer is written
// on a thread of its own (a disk busy with other writes holds no window) and appears whole, by a
// rename, answers in the order asked.
class CWidgetDump : public QObject
{
    Q_OBJECT
public:
    // The dump, when the environment asks for it (owned by the application), else null.
    static CWidgetDump* InstallIfAsked();
    ~CWidgetDump() override;

    // The whole dump; public for the widget test of the dump itself.
    static QJsonObject Dump();
    static QJsonObject DescribeWidget(QWidget* widget, int id, int parent);

    // Test seam: called with the answer's path on the thread that writes it, before the write.
    using WriteSeen = std::function<void(const QString& path)>;
    void SetWriteSeen(WriteSeen seen) { m_writeSeen = std::move(seen); }

private:
    explicit CWidgetDump(const QString& folder);
    void Poll();

    QString m_folder;
    QTimer* m_timer = nullptr;
    WriteSeen m_writeSeen;
    std::unique_ptr<CJobThread> m_writer;
};
