#pragma once

#include <QRect>
#include <QString>
#include <QtGlobal>

#include "setwise/setwisecommands.h"

class QWidget;

// Entry points of the remote configuration library. The host calls them by name; the library
// calls the host back through the two callbacks for every parameter it reads or writes.
//
int Setwise_Language(const QString& languageFile);
int Setwise_Init(QWidget* host);
int Setwise_SetCallbackFunc(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user);
int Setwise_IP(int addMethod, const QString& address);
int Setwise_Refresh();
int Setwise_MoveWindow(QRect* rect, bool show);
int Setwise_UpgradePos(int position1, int position2);
int Setwise_UnInit();
// The library's top window inside the host (null before Setwise_Init); for tests and tools.
QWidget* Setwise_Window();
