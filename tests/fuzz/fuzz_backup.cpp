// backup.xml (FUZZ_PICK 0), backupPeriod.xml (1) and the backup drive list (2): load, save, load
// again, compare.
#include "fuzzdocument.h"

#include "data/backupdrivelist.h"
#include "data/xmlbackupmanager.h"
#include "data/xmlbackupperiodtimemanager.h"
#include "data/xmlbackupweek.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // FUZZ_PICK selects one document for the whole target, so a corpus belongs to a single format.
    const int which = FUZZ_PICK;
    if (which == 0) {
        // Save takes no path here, yet RoundTrip reads the result from the path given to Load: the
        // manager has to write back to the file it loaded.
        fuzzdoc::RoundTrip<CXmlBackUpManager>(
            "backup.xml", data, size,
            [](CXmlBackUpManager& b, const QString& path) { return b.Load(path.toUtf8().constData()) == 0; },
            [](CXmlBackUpManager& b, const QString&) { return b.Save(); },
            [](CXmlBackUpManager& b) {
                QByteArray out;
                for (CXmlBackupChannel* c = b.GetFirstChannel(); c; c = b.GetNextChannel())
                    out += QByteArray::number(c->DevID) + ' ' + QByteArray::number(c->ChannelNo) + ' '
                        + QByteArray::number(c->channeltype) + ' ' + c->Name.toUtf8() + '\n';
                // The prefix keeps disk lines apart from channel lines, so an entry that moved
                // from one list to the other cannot compare equal.
                for (CXmlBackupDisk* d = b.GetFirstDisk(); d; d = b.GetNextDisk())
                    out += "disk " + QByteArray::number(d->Diskid) + '\n';
                return out;
            });
    } else if (which == 1) {
        fuzzdoc::RoundTrip<CXmlBackupPeriodTimeManager>(
            "backupPeriod.xml", data, size,
            [](CXmlBackupPeriodTimeManager& m, const QString& path) { return m.Load(path.toUtf8().constData()) == 0; },
            [](CXmlBackupPeriodTimeManager& m, const QString&) { return m.Save(); },
            [](CXmlBackupPeriodTimeManager& m) {
                QByteArray out = QByteArray::number(m.GetWeekCount()) + '\n';
                // Asks for each day from -1 to 7 and skips those not found. A day outside that
                // span is not listed, but its loss would still change the week count on the first
                // line.
                for (int day = -1; day <= 7; ++day) {
                    CXmlBackupWeek* w = m.FindWeek(day);
                    if (!w)
                        continue;
                    // Written even for a day with no periods, so an empty day differs from an
                    // absent one.
                    out += "day " + QByteArray::number(day) + '\n';
                    for (CXmlBackupPeriod* p = w->GetFirstPeriod(); p; p = w->GetNextPeriod())
                        out += QByteArray::number(p->index) + ' ' + QByteArray::number(p->Status) + ' '
                            + QByteArray::number(p->StartTime) + ' ' + QByteArray::number(p->EndTime) + ' '
                            + QByteArray::number(p->type) + '\n';
                }
                return out;
            });
    } else {
        fuzzdoc::RoundTrip<CBackupDriveList>(
            "drives.xml", data, size,
            [](CBackupDriveList& l, const QString& path) { return l.Load(path.toUtf8().constData()) == 0; },
            [](CBackupDriveList& l, const QString& path) { return l.Save(path.toUtf8().constData()); },
            [](CBackupDriveList& l) {
                QByteArray out;
                QString drive;
                // The drive comes back through the argument and the return value steers the loop:
                // 0 means one was delivered, any other code ends it.
                for (int r = l.GetFirstDrive(drive); r == 0; r = l.GetNextDrive(drive))
                    out += drive.toUtf8() + '\n';
                return out;
            });
    }
    return 0;
}
