#include "kelvo.h"

#include "kelvochannel.h"
#include "kelvofilename.h"
#include "kelvolink.h"
#include "kelvorecovery.h"
#include "kelvoserver.h"
#include "norvsdk.h"
#include "recordremoval.h"
#include "recordtimes.h"
#include "sizewords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>

#include <sys/stat.h>

namespace {
// A locked index database holds the caller up to its busy timeout: not tried on every tick.
constexpr qint64 kIndexRetrySeconds = 60;
constexpr qint64 kLoginRetryMs = 5000;
constexpr int kNamedDrops = 10; // files named in the operator's log; the program log names all

// The leading decimal number of a settings text (0 when there is none), as the settings dialog
// reads it.
qint64 LeadingNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d{1,9})"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}
} // namespace

CKelvo::CKelvo(const QString& dataFolder, bool timeRecord, const QString& userName, QObject* parent)
    : QObject(parent), m_dataFolder(dataFolder), m_recording(timeRecord), m_index(dataFolder),
      m_opLog(dataFolder, userName), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_freeSpace = [](const QString& folder) -> qint64 {
        QStorageInfo info(folder);
        return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
    };
    // The margin's look at the disk is this program's own, the tests' too.
    m_writes.SetFreeSpace([this](const QString& folder) { return m_freeSpace ? m_freeSpace(folder) : -1; });
    m_server = new CKelvoServer([this](int command) { return Handle(command); }, this);
    connect(m_server, &CKelvoServer::sig_quit, this, &CKelvo::Finish, Qt::QueuedConnection);
    m_timer.setInterval(kLookMs);
    connect(&m_timer, &QTimer::timeout, this, &CKelvo::Tick);
}

CKelvo::~CKelvo()
{
    if (m_sdkOpen) {
        // Clearing waits for a callback that runs, so none reaches this object afterwards.
        Norv_SetMessageCallback(NORV_MSG_DEVICE, nullptr, nullptr);
        Norv_SetMessageCallback(NORV_MSG_DISCONNECT, nullptr, nullptr);
    }
    StopAll();
    LastIndexTry();
    m_channels.clear();
    for (int login : std::as_const(m_logins))
        Norv_Logout(login);
    if (m_sdkOpen)
        Norv_UnInitSDK();
}

qint64 CKelvo::FileSecondsFor(const QString& setting)
{
    // 0 (the settings' default) would mean one file for as long as the program runs: nothing
    // found before it closes, everything unindexed after a crash.
    const qint64 minutes = LeadingNumber(setting);
    if (minutes <= 0)
        return qint64(kDefaultFileMinutes) * 60;
    return qMin<qint64>(minutes, kMaxFileMinutes) * 60;
}

