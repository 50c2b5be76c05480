#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// The logins devices refused, kept over restarts so that a start never sends again what a device
// refused before (each start would add one failure to the device's count until it locks the
// account). Per device: the online state of the refusal, how many locked or blacklisted answers
// came in a row, and a salted fingerprint of what was sent (user, password, address), never the
// credentials themselves. A refusal holds as long as the device's record sends the same.
// Not thread-safe: the login module holds its login lock around every call.
class CRefusedLogins
{
public:
    struct Refusal
    {
        int onlineState = 0;
        int lockedAnswers = 0; // locked or blacklisted answers in a row to these credentials
    };

    // path: the file (empty: kept for this run only). Reads it at once; of a damaged file the
    // refusals that still read whole hold, the file is copied aside ("<name>.bad") and named in the
    // program log, and without a copy it is never written over.
    explicit CRefusedLogins(const QString& path = QString());

    QString Path() const { return m_path; }
    // The refusal of the device, when it refused exactly these credentials.
    const Refusal* Of(int device, const QByteArray& credentials);
    // Whether the device refused its last credentials, whichever they were.
    bool Holds(int device) const { return m_entries.count(device) != 0; }
    std::vector<int> Devices() const;
    // The device refused these credentials with this online state; written at once.
    const Refusal& Remember(int device, const QByteArray& credentials, int onlineState);
    // The device took a login, or its record sends other credentials now; written at once.
    void Forget(int device);
    // Whether the last write reached the file (or there is no file).
    bool Saved() const { return m_saved; }

    static QByteArray Fingerprint(const QByteArray& credentials, const QByteArray& salt);

private:
    struct Entry
    {
        Refusal refusal;
        QByteArray salt;
        QByteArray fingerprint;
        QByteArray matched; // credentials seen to match this run (memory only): no digest each look
    };
    void Load();
    void Save();

    QString m_path;
    std::map<int, Entry> m_entries;
    bool m_saved = true;
    bool m_keepFile = false; // damaged and not copied aside
};
