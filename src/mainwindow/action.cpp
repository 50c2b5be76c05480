/*
 * Connects the action's own triggered signal to its flag-setting slot.
 */
#include "mainwindow/action.h"

CAction::CAction(const QString& text, QObject* parent) : QAction(text, parent)
{
    connect(this, &QAction::triggered, this, &CAction::SetTriggeredSlot);
}