void CKelvo::ReadSettings()
{
    const QSettings ini(m_dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    m_recordFolder = CKelvoFileName::RecordFolder(m_dataFolder,
                                                  ini.value(QStringLiteral("Storage/BackupRecordPath")).toString());
    m_fileSeconds = FileSecondsFor(ini.value(QStringLiteral("Storage/TimePackInterval")).toString());
    m_overwrite = ini.value(QStringLiteral("Storage/isCover")).toString() == QLatin1String("true");
    // Whole gigabytes, as the settings dialog says; at least one is always kept free.
    const qint64 gb = LeadingNumber(ini.value(QStringLiteral("Storage/MiniLimitSpace")).toString());
    m_minimumFree = qMax<qint64>(1, gb) * kGigabyte;
}

bool CKelvo::MakeRecordFolder(QString* error)
{
    // Folders made here are the operator's alone, as the data folder is; a folder the operator
    // chose and made keeps its modes.
    QStringList missing;
    for (QDir d(QDir(m_recordFolder).absolutePath()); !d.exists(); d.setPath(QFileInfo(d.path()).path())) {
        missing.prepend(d.path());
        if (d.isRoot())
            break;
    }
    for (const QString& path : std::as_const(missing)) {
        if (!QDir().mkdir(path) && !QDir(path).exists()) {
            *error = QStringLiteral("cannot create the record folder %1").arg(path);
            return false;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return true;
}

bool CKelvo::Begin(QString* error)
{
    ReadSettings();
    if (!MakeRecordFolder(error))
        return false;
    LoadPlan();
    const CKelvoRecovery::Result recovered = CKelvoRecovery::Run(m_recordFolder, m_index, [this](int id) {
        const CKelvoPlan::Device* device = m_plan.FindDevice(id);
        return device ? device->address : QString();
    });
    if (recovered.indexed > 0)
        qInfo("kelvo: %d recordings left unfinished are indexed", recovered.indexed);
    if (m_index.KeptCount() > 0)
        IndexRefused(QString());
    Dropped(m_index.TakeDropped());
    if (!m_server->Listen(CKelvoLink::SocketPath(m_dataFolder), error))
        return false;
    m_sdkOpen = Norv_InitSDK(0) > 0;
    if (m_sdkOpen) {
        Norv_SetMessageCallback(NORV_MSG_DEVICE, reinterpret_cast<void*>(&CKelvo::OnDeviceMessage), this);
        Norv_SetMessageCallback(NORV_MSG_DISCONNECT, reinterpret_cast<void*>(&CKelvo::OnDisconnect), this);
    }
    qInfo("kelvo: files of %lld minutes; %lld GB kept free%s", m_fileSeconds / 60, m_minimumFree / kGigabyte,
          m_overwrite ? ", the oldest recordings overwritten" : "");
    m_timer.start();
    Tick();
    return true;
}

void CKelvo::LoadPlan()
{
    m_plan.Load(m_dataFolder);
    for (const QString& p : m_plan.Problems())
        qWarning("kelvo: %s", qPrintable(p));
    // Running with nothing to record is said plainly, not left to an empty record folder.
    if (m_plan.Channels().isEmpty())
        qWarning("kelvo: backup.xml lists no video channel: nothing is recorded");
    else
        qInfo("kelvo: %d channel(s) on the backup list", int(m_plan.Channels().size()));
}

QByteArray CKelvo::Handle(int command)
{
    switch (command) {
    case CKelvoLink::Start:
    case CKelvoLink::Resume:
        m_recording = true;
        Tick();
        break;
    case CKelvoLink::Pause:
        m_recording = false;
        StopAll();
        break;
    case CKelvoLink::Restart: {
        StopAll();
        ReadSettings();
        QString error;
        if (!MakeRecordFolder(&error)) // the settings may name another folder now
            qWarning("kelvo: %s", qPrintable(error));
        LoadPlan();
        Tick();
        return CKelvoLink::CommandText(CKelvoLink::Restart);
    }
    case CKelvoLink::Quit: return CKelvoLink::CommandText(CKelvoLink::Quit);
    default: break;
    }
    return CKelvoLink::CommandText(m_recording ? CKelvoLink::Start : CKelvoLink::Pause);
}

void CKelvo::OnDeviceMessage(int loginId, int kind, void* data, int length, void* user)
{
    if (kind != NORV_ALARM_MOTION && kind != NORV_ALARM_INPUT)
        return;
    // The SDK's thread: the report is copied and handled on the program's own thread.
    const QByteArray states(static_cast<const char*>(data), data ? qBound(0, length, 256) : 0);
    auto* self = static_cast<CKelvo*>(user);
    QMetaObject::invokeMethod(
        self, [self, loginId, kind, states] { self->DeviceMessage(loginId, kind, states); }, Qt::QueuedConnection);
}

void CKelvo::OnDisconnect(int loginId, int, int, void* user)
{
    auto* self = static_cast<CKelvo*>(user);
    QMetaObject::invokeMethod(
        self, [self, loginId] { self->DeviceGone(loginId); }, Qt::QueuedConnection);
}

void CKelvo::DeviceMessage(int loginId, int kind, const QByteArray& states)
{
    const int deviceId = m_logins.key(loginId, -1);
    if (deviceId < 0)
        return;
    m_events.Report(deviceId, kind == NORV_ALARM_MOTION ? CKelvoEvents::Motion : CKelvoEvents::Input, states,
                    m_clock().toSecsSinceEpoch());
    Tick(); // an event starts its recording now, not at the next look
}

void CKelvo::DeviceGone(int loginId)
{
    const int deviceId = m_logins.key(loginId, -1);
    if (deviceId < 0)
        return;
    qWarning("kelvo: device %d disconnected", deviceId);
    for (auto& entry : m_channels)
        if (entry.first.first == deviceId)
            StopChannel(*entry.second);
    m_logins.remove(deviceId);
    m_events.Forget(deviceId, m_clock().toSecsSinceEpoch());
    m_loginRetryAt.insert(deviceId, QDateTime::currentMSecsSinceEpoch() + kLoginRetryMs);
}

int CKelvo::Login(const CKelvoPlan::Device& device)
{
    const auto known = m_logins.constFind(device.id);
    if (known != m_logins.constEnd())
        return *known;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < m_loginRetryAt.value(device.id, 0))
        return 0;
    DEVICE_LOGIN_INFO info{};
    int error = 0;
    const int id = Norv_LoginDevice(device.address.toUtf8().constData(), device.port, device.user.toUtf8().constData(),
                                    device.password.toUtf8().constData(), &info, &error, 0);
    if (id <= 0) { // the SDK's login ids start at 1
        qWarning("kelvo: login to device %d failed (error %d)", device.id, error);
        m_loginRetryAt.insert(device.id, now + kLoginRetryMs);
        return 0;
    }
    m_logins.insert(device.id, id);
    return id;
}

int CKelvo::WantedType(const CKelvoPlan::Channel& c, const QDateTime& now) const
{
    if (!m_recording)
        return 0;
    const int types = m_plan.TypesAt(now);
    const qint64 t = now.toSecsSinceEpoch();
    const qint64 after = m_plan.AfterEventSeconds();
    // An event names the file over a regular period: it is searched for by its kind.
    if ((types & CKelvoPlan::kAlarm) && m_events.InputAt(c.deviceId, m_plan.AlarmInputsOf(c.deviceId), t, after))
        return 1;
    if ((types & CKelvoPlan::kMotion) && m_events.MotionAt(c.deviceId, c.channel, t, after))
        return 2;
    return (types & CKelvoPlan::kRegular) ? CKelvoIndex::kTimeRecordType : 0;
}

bool CKelvo::KeepDiskFree()
{
    qint64 free = m_freeSpace ? m_freeSpace(m_recordFolder) : -1;
    if (free < 0)
        return true; // cannot be measured: recording goes on as before
    // What the disk loses until the next look while we record: our recordings' writes, or on a
    // shared disk what its free space fell by with the client's writes, whichever is more.
    const qint64 margin = m_marginBytes >= 0 ? m_marginBytes : m_writes.MarginBytes(m_recordFolder, kLookMs);
    m_lastMargin = margin;
    const qint64 wanted = m_minimumFree + margin;
    QStringList kept; // read-only or played: passed in this look
    if (free < wanted && m_overwrite) {
        // Finished recordings only, oldest first, ours and on a shared disk the client's manual
        // ones: the oldest goes first, whichever program made it. The files being written are not
        // indexed, and are locked by their writer besides. The operator's read-only files and files
        // open in a player stay, and the next oldest goes instead, however many stay.
        int removed = 0;
        int stay = 0; // rows of this look still in the index, before the next page
        for (bool more = true; more && removed < kRemovedPerLook && free < wanted;) {
            QString error;
            const QList<CKelvoIndex::Recording> oldest = m_index.OldestWithClients(m_recordFolder, kRowsPerPage, &error,
                                                                                   stay);
            if (!error.isEmpty()) {
                qWarning("kelvo: cannot read the recording index: %s", qPrintable(error));
                break;
            }
            more = oldest.size() == kRowsPerPage;
            for (const CKelvoIndex::Recording& recording : oldest) {
                if (free >= wanted || removed >= kRemovedPerLook)
                    break;
                if (RemoveForRoom(recording, free, margin, &kept))
                    ++removed;
                else
                    ++stay;
                free = m_freeSpace(m_recordFolder);
            }
        }
        // The disk's next fall counts from the room made.
        if (removed > 0)
            free = m_writes.Look(m_recordFolder);
    }
    for (const QString& path : std::as_const(kept))
        if (!m_keptSaid.contains(path))
            qWarning("kelvo: %s is kept (read-only, open in a player or recorded now); the next oldest goes instead",
                     qPrintable(path));
    m_keptSaid = QSet<QString>(kept.begin(), kept.end());
    if (free >= m_minimumFree) {
        if (m_diskFull)
            Tell(QStringLiteral("Backup recording goes on: %1 has room again").arg(m_recordFolder));
        m_diskFull = false;
        return true;
    }
    if (!m_diskFull) {
        Tell(QStringLiteral("Backup recording stopped: the disk of %1 has %2 MB free, less than the %3 GB kept free "
                            "(%4)")
                 .arg(m_recordFolder)
                 .arg(free / (1024 * 1024))
                 .arg(m_minimumFree / kGigabyte)
                 .arg(m_overwrite ? QStringLiteral("no older recording is left that may be removed")
                                  : QStringLiteral("overwriting is off")));
        if (!kept.isEmpty()) {
            // Names only: a line of the operator's log is short (the program log has the paths).
            QStringList names;
            for (int i = 0; i < kept.size() && i < kNamedDrops; ++i)
                names << QFileInfo(kept[i]).fileName();
            if (kept.size() > kNamedDrops)
                names << QStringLiteral("...");
            Tell(QStringLiteral("%1 recordings are kept because they are read-only or open in a player, or recorded "
                                "by the client now: %2")
                     .arg(kept.size())
                     .arg(names.join(QStringLiteral(", "))));
        }
    }
    m_diskFull = true;
    return false;
}

bool CKelvo::RemoveForRoom(const CKelvoIndex::Recording& recording, qint64 free, qint64 margin, QStringList* kept)
{
    const QString& path = recording.path;
    CKelvoFileName::Parts parts;
    if (!recording.client && !CKelvoFileName::Parse(QFileInfo(path).fileName(), &parts))
        return false; // another program's file
    const QFileInfo info(path);
    if (recording.client) {
        // Only on this disk; a file that is not there is the client's to judge (its folder may be
        // moved aside or not mounted), so its row stays.
        struct stat file = {}, folder = {};
        if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode)
            || ::stat(QFile::encodeName(m_recordFolder).constData(), &folder) != 0 || file.st_dev != folder.st_dev)
            return false;
    }
    if (info.exists() && !info.permissions().testFlag(QFileDevice::WriteOwner)) {
        kept->append(path); // the operator made it read-only to keep it
        return false;
    }
    QString why;
    const CRecordRemoval::Result result = CRecordRemoval::RemoveUnlessUsed(path, &why);
    if (result == CRecordRemoval::Result::InUse) {
        kept->append(path);
        return false;
    }
    if (result == CRecordRemoval::Result::Failed) {
        qWarning("kelvo: cannot remove %s to make room: %s", qPrintable(path), qPrintable(why));
        return false;
    }
    if (recording.client && result == CRecordRemoval::Result::Gone)
        return false; // the client's cleanup took it at the same moment: its row is the client's
    QString error;
    const bool rowGone = recording.client ? m_index.RemoveClients(path, &error) : m_index.Remove(path, &error);
    if (!rowGone)
        qWarning("kelvo: %s removed, its index row kept: %s", qPrintable(path), qPrintable(error));
    if (result == CRecordRemoval::Result::Removed) {
        const QPair<QString, QString> sizes = CSizeWords::Apart(free, m_minimumFree + margin);
        const QString kept = margin > 0
            ? QStringLiteral("%1 kept free (the minimum free space of %2 and %3 for what the disk loses until the next "
                             "look)")
                  .arg(sizes.second, CSizeWords::Size(m_minimumFree), CSizeWords::Size(margin))
            : QStringLiteral("minimum free space of %1 (no backup recording is written now)").arg(sizes.second);
        const QString recorded = QDateTime::fromSecsSinceEpoch(recording.client ? recording.start
                                                                                : parts.start.toSecsSinceEpoch())
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // One line of the operator's log holds 255 characters: no more words than these.
        Tell(QStringLiteral("The %1 %2 (recorded %3) was removed: its disk had %4 free, less than the %5")
                 .arg(recording.client ? QStringLiteral("client's recording") : QStringLiteral("backup recording"),
                      QDir::toNativeSeparators(path), recorded, sizes.first, kept));
    }
    return rowGone;
}

