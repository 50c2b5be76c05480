#pragma once

#include <QWidget>

// Stands in for a page that is not built yet: it names the page and says that it comes later.
class CStubPage : public QWidget
{
    Q_OBJECT
public:
    CStubPage(int type, int screen, QWidget* parent = nullptr);

    int Type() const { return m_type; }
    int Screen() const { return m_screen; }

    // The page factory builds these for every page kind.
    static void InstallAll();

private:
    int m_type;
    int m_screen;
};
