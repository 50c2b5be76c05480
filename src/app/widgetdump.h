#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// For screen tests only: installed when the environment variable LUMORA_WIDGET_DUMP names a
// folder. A test writes a name into "<folder>/request"; the program answers with
// "<folder>/<name>.json", the visible windows and their visible widgets: class, object name,
// global geometry (also clipped by the ancestors), text, tool tip and whether the text is cut
// by its widget. The request file is removed once the answer is complete.
class CWidgetDump : public QObject
{
    Q_OBJECT
public:
    static void InstallIfAsked();

    // The whole dump; public for the widget test of the dump itself.
    static QJsonObject Dump();
    static QJsonObject DescribeWidget(QWidget* widget, int id, int parent);

private:
    explicit CWidgetDump(const QString& folder);
    void Poll();

    QString m_folder;
    QTimer* m_timer = nullptr;
};
