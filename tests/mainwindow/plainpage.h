#pragma once

#include "mainwindow/guicenter.h"
#include "widgets/pageleavecalls.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

// An empty page of any kind, for main window tests that need the factory to hand out a widget
// without building the real page and its dependencies.
class CPlainPage : public QWidget, public CPageLeaveCalls
{
public:
    // Asked before the page's tab or the program closes; leaves when empty.
    std::function<bool()> leave;
    bool ConfirmLeave() override { return !leave || leave(); }

    CPlainPage(int type, int screen) : m_type(type), m_screen(screen)
    {
        setObjectName(QStringLiteral("PlainPage%1_%2").arg(type).arg(screen));
        // Tests put their own widgets (a video window ...) on it.
        new QVBoxLayout(this);
    }

    int Type() const { return m_type; }
    int Screen() const { return m_screen; }

    // The factory builds one for every page kind.
    static void InstallAll()
    {
        CGuiCenter::SetCreator([](int type, int screen) -> QWidget* { return new CPlainPage(type, screen); });
    }

private:
    int m_type;
    int m_screen;
};
