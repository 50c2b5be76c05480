#pragma once
// The device's own settings of its configuration screens: recording and alarm settings of each
// channel, checked before the device keeps them, and its user accounts.
#include "roster.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

namespace SimSettings {
// Record and alarm blocks of every channel as a new device has them.
void AddDefaults(const RosterDevice& device, QMap<QPair<int, int>, QByteArray>& configs);
// Whether a record or alarm block may be set for the channel; false with the reason.
bool Check(const RosterDevice& device, int command, int channel, const QByteArray& data, QString& why);
// The user table as the device gives it out: names and rights, never a password.
QByteArray UsersBlock(const QList<RosterUser>& users);
// Replaces the users by the table; an empty password keeps a known user's password. A table with
// a nameless, doubled or unknown password-less user, or without anyone who may configure the
// device, is refused whole.
bool ApplyUsers(QList<RosterUser>& users, const QByteArray& data, QString& why);
} // namespace SimSettings
