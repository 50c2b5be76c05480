// The client's own local search over the index the backup program writes (kept apart from the
// device SDK's header, which names the same records).
#include "backuplocalsearch.h"

#include "core/playbackrecords.h"
#include "core/innermsg.h"
#include "data/storageindex.h"

#include <QStringList>

QStringList LocalSearch(const QString& dataFolder, int deviceId, int channel, qint64 from, qint64 to)
{
    CStorageIndex index(dataFolder);
    PLAYBACK_QUERY q;
    q.deviceId = deviceId;
    q.channel = channel;
    q.recordType = 3; // regular, "Time Records"
    q.startTime = qint32(from);
    q.endTime = qint32(to);
    VG_Record_File_Info found[16];
    const int n = index.QueryRecords(q, found, 16);
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QString::fromUtf8(Inner_Msg_t::BlockText(found[i].filePath));
    return paths;
}