bool CKelvo::RecordDiskHere()
{
    QString error;
    CFolderMark::Verdict verdict;
    const bool here = m_index.ClaimFolder(m_recordFolder, &error, &verdict);
    if (!error.isEmpty()) {
        // The index cannot say now: the last answer holds until it can.
        qWarning("kelvo: the record folder's mark cannot be read from the index: %s", qPrintable(error));
        return !m_diskAway;
    }
    const QString folder = QDir::toNativeSeparators(m_recordFolder);
    const bool refused = verdict.place == CFolderMark::Verdict::EPlace::Refused;
    if (!here && (!m_diskAway || refused != m_diskRefused)) {
        Tell(refused ? QStringLiteral("Backup recording waits: %1; it goes on by itself once that is mended")
                           .arg(RefusalText(m_recordFolder, verdict))
                     : QStringLiteral("Backup recording waits: the record disk of %1 is not there now (not mounted, "
                                      "or another disk in its place); it goes on by itself once the disk is back")
                           .arg(folder));
        if (!m_diskAway)
            m_awayMark = m_index.ClaimedMark();
    } else if (here && m_diskAway) {
        // The operator may have taken another disk meanwhile: that one is not "back".
        Tell(m_awayMark.isEmpty() || m_awayMark == m_index.ClaimedMark()
                 ? QStringLiteral("Backup recording goes on: the record disk of %1 is back").arg(folder)
                 : QStringLiteral("Backup recording goes on onto the disk now at %1, taken as the record disk")
                       .arg(folder));
    }
    m_diskAway = !here;
    m_diskRefused = !here && refused;
    return here;
}

