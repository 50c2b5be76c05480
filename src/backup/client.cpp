/*
 * Starts a separate backup program, or attaches to a copy the same user already has running, and
 * steers it with commands over a local socket. Send opens the connection on demand, and the reply
 * slot closes it once no command is outstanding. A started program is held in m_process and its
 * end arrives as a signal; an attached one is known by its pid alone and is polled by a timer.
 * Quitting sets m_quitting and m_inQuit first, because ending the process can run slot_Finished in
 * the middle of the quit.
 */
#include "backup/client.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "kelvolink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 200;
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 5000;
// Applies to each wait separately: a terminate followed by a kill can block for two of them, 6
// seconds.
constexpr int kEndMs = 3000;

// True while pid runs the program file as this user.
bool RunsProgram(qint64 pid, const QString& canonicalProgram)
{
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    struct stat st
    {};
    // The owner of the /proc/<pid> folder stands for the user of the process; a pid that has ended
    // fails the stat and counts as not running.
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    // The exe link holds a resolved path, so the caller must pass a canonical one or the
    // comparison fails.
    return QFile::symLinkTarget(dir + QStringLiteral("/exe")) == canonicalProgram;
}

} // namespace

CClient::CClient(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    CAppContext* ctx = CAppContext::GetInstance();
    // Hooks left empty get the application's own values here, so the later code can use userName,
    // program and dataFolder unchecked; notify, inform and continueClose stay optional and are
    // tested at each call.
    if (!m_hooks.userName)
        m_hooks.userName = [ctx] { return ctx->strUserName; };
    if (m_hooks.program.isEmpty())
        m_hooks.program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + CKelvoLink::ProgramName();
    if (m_hooks.dataFolder.isEmpty())
        m_hooks.dataFolder = ctx->strDataFolder;
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &CClient::sig_closebackupProcess);
    connect(this, &CClient::sig_closebackupProcess, this, &CClient::slot_closebackupProcess);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CClient::RetryPending);
    m_attachWatch.setInterval(1000);
    connect(&m_attachWatch, &QTimer::timeout, this, &CClient::CheckAttached);
}

CClient::~CClient()
{
    if (m_process) {
        // A program told to quit gets a moment to close its files before the process object ends it.
        m_process->disconnect(this);
        if (m_quitting)
            m_process->waitForFinished(kEndMs);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            m_process->waitForFinished(kEndMs);
        }
    }
}

bool CClient::BackupCommandText(int index, QByteArray& text)
{
    const QByteArray t = CKelvoLink::CommandText(index);
    if (t.isEmpty())
        return false;
    text = t;
    return true;
}

// Leaves index as it was when the line is partial or unknown, so the caller presets a value such
// as -1 to recognise that case.
void CClient::ParseBackupReply(const QByteArray& text, int& index)
{
    if (!text.endsWith('\n'))
        return; // a reply counts only whole
    const int found = CKelvoLink::ParseLine(text);
    if (found >= 0)
        index = found;
}

qint64 CClient::FindRunningCopy(const QString& program)
{
    const QString canonical = QFileInfo(program).canonicalFilePath();
    // An empty path must not reach RunsProgram: an exe link that can't be read also yields an
    // empty string, and the two would match.
    if (canonical.isEmpty())
        return 0;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != self && RunsProgram(pid, canonical))
            return pid;
    }
    return 0;
}

qint64 CClient::ProcessId() const
{
    if (m_process)
        return m_process->processId();
    return m_attachedPid;
}

// The values set in this file are 2 after a start or resume, 3 after a pause or a start without
// time record, and 0 once the program is ended or let go.
void CClient::SetState(int state)
{
    CAppContext::GetInstance()->nBackupState = state;
    if (m_hooks.notify)
        m_hooks.notify();
}

void CClient::Inform(const QString& key)
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (m_hooks.inform)
        m_hooks.inform(text);
    else
        qWarning().noquote() << text;
}

