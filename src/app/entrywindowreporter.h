#pragma once

#include <QObject>

// For start-up tests only: installed when the environment variable LUMORA_AUTOCLOSE is "1" or
// "report". Each entry window (wizard, login dialog, main window), once shown, is reported on
// stderr as "window shown: <object name>" and, with "1", closed, so a test sees which windows came
// in which order ("report" leaves them open for the test to end the program). A message box is
// reported as "notice shown" and closed.
class CEntryWindowReporter : public QObject
{
    Q_OBJECT
public:
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CEntryWindowReporter(bool closeWindows) : m_closeWindows(closeWindows) {}

    bool m_closeWindows;
};
