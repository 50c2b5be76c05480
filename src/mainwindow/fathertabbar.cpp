/*
 * Styles the main window bar's drag preview as opaque white without borders.
 */
#include "mainwindow/fathertabbar.h"

FatherTabBar::FatherTabBar(QWidget* parent)
    : CDragTabBar(
        parent,
        QStringLiteral("QWidget{background-color:rgba(255,255,255,100%);border:0px none;} QLabel{border:0px none;}"))
{
}