void CClient::StartBackupProcess(bool timeRecord)
{
    m_quitting = false;
    // A program that has ended is dropped, so a start after a quit starts it again.
    if (m_process && m_process->state() == QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    // The pid is checked against the program again, because the system may have given the number
    // to another process since the last timer check.
    if (m_attachedPid > 0 && !RunsProgram(m_attachedPid, QFileInfo(m_hooks.program).canonicalFilePath())) {
        m_attachedPid = 0;
        m_attachWatch.stop();
    }
    if (m_process || m_attachedPid > 0)
        return; // already under control

    const int state = timeRecord ? 2 : 3;
    const qint64 running = FindRunningCopy(m_hooks.program);
    if (running > 0) {
        m_attachedPid = running;
        m_attachWatch.start();
        SetState(state);
        Send(CKelvoLink::Status); // the reply tells the program's real state
        return;
    }

    auto* process = new QProcess(this);
    process->setProgram(m_hooks.program);
    process->setArguments(
        {m_hooks.userName(), timeRecord ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(QIODevice::ReadOnly);
    // Blocks the caller for up to 30 seconds. m_process is assigned only after success, so a
    // failed start leaves nothing under control and the next call can try again.
    if (!process->waitForStarted(30000)) {
        qWarning().noquote() << "backup program" << m_hooks.program << "not started:" << process->errorString();
        delete process;
        Inform(QStringLiteral(LANG_KEY("Tip.Start backup error!")));
        return;
    }
    m_process = process;
    connect(process, &QProcess::finished, this, &CClient::slot_Finished);
    // Send measures connectWaitMs from here to decide whether an unreachable program may still be
    // starting up.
    m_started.start();
    SetState(state);
    Send(CKelvoLink::Status); // answered once the program listens
}

void CClient::CreateSocket()
{
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_socket, &QLocalSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

bool CClient::IsConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

// Begins from a clean slate: the old connection is aborted, and its half-read reply and
// outstanding count go with it, so they can't be taken for part of the new exchange.
bool CClient::ConnectToBackup()
{
    if (!m_socket)
        CreateSocket();
    m_socket->abort();
    m_buffer.clear();
    m_outstanding = 0;
    const QString path = CKelvoLink::SocketPath(m_hooks.dataFolder);
    if (path.isEmpty())
        return false;
    m_socket->connectToServer(path);
    if (!m_socket->waitForConnected(kConnectMs))
        return false;
    if (!CKelvoLink::PeerIsSameUser(*m_socket)) {
        qWarning("backup program socket served by another user: not used");
        m_socket->abort();
        return false;
    }
    return true;
}

bool CClient::SendCommand(const QByteArray& text)
{
    if (!IsConnected())
        return false;
    if (m_socket->write(text) != text.size())
        return false;
    m_socket->flush();
    // The timeout applies to each round, not to the whole text; a command counts as outstanding
    // only after its last byte has been handed over.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(kWriteMs))
            return false;
    ++m_outstanding;
    return true;
}

// True means the command was written, not that it was answered. False also covers a command kept
// for a retry, so a caller that must not have it sent later has to stop m_retry and clear
// m_pending.
bool CClient::Send(int index)
{
    QByteArray text;
    if (!BackupCommandText(index, text))
        return false;
    if (IsConnected() || ConnectToBackup())
        return SendCommand(text);
    // A program just started may not listen yet: the command waits for it a little.
    if (m_process && m_process->state() == QProcess::Running && m_started.isValid()
        && m_started.elapsed() < m_hooks.connectWaitMs) {
        // There is a single waiting slot, and a status query does not displace what is in it. With
        // Status waiting, Pause takes its place; a Status that follows leaves Pause waiting, while
        // a Resume would replace it.
        if (m_pending < 0 || index != CKelvoLink::Status)
            m_pending = index;
        m_retry.start(kRetryMs);
    } else {
        qWarning("backup program not reachable: command %d not sent", index);
    }
    return false;
}

void CClient::RetryPending()
{
    const int index = m_pending;
    // Emptied before sending, because Send puts the command back and restarts the timer if the
    // program still doesn't listen.
    m_pending = -1;
    if (index >= 0)
        Send(index);
}

void CClient::slot_OnDataReceive()
{
    m_buffer += m_socket->readAll();
    bool answered = false;
    int newline = -1;
    // One read may bring several replies or part of one. With two commands outstanding, a whole
    // line plus the start of another handles the first, leaves the count at 1 and the rest in the
    // buffer, and the connection stays open.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline + 1);
        m_buffer.remove(0, newline + 1);
        m_outstanding = qMax(0, m_outstanding - 1);
        answered = true;
        int index = -1;
        ParseBackupReply(line, index);
        switch (index) {
        case CKelvoLink::Start:
        case CKelvoLink::Resume: SetState(2); break;
        case CKelvoLink::Pause: SetState(3); break;
        case CKelvoLink::Quit:
        case CKelvoLink::Restart:
        case CKelvoLink::Status: break;
        default:
            qWarning("backup program replied with an unknown line: %s", line.trimmed().left(64).toHex().constData());
            break;
        }
    }
    if (m_buffer.size() > 256)
        m_buffer.clear(); // no reply is that long
    if (answered && m_buffer.isEmpty() && m_outstanding == 0)
        m_socket->disconnectFromServer(); // every command answered: the next one connects anew
}

void CClient::slot_OnDisconnect()
{
    m_buffer.clear();
    m_outstanding = 0;
}

void CClient::slot_Finished(int exitCode, QProcess::ExitStatus status)
{
    auto* process = qobject_cast<QProcess*>(sender());
    // A signal from a process object that is no longer the current one must not reset the state of
    // its successor.
    if (!process || process != m_process)
        return;
    // Dropped later: this runs inside the process object's own signal.
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    m_watchdog.stop();
    m_retry.stop();
    m_pending = -1;
    const bool expected = m_quitting;
    qInfo("backup program ended (code %d, %s)", exitCode, status == QProcess::NormalExit ? "normal" : "crashed");
    SetState(0);
    // Reached when slot_closebackupProcess waits inside QuitBackupProcess. Calling continueClose
    // here as well would continue the close twice, since that quit returns true to its caller.
    if (m_inQuit)
        return; // the quit that ended it goes on by itself
    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->bCloseWait) {
        if (m_hooks.continueClose)
            m_hooks.continueClose();
    } else if (!expected) {
        Inform(QStringLiteral(LANG_KEY("Tip.The backup progress brake down!")));
    }
}

void CClient::slot_closebackupProcess()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    qWarning("backup program ended by the client: it could not be told or did not end in time");
    m_process->terminate();
    // waitForFinished can run slot_Finished before it returns, which sets m_process to null; hence
    // the pointer is tested again after each call that may end the process.
    if (!m_process->waitForFinished(kEndMs) && m_process) {
        m_process->kill();
        if (m_process)
            m_process->waitForFinished(kEndMs);
    }
}

// An attached program is not a child of this one and sends no finished signal, so its end is
// noticed here, up to about a second late.
void CClient::CheckAttached()
{
    if (m_attachedPid <= 0 || RunsProgram(m_attachedPid, QFileInfo(m_hooks.program).canonicalFilePath()))
        return;
    m_attachedPid = 0;
    m_attachWatch.stop();
    SetState(0);
    if (!m_quitting && !CAppContext::GetInstance()->bCloseWait)
        Inform(QStringLiteral(LANG_KEY("Tip.The backup progress brake down!")));
}

// Returns true when the caller has nothing to wait for. False means the quit command was written
// and the program is still ending: slot_Finished then calls continueClose if bCloseWait is set,
// and the watchdog ends the program after quitWaitMs.
bool CClient::QuitBackupProcess()
{
    m_quitting = true;
    m_inQuit = true;
    m_retry.stop();
    m_pending = -1;
    bool waitForEnd = false;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        if (Send(CKelvoLink::Quit)) {
            m_watchdog.start(m_hooks.quitWaitMs);
            waitForEnd = true;
        } else {
            // The failed Send may have queued Quit for a retry, which must not reach a program
            // started later.
            m_retry.stop();
            m_pending = -1;
            slot_closebackupProcess(); // unreachable: ended here, its end handled at once
        }
    } else if (m_attachedPid > 0) {
        if (!Send(CKelvoLink::Quit))
            qWarning("the backup program found running did not take the quit command");
        m_retry.stop();
        m_pending = -1;
        // An attached copy is let go without waiting for its end, whether or not it took the
        // command.
        m_attachedPid = 0;
        m_attachWatch.stop();
    }
    m_inQuit = false;
    SetState(0);
    return !waitForEnd;
}
