#pragma once

#include <QObject>

// For start-up tests only: installed when the environment variable LUMORA_AUTOCLOSE is "1".
// Each entry window (wizard, login dialog, main window), once shown, is reported on stderr as
// "window shown: <object name>" and closed, so a test sees which windows came in which order. A
// message box is reported as "notice shown" and closed.
class CEntryWindowReporter : public QObject
{
    Q_OBJECT
public:
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