QString CKelvo::RefusalText(const QString& folder, const CFolderMark::Verdict& verdict)
{
    using EWhy = CFolderMark::EWhy;
    const QString mark = QDir::toNativeSeparators(CFolderMark::PathIn(folder));
    switch (verdict.why) {
    case EWhy::ReadOnly:
        return QStringLiteral("the record folder %1 is on a disk mounted read-only (mount it writable)")
            .arg(QDir::toNativeSeparators(folder));
    case EWhy::NotWritten:
        return QStringLiteral("no mark can be left in the record folder %1: %2 (give this account write rights there)")
            .arg(QDir::toNativeSeparators(folder), qt_error_string(verdict.error));
    case EWhy::IsFolder:
        return QStringLiteral("the mark file %1 cannot be read: a folder is in its place (remove it)").arg(mark);
    case EWhy::Special:
        return QStringLiteral("the mark file %1 cannot be read: it is no regular file (remove it)").arg(mark);
    case EWhy::Foreign: return QStringLiteral("the mark file %1 holds no mark of this program (remove it)").arg(mark);
    case EWhy::Denied:
    case EWhy::None: break;
    }
    return QStringLiteral("the mark file %1 cannot be read: %2 (give this account read rights on it)")
        .arg(mark, qt_error_string(verdict.error));
}

