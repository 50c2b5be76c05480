#include "simfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <dlfcn.h>

CSimFixture::CSimFixture()
{
    // devsim logs every control command: into a file, because a pipe fills within seconds of
    // a command flood while the thread that owns the process is busy, and devsim would then
    // stop in the middle of a write, with every connection it holds.
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.setStandardOutputFile(m_dir.filePath(QStringLiteral("devsim.log")));
}

CSimFixture::~CSimFixture()
{
    Stop();
}

QString CSimFixture::SdkPath(const QString& file)
{
    return qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/SDK/") + file;
}

int CSimFixture::FreePort(const QString& address)
{
    QTcpServer s;
    if (!s.listen(QHostAddress(address), 0))
        return 0;
    return s.serverPort();
}

bool CSimFixture::Start(const QString& rosterTemplate, int keepAliveMs)
{
    // A port found free can be taken by a parallel test before devsim binds it: then try again
    // with fresh addresses and ports, a bounded number of times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce(rosterTemplate, keepAliveMs))
            return true;
        const QByteArray log = Log();
        if (!log.contains("already in use") && !log.contains("is used twice"))
            return false;
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    return false;
}

bool CSimFixture::StartOnce(const QString& rosterTemplate, int keepAliveMs)
{
    m_addresses.clear();
    m_ports.clear();
    // Distinct addresses per run keep parallel tests apart.
    QRandomGenerator* g = QRandomGenerator::global();
    const QString base = QStringLiteral("127.%1.%2.").arg(g->bounded(20, 250)).arg(g->bounded(1, 250));
    QString roster = rosterTemplate;
    for (int n = 1; n <= 9; ++n) {
        const QString addr = base + QString::number(n);
        m_addresses << addr;
        // Ports stay distinct over all addresses: a roster may put two devices on one address.
        int port = FreePort(addr);
        for (int tries = 0; m_ports.contains(port) && tries < 20; ++tries)
            port = FreePort(addr);
        m_ports << port;
        roster.replace(QStringLiteral("@ADDR%1@").arg(n), addr);
        roster.replace(QStringLiteral("@PORT%1@").arg(n), QString::number(m_ports.last()));
    }
    m_servicePort = FreePort(QStringLiteral("127.0.0.1"));
    m_controlPort = FreePort(QStringLiteral("127.0.0.1"));
    roster.replace(QStringLiteral("@SERVICE@"), QString::number(m_servicePort));
    roster.replace(QStringLiteral("@CONTROL@"), QString::number(m_controlPort));
    const QString path = m_dir.filePath(QStringLiteral("roster.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(roster.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write roster");
        return false;
    }
    f.close();
    m_proc.start(qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/devsim"),
                 {QStringLiteral("--roster"), path, QStringLiteral("--keepalive-ms"), QString::number(keepAliveMs)});
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Returns at once when devsim ends; else it is the poll step of its log file.
        if (m_proc.waitForFinished(20) || m_proc.state() == QProcess::NotRunning)
            break;
        if (Log().contains("devsim: ready"))
            return true;
    }
    m_error = QStringLiteral("devsim did not start: ") + QString::fromUtf8(Log());
    return false;
}

int CSimFixture::Stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    if (Control(QStringLiteral("quit")) == QLatin1String("OK bye") && m_proc.waitForFinished(10000))
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    return -1;
}

QByteArray CSimFixture::Log()
{
    QFile f(m_dir.filePath(QStringLiteral("devsim.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString CSimFixture::Control(const QString& command)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_controlPort));
    if (!s.waitForConnected(3000))
        return QStringLiteral("ERR no control connection");
    s.write(command.toUtf8() + '\n');
    QDeadlineTimer deadline(5000);
    while (!s.canReadLine() && !deadline.hasExpired())
        s.waitForReadyRead(100);
    return QString::fromUtf8(s.readLine()).trimmed();
}

bool NorvLib::Load(const QString& path)
{
    handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
#define NORV_FN(name)                                                                                                  \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                                     \
    if (!name)                                                                                                         \
        return false;
    NORV_ENTRY_POINTS(NORV_FN)
#undef NORV_FN
    return true;
}
