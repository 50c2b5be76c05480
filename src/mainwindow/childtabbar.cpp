/*
 * Gives the drag preview a half-transparent white background and hides the parent once emptied.
 */
#include "mainwindow/childtabbar.h"

ChildTabBar::ChildTabBar(QWidget* parent)
    : CDragTabBar(parent, QStringLiteral("QWidget{background-color:rgba(255,255,255,50%)};"))
{
}

void ChildTabBar::BarEmptied()
{
    if (parentWidget())
        parentWidget()->hide();
}
