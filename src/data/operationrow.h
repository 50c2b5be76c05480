#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One operation record on its way into a user's operation table of ProcessInfo.db.
struct OperationRow
{
    qint64 time = 0; // seconds since 1970
    QString description;
    // For a record of a device change: what data.xml holds once the change is written, so that
    // a later start can tell whether the change got there (COrganizationData::ChangeCheck).
    int check = 0;
    int deviceId = 0;
    QByteArray key;
    QString user;         // the user whose table takes it; empty: the current user
    qint64 pendingId = 0; // its row in the pending table; 0 when it has none
};