void CKelvo::Tell(const QString& text)
{
    qWarning("kelvo: %s", qPrintable(text));
    QString error;
    if (!m_opLog.Write(text, m_clock().toSecsSinceEpoch(), &error))
        qWarning("kelvo: not in the operation log: %s", qPrintable(error));
}

void CKelvo::Tick()
{
    const QDateTime now = m_clock();
    const qint64 t = now.toSecsSinceEpoch();
    RetryIndex(t);
    // Channels that left the plan go first.
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        bool listed = false;
        for (const CKelvoPlan::Channel& c : m_plan.Channels())
            listed = listed || (c.deviceId == it->first.first && c.channel == it->first.second);
        if (listed) {
            ++it;
            continue;
        }
        StopChannel(*it->second);
        it = m_channels.erase(it);
    }
    // Nothing is recorded into a record folder whose disk is away (the empty mount point on the
    // system disk, another disk in its place); recording goes on by itself once it is back.
    if (m_recording && !RecordDiskHere()) {
        for (auto& entry : m_channels)
            if (entry.second->IsRecording())
                StopChannel(*entry.second);
        return;
    }
    if (m_recording && m_sdkOpen) {
        // Logged in while recording is on, so the devices' events arrive between periods too.
        for (const CKelvoPlan::Channel& c : m_plan.Channels())
            if (const CKelvoPlan::Device* device = m_plan.FindDevice(c.deviceId))
                Login(*device);
    }
    const bool room = KeepDiskFree();
    for (const CKelvoPlan::Channel& c : m_plan.Channels()) {
        auto& slot = m_channels[{c.deviceId, c.channel}];
        if (!slot)
            slot = std::make_unique<CKelvoChannel>(c.deviceId, c.channel, &m_writes);
        CKelvoChannel& ch = *slot;
        const int wanted = room ? WantedType(c, now) : 0;
        const CKelvoPlan::Device* device = m_plan.FindDevice(c.deviceId);
        if (QString why; ch.IsRecording() && ch.WriteFailed(&why)) {
            StopFailedChannel(ch, why); // the next look starts a new file
            continue;
        }
        if (ch.IsRecording()) {
            if (wanted == 0) {
                StopChannel(ch);
            } else if (wanted != ch.RecordType() || t - ch.StartTime() >= m_fileSeconds) {
                // The file is long enough, or an event begins or ends: the next file goes on
                // from the same stream.
                const QString old = ch.Path();
                const qint64 start = ch.StartTime();
                const int type = ch.RecordType();
                const QString path = CKelvoFileName::Make(m_recordFolder, c.deviceId, device ? device->name : QString(),
                                                          c.channel, now, wanted);
                CKelvoChannel::EClosed closed = CKelvoChannel::EClosed::Empty;
                QString error;
                const bool goesOn = ch.Rotate(path, t, wanted, &closed, &error);
                const bool kept = Closed(ch, closed, old, start, type);
                if (kept && !ch.WriteFailed())
                    m_writeFailed = false;
                if (!goesOn)
                    qWarning("kelvo: device %d channel %d: %s", c.deviceId, c.channel, qPrintable(error));
            } else {
                ch.Flush();
            }
            continue;
        }
        if (wanted == 0 || !device || !m_sdkOpen)
            continue;
        const int login = Login(*device);
        if (login <= 0)
            continue;
        QString error;
        const QString path = CKelvoFileName::Make(m_recordFolder, c.deviceId, device->name, c.channel, now, wanted);
        if (ch.Start(login, path, t, wanted, &error)) {
            qInfo("kelvo: recording device %d channel %d into %s", c.deviceId, c.channel, qPrintable(path));
        } else {
            qWarning("kelvo: device %d channel %d: %s", c.deviceId, c.channel, qPrintable(error));
            // A device that dropped is logged in again on a later look.
            Norv_Logout(login);
            m_logins.remove(c.deviceId);
            m_loginRetryAt.insert(c.deviceId, QDateTime::currentMSecsSinceEpoch() + kLoginRetryMs);
        }
    }
}

