#pragma once

// The main window's side of the backup program: the client that starts it, sends it commands
// and tells it to quit. The state (0 none, 2 recording, 3 paused) lives in CAppContext.
class CBackupControl
{
public:
    virtual ~CBackupControl() = default;
    virtual void StartBackupProcess(bool timeRecord) = 0;
    virtual void SendStart() = 0;
    virtual void SendPause() = 0;
    virtual void SendRestart() = 0;
    // True when the program was told to quit and is gone; false when the close has to wait
    // for it to report its end.
    virtual bool QuitBackupProcess() = 0;
};

// Used while the program has no backup client: there is never a backup program to control.
class CNoBackupControl : public CBackupControl
{
public:
    void StartBackupProcess(bool) override {}
    void SendStart() override {}
    void SendPause() override {}
    void SendRestart() override {}
    bool QuitBackupProcess() override { return true; }
};
