#include "kelvo.h"

#include "kelvochannel.h"
#include "kelvolink.h"
#include "kelvoserver.h"
#include "norvsdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

namespace {
constexpr int kTickMs = 1000;
constexpr qint64 kLoginRetryMs = 5000;
} // namespace

CKelvo::CKelvo(const QString& dataFolder, bool timeRecord, QObject* parent)
    : QObject(parent), m_dataFolder(dataFolder), m_recording(timeRecord), m_index(dataFolder),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_server = new CKelvoServer([this](int command) { return Handle(command); }, this);
    connect(m_server, &CKelvoServer::sig_quit, this, &CKelvo::Finish, Qt::QueuedConnection);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CKelvo::Tick);
}

CKelvo::~CKelvo()
{
    StopAll();
    if (m_sdkOpen)
        Norv_UnInitSDK();
}

void CKelvo::ReadSettings()
{
    const QSettings ini(m_dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    const QString folder = ini.value(QStringLiteral("Storage/BackupRecordPath")).toString().trimmed();
    m_recordFolder = folder.isEmpty() ? m_dataFolder + QStringLiteral("/BackupRecord") : folder;
    const int minutes = ini.value(QStringLiteral("Storage/TimePackInterval"), 30).toInt();
    m_packSeconds = qint64(minutes > 0 && minutes <= 1440 ? minutes : 30) * 60;
}

bool CKelvo::Begin(QString* error)
{
    ReadSettings();
    if (!QDir().mkpath(m_recordFolder)) {
        *error = QStringLiteral("cannot create the record folder %1").arg(m_recordFolder);
        return false;
    }
    m_plan.Load(m_dataFolder);
    for (const QString& p : m_plan.Problems())
        qWarning("kelvo: %s", qPrintable(p));
    if (!m_server->Listen(CKelvoLink::SocketPath(m_dataFolder), error))
        return false;
    m_sdkOpen = Norv_InitSDK(0) > 0;
    m_timer.start();
    Tick();
    return true;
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
    case CKelvoLink::Restart:
        StopAll();
        ReadSettings();
        m_plan.Load(m_dataFolder);
        Tick();
        return CKelvoLink::CommandText(CKelvoLink::Restart);
    case CKelvoLink::Quit: return CKelvoLink::CommandText(CKelvoLink::Quit);
    default: break;
    }
    return CKelvoLink::CommandText(m_recording ? CKelvoLink::Start : CKelvoLink::Pause);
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

QString CKelvo::FileName(const CKelvoPlan::Device& device, int channel, const QDateTime& when) const
{
    // Device names are outside text: only plain characters reach the file name.
    QString name = device.name;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    name = name.left(32);
    const QString stem = QStringLiteral("%1/%2_%3_%4_%5")
                             .arg(m_recordFolder)
                             .arg(device.id)
                             .arg(name.isEmpty() ? QStringLiteral("_") : name)
                             .arg(channel + 1)
                             .arg(when.toString(QStringLiteral("yyyyMMdd_hhmmss")));
    // Two files of one channel within a second never share a name.
    QString path = stem + QStringLiteral(".avi");
    for (int n = 2; QFile::exists(path) && n < 1000; ++n)
        path = stem + QStringLiteral("_%1.avi").arg(n);
    return path;
}

void CKelvo::Tick()
{
    const QDateTime now = m_clock();
    const bool planned = m_recording && m_plan.IsPlanned(now);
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
    for (const CKelvoPlan::Channel& c : m_plan.Channels()) {
        auto& slot = m_channels[{c.deviceId, c.channel}];
        if (!slot)
            slot = std::make_unique<CKelvoChannel>(c.deviceId, c.channel);
        CKelvoChannel& ch = *slot;
        if (ch.IsRecording() && (!planned || now.toSecsSinceEpoch() - ch.StartTime() >= m_packSeconds))
            StopChannel(ch);
        else if (ch.IsRecording())
            ch.Flush();
        const CKelvoPlan::Device* device = m_plan.FindDevice(c.deviceId);
        if (!planned || ch.IsRecording() || !device || !m_sdkOpen)
            continue;
        const int login = Login(*device);
        if (login <= 0)
            continue;
        QString error;
        const QString path = FileName(*device, c.channel, now);
        if (ch.Start(login, path, now.toSecsSinceEpoch(), &error)) {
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

void CKelvo::StopChannel(CKelvoChannel& channel)
{
    const QString path = channel.Path();
    const qint64 start = channel.StartTime();
    if (!channel.Stop())
        return;
    const CKelvoPlan::Device* device = m_plan.FindDevice(channel.DeviceId());
    CKelvoIndex::Row row{channel.DeviceId(),
                         device ? device->address : QString(),
                         channel.Channel(),
                         start,
                         qMax(start, m_clock().toSecsSinceEpoch()),
                         path};
    QString error;
    if (m_index.Insert(row, &error))
        qInfo("kelvo: finished %s", qPrintable(path));
    else
        qWarning("kelvo: %s kept but not indexed: %s", qPrintable(path), qPrintable(error));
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
    m_channels.clear();
    for (int login : std::as_const(m_logins))
        Norv_Logout(login);
    m_logins.clear();
    QCoreApplication::quit();
}