void CKelvo::Index(const CKelvoChannel& channel, const QString& path, qint64 asked, int type, qint64 closedMs)
{
    // It plays from its first picture, which comes after the look that started it, to where its
    // pictures end (a file cut by a full disk too), not to the look that ended it.
    SRecordTimes times;
    std::string error;
    if (!CRecordTimes::Read(QFile::encodeName(path).toStdString(), asked, closedMs, &times, &error)) {
        Tell(QStringLiteral("%1 holds no picture that plays: it is kept on disk but not entered in the recording "
                            "index (%2)")
                 .arg(path, QString::fromStdString(error)));
        return;
    }
    Enter(channel, path, type, times.start, times.end);
}

void CKelvo::Enter(const CKelvoChannel& channel, const QString& path, int type, qint64 start, qint64 end,
                   qint64 awayBytes)
{
    const CKelvoPlan::Device* device = m_plan.FindDevice(channel.DeviceId());
    CKelvoIndex::Row row;
    row.deviceId = channel.DeviceId();
    row.address = device ? device->address : QString();
    row.channel = channel.Channel();
    row.start = start;
    row.end = end;
    row.path = path;
    row.recordType = type;
    row.awayBytes = awayBytes;
    QString refused;
    if (m_index.Insert(row, &refused)) {
        qInfo("kelvo: finished %s", qPrintable(path));
        return;
    }
    IndexRefused(refused);
    const QStringList dropped = m_index.TakeDropped();
    if (dropped.isEmpty())
        qWarning("kelvo: %s kept, not indexed yet: %s", qPrintable(path), qPrintable(refused));
    Dropped(dropped);
}

void CKelvo::Dropped(const QStringList& files)
{
    if (files.isEmpty())
        return;
    if (m_droppedFiles.isEmpty())
        Tell(QStringLiteral("%1 backup recordings wait for the index: later ones are not entered in it before the "
                            "next start of the backup program (the program log names them)")
                 .arg(m_index.KeptCount()));
    for (const QString& path : files)
        qWarning("kelvo: %s is not indexed: %d recordings wait for the index already", qPrintable(path),
                 m_index.KeptCount());
    m_droppedFiles << files;
}

