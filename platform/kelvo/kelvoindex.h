#pragma once

#include <QString>

// The backup program's rows in the client's recording index (StoryageInfo.db, table "TimeRecord",
// the layout the client creates): one row per finished file, found by the playback page's local
// search under "Time Records".
class CKelvoIndex
{
public:
    static constexpr int kTimeRecordType = 3;

    struct Row
    {
        int deviceId = 0;
        QString address;
        int channel = 0;
        qint64 start = 0;
        qint64 end = 0;
        QString path;
    };

    explicit CKelvoIndex(const QString& dataFolder);
    ~CKelvoIndex();
    CKelvoIndex(const CKelvoIndex&) = delete;
    CKelvoIndex& operator=(const CKelvoIndex&) = delete;

    bool Insert(const Row& row, QString* error);

private:
    QString m_connection;
    QString m_path;
};
