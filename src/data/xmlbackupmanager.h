#pragma once

#include "data/xmlbackupchannel.h"
#include "data/xmlbackupdisk.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// backup.xml: the backup program's recording settings and the channels it records.
// Codes: 0 success; -101 no path; -102 file cannot be read or written; -103 save refused because the
// last load did not read the file fully; -201 no BackupManager root.
class CXmlBackUpManager
{
public:
    enum {
        PathBytes = 256,
        NameBytes = 256
    };

    CXmlBackUpManager() = default;
    virtual ~CXmlBackUpManager();
    CXmlBackUpManager(const CXmlBackUpManager&) = delete;
    CXmlBackUpManager& operator=(const CXmlBackUpManager&) = delete;

    int Load(const char* path);
    // Writes to the path of the last load; a file that was not fully read is only replaced when the
    // caller agrees (a copy of it is kept as "<file>.bad").
    int Save(bool overwriteDamaged = false);
    bool IsDamaged() const { return m_damaged; }
    // The file of the last load, which Save writes.
    QString Path() const { return QString::fromUtf8(m_path); }

    void ClearChannels();
    void ClearDisks();
    CXmlBackupChannel* AddChannel(int devId, int channelNo, const QString& name, int channelType);
    CXmlBackupChannel* GetFirstChannel();
    CXmlBackupChannel* GetNextChannel();
    bool HasChannel(int devId, int channelNo) const;
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }

    CXmlBackupDisk* AddDisk(int diskId);
    bool HasDisk(int diskId) const;
    void RemoveDisk(int diskId);
    CXmlBackupDisk* GetFirstDisk();
    CXmlBackupDisk* GetNextDisk();

    int32_t PacketTime = 15;
    int32_t Cover = 0;
    int32_t Linkpackettime = 1;
    int32_t Reservetime = 5;
    QString Name; // at most 255 bytes of UTF-8

private:
    std::vector<std::unique_ptr<CXmlBackupChannel>> m_channels;
    int m_channelCursor = -1;
    QByteArray m_path;
    std::vector<std::unique_ptr<CXmlBackupDisk>> m_disks;
    int m_diskCursor = -1;
    bool m_damaged = false;
};
