#pragma once

#include <QApplication>

// The program's application: every delivery on the window's thread is told to the stall log while
// one is installed, so that a logged stall names what held the thread.
class CWatchedApplication : public QApplication
{
    Q_OBJECT
public:
    CWatchedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
