#pragma once
// The cloud platform behind SDK number 0: accounts (stored as verifiers only), verification
// codes, logins, device lists in pages, add/edit/delete/share and the P2P online states.
#include "roster.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <vector>

namespace norvwire {
class Reader;
}

class CCloudPlatform
{
public:
    explicit CCloudPlatform(const Roster& roster);

    // One request; data receives the answer's bytes. Returns the result code.
    int Handle(int op, const std::string& token, norvwire::Reader& args, const std::vector<uint8_t>& nonce,
               std::vector<uint8_t>& data);

    QString LastCode(const QString& account) const { return m_codes.value(account).code; }
    void ForceResult(int op, int code) { m_forced[op] = code; }
    bool SetOnline(const QString& id, bool online) { return SetFlag(id, &RosterCloudDevice::online, online); }
    // Whether the device is in its account's list (a list that changes between two sign-ins).
    bool SetListed(const QString& id, bool listed) { return SetFlag(id, &RosterCloudDevice::listed, listed); }
    QString States() const;

private:
    struct Code
    {
        QString code;
        QDateTime expires;
        int attempts = 0;
    };
    struct Session
    {
        QString platform;
        QString account;
    };
    int Login(const QString& platform, norvwire::Reader& args, const std::vector<uint8_t>& nonce,
              std::vector<uint8_t>& data);
    int SendCode(const QString& account, bool mustExist);
    int CheckCode(const QString& account, const QString& code);
    const Session* SessionOf(const std::string& token, const QString& platform) const;
    RosterCloudDevice* FindDevice(const QString& platform, const QString& id);
    // Sets the flag of every device of that id; false when there is none.
    bool SetFlag(const QString& id, bool RosterCloudDevice::*flag, bool on);

    QMap<QString, std::vector<uint8_t>> m_verifiers; // "platform\naccount" -> verifier
    QMap<QString, Code> m_codes;
    QMap<QString, Session> m_sessions;
    QList<RosterCloudDevice> m_devices;
    QSet<QString> m_shares;
    QMap<QString, int> m_states;
    QMap<int, int> m_forced;
};