void CKelvo::SayDropped()
{
    if (m_droppedFiles.isEmpty())
        return;
    QStringList names;
    for (int i = 0; i < m_droppedFiles.size() && i < kNamedDrops; ++i)
        names << QFileInfo(m_droppedFiles[i]).fileName();
    if (m_droppedFiles.size() > kNamedDrops)
        names << QStringLiteral("...");
    Tell(QStringLiteral("%1 backup recordings were not entered in the index (%2); the next start of the backup "
                        "program enters them")
             .arg(m_droppedFiles.size())
             .arg(names.join(QStringLiteral(", "))));
    m_droppedFiles.clear();
}

void CKelvo::IndexRefused(const QString& error)
{
    m_indexRetryAt = m_clock().toSecsSinceEpoch() + kIndexRetrySeconds;
    if (m_indexRefused)
        return;
    m_indexRefused = true;
    Tell(QStringLiteral("Backup recordings are kept but the index does not take them%1; the playback search finds "
                        "them once it does (tried again every minute)")
             .arg(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error)));
}

void CKelvo::RetryIndex(qint64 now)
{
    if (m_index.KeptCount() > 0 && now >= m_indexRetryAt) {
        QString error;
        if (m_index.RetryKept(&error) > 0)
            m_indexRetryAt = now + kIndexRetrySeconds;
    }
    if (m_indexRefused && m_index.KeptCount() == 0) {
        m_indexRefused = false;
        Tell(QStringLiteral("The index takes backup recordings again: every kept one is in it"));
        SayDropped();
    }
}

void CKelvo::LastIndexTry()
{
    if (m_index.KeptCount() == 0) {
        SayDropped();
        return;
    }
    QString error;
    const int left = m_index.RetryKept(&error);
    if (left > 0)
        Tell(QStringLiteral("%1 backup recordings are not in the index (%2); the next start of the backup program "
                            "enters them")
                 .arg(left)
                 .arg(error));
    else
        RetryIndex(m_clock().toSecsSinceEpoch());
    SayDropped();
}

bool CKelvo::Closed(const CKelvoChannel& channel, CKelvoChannel::EClosed closed, const QString& path, qint64 start,
                    int type)
{
    using EClosed = CKelvoChannel::EClosed;
    const qint64 nowMs = m_clock().toMSecsSinceEpoch();
    switch (closed) {
    case EClosed::Empty: return false;
    case EClosed::Kept: Index(channel, path, start, type, nowMs); return true;
    case EClosed::Unseen:
        if (RecordDiskHere())
            return false; // removed from the disk that is there
        // Written on into a disk that went away meanwhile: its row, from when it was recorded,
        // waits unlisted for the disk to be back.
        qInfo("kelvo: %s: its record disk went away before its close; indexed from its recording times",
              qPrintable(path));
        break;
    case EClosed::Elsewhere:
        // Another disk in the record disk's place holds another file at the path (an earlier copy
        // of it): that one is not looked at. The recording is whole on its own disk, listed once
        // that disk is back.
        qInfo("kelvo: %s: another file is at its path since its record disk was taken away; indexed from its "
              "recording times",
              qPrintable(path));
        break;
    }
    Enter(channel, path, type, start, nowMs / 1000, channel.ClosedBytes());
    return true;
}

void CKelvo::StopChannel(CKelvoChannel& channel)
{
    const QString path = channel.Path();
    const qint64 start = channel.StartTime();
    const int type = channel.RecordType();
    Closed(channel, channel.Stop(), path, start, type);
}

void CKelvo::StopFailedChannel(CKelvoChannel& channel, const QString& why)
{
    const QString path = channel.Path();
    const qint64 start = channel.StartTime();
    const int type = channel.RecordType();
    if (!m_writeFailed)
        Tell(QStringLiteral("Backup recording stopped: %1 could not be written on (%2). It keeps what was recorded "
                            "until then; recording starts again once the disk takes files")
                 .arg(path, why));
    m_writeFailed = true;
    Closed(channel, channel.Stop(), path, start, type);
}

void CKelvo::StopAll()
{
    for (auto& entry : m_channels)
        StopChannel(*entry.second);
}

void CKelvo::Finish()
{
    m_timer.stop();
    StopAll();
    LastIndexTry();
    m_channels.clear();
    for (int login : std::as_const(m_logins))
        Norv_Logout(login);
    m_logins.clear();
    QCoreApplication::quit();
}
