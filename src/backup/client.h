#pragma once

#include "mainwindow/backupcontrol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

class QLocalSocket;

// Controller of the backup program. It starts the program by its absolute path, or attaches to a
// copy of the same user and program file that already runs, and sends it one line per command
// over the local socket of the data folder. Replies are read by line: "start" and "resum" mean
// recording (state 2), "pause" paused (3); any other line changes nothing. BackupState lives in
// CAppContext. Everything runs on the GUI thread; waits are bounded and retries use timers.
class CClient : public QObject, public CBackupControl
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<QString()> userName;          // default: the logged-in user
        std::function<void()> notify;               // the main window's NotifyBackupStatus
        std::function<void(const QString&)> inform; // modal message with OK only
        std::function<void()> continueClose;        // the main window's close, after a quit
        QString program;                            // default: the program folder's Kelvo3
        QString dataFolder;                         // default: the settings' data folder
        int quitWaitMs = 45000;                     // a started program that has not ended by then is ended
        int connectWaitMs = 5000;                   // how long a freshly started program may take to listen
    };

    explicit CClient(Hooks hooks, QObject* parent = nullptr);
    ~CClient() override;

    void StartBackupProcess(bool timeRecord) override;
    void SendStart() override { Send(0); }
    void SendPause() override { Send(1); }
    void SendRestart() override { Send(4); }
    // True when nothing is left to wait for; false when a program this client started was told
    // to quit and its end continues the close.
    bool QuitBackupProcess() override;

    // True when the command went out whole on a connection (made first when needed).
    bool Send(int index);
    bool IsConnected() const;
    bool IsAttached() const { return m_attachedPid > 0; }
    bool HasStartedProcess() const { return m_process != nullptr; }
    qint64 ProcessId() const;

    // The command texts; false (text unchanged) for an unknown index.
    static bool BackupCommandText(int index, QByteArray& text);
    // The command a reply line names; index unchanged when none does.
    static void ParseBackupReply(const QByteArray& text, int& index);
    // A running copy of program (same user, same program file); 0 when none.
    static qint64 FindRunningCopy(const QString& program);

signals:
    void sig_closebackupProcess();

private slots:
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus status);
    void slot_closebackupProcess();

private:
    void CreateSocket();
    bool ConnectToBackup();
    bool SendCommand(const QByteArray& text);
    void SetState(int state);
    void Inform(const QString& key);
    void RetryPending();
    void CheckAttached();

    Hooks m_hooks;
    QLocalSocket* m_socket = nullptr;
    QProcess* m_process = nullptr; // a program this client started, until it ends
    qint64 m_attachedPid = 0;      // a program found running
    bool m_quitting = false;
    bool m_inQuit = false;
    QByteArray m_buffer;
    int m_outstanding = 0; // commands on this connection still without a reply
    QTimer m_watchdog;     // a quit that is not followed by the end in time
    QTimer m_retry;        // a command to a program that does not listen yet
    QTimer m_attachWatch;
    int m_pending = -1;
    QElapsedTimer m_started;
};
