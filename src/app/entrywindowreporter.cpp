/*
 * Watches the whole program through one event filter on the application object, so that object
 * must exist before InstallIfAsked runs. Only show events of widgets are examined, and each path
 * returns false, so the windows still receive their events.
 */
#include "app/entrywindowreporter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void CEntryWindowReporter::InstallIfAsked()
{
    const QString mode = qEnvironmentVariable("LUMORA_AUTOCLOSE");
    if (mode != QLatin1String("1") && mode != QLatin1String("report"))
        return;
    QCoreApplication::instance()->installEventFilter(new CEntryWindowReporter(mode == QLatin1String("1")));
}

bool CEntryWindowReporter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString name = widget->objectName();
    // A notice at start (its text is on stderr already) would wait for a click that never comes.
    if (widget->isWindow() && widget->inherits("CInformation")) {
        std::fprintf(stderr, "notice shown\n");
        std::fflush(stderr);
        // Closing waits for the event loop, because the widget is still in the middle of being
        // shown here. With the widget as context, the call is dropped if it is deleted first.
        QTimer::singleShot(0, widget, [widget]() { widget->close(); });
        return false;
    }
    if (!widget->isWindow()
        || (name != QLatin1String("CInitialization") && name != QLatin1String("CLogin")
            && name != QLatin1String("FatherTabWidget")))
        return false;
    std::fprintf(stderr, "window shown: %s\n", qPrintable(name));
    std::fflush(stderr);
    if (m_closeWindows)
        QTimer::singleShot(0, widget, [widget]() { widget->close(); });
    return false;
}
