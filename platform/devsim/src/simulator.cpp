/*
 * Builds the simulated devices, the service, the cloud platform and the control port from one
 * roster, and turns text commands into calls on them. Start() opens the listeners; Execute() then
 * takes one command line at a time and returns its answer. It tries the commands that need no
 * device first, then looks up the device named by the second word, and hands what it does not
 * match itself to that device's media hub.
 */
#include "simulator.h"

#include "controlserver.h"
#include "loopcache.h"
#include "mediahub.h"
#include "serviceserver.h"
#include "simdevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace {
// Writes value only when it returns true. Execute() tests it last in its conditions, so a word
// such as "ON" or "yes" makes the branch not match and the line falls through to the later checks.
bool OnOff(const QString& s, bool& value)
{
    if (s == QLatin1String("on") || s == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (s == QLatin1String("off") || s == QLatin1String("0")) {
        value = false;
        return true;
    }
    return false;
}

// Carries its own "OK", so Execute() returns it as it stands. The streams, talk, stream-* and
// download-stall commands have no branch in Execute(); they go to the media hub.
const char* kHelp =
    "OK commands: ping | devices | status <dev> | ptz <dev> <ch> | sessions <dev> | drop <dev> | refuse <dev> on|off | "
    "stall <dev> on|off | password <dev> <user> <password> | failures <dev> <user>"
    " | delay <dev> <ms> | busy <dev> on|off | offline <dev> | online <dev> | lock <dev> <user> on|off"
    " | blacklist <dev> <user> on|off | alarm <dev> <type> <channel> on|off | disk <dev> full|error|ok | garble <dev>"
    " | streams <dev> | talk <dev> | stream-stall <dev> <ch> on|off | stream-break <dev> <ch>"
    " | stream-switch <dev> <ch> | stream-garble <dev> <ch> | download-stall <dev> <ch> <percent>|off"
    " | search-fail <sdk> on|off | search-delay <ms> | ddns-delay <id> <ms> | code <account> | cloud-result <op> <code>"
    " | cloud-online <id> on|off | cloud-listed <id> on|off | cloud-states | quit";
} // namespace

CSimulator::CSimulator(const Roster& roster, QObject* parent) : QObject(parent), m_roster(roster)
{
    // The cloud and the loop cache come first because the service and the devices take their
    // pointers at construction.
    m_cloud = std::make_unique<CCloudPlatform>(roster);
    m_loops = new CLoopCache(roster.mediaCache, this);
    for (const RosterDevice& d : roster.devices)
        m_devices << new CSimDevice(d, roster.keepAliveMs, roster.upgradeStepMs, m_loops, this);
    m_service = new CServiceServer([this] { return m_devices; }, m_cloud.get(), this);
    m_control = new CControlServer(this);
}

// m_cloud and the device list are destroyed before the QObject base deletes the child objects, so
// the children's destructors must not use either.
CSimulator::~CSimulator() = default;

// Stops at the first listener that fails; those opened before it are left open. The control port
// comes last, so whoever can connect to it finds the devices already listening.
bool CSimulator::Start(QString& error)
{
    for (CSimDevice* d : m_devices)
        if (!d->Listen(error))
            return false;
    // A port of 0 in the roster leaves the service out without an error; the control port below
    // works the same way.
    if (m_roster.servicePort > 0 && !m_service->Listen(m_roster.serviceAddress, m_roster.servicePort, error))
        return false;
    if (m_roster.controlPort > 0 && !m_control->Listen(m_roster.controlAddress, m_roster.controlPort, error))
        return false;
    return true;
}

// The match is exact and case-sensitive; with duplicate ids the first in roster order wins. Null
// when there is none.
CSimDevice* CSimulator::Find(const QString& id) const
{
    for (CSimDevice* d : m_devices)
        if (d->Id() == id)
            return d;
    return nullptr;
}

QString CSimulator::Execute(const QString& line)
{
    // Runs of spaces count as one and there is no quoting: an argument with a space in it becomes
    // two words and misses the word counts tested below.
    const QStringList a = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (a.isEmpty())
        return QStringLiteral("ERR empty command");
    const QString cmd = a[0];
    const auto bad = [&line] { return QStringLiteral("ERR bad command: ") + line.left(200); };
    bool on = false;
    // A password never reaches the log.
    qInfo().noquote() << "devsim: control:"
                      << (cmd == QLatin1String("password") ? a.mid(0, 3).join(QLatin1Char(' ')) + QStringLiteral(" ***")
                                                           : line.left(200));
    if (cmd == QLatin1String("ping"))
        return QStringLiteral("OK pong");
    if (cmd == QLatin1String("help"))
        return QString::fromLatin1(kHelp);
    if (cmd == QLatin1String("quit")) {
        // Runs from the event loop after this call has returned, so the caller has the answer
        // before the program quits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QStringLiteral("OK bye");
    }
    if (cmd == QLatin1String("devices")) {
        QStringList ids;
        for (CSimDevice* d : m_devices)
            ids << d->Id();
        return QStringLiteral("OK ") + ids.join(QLatin1Char(' '));
    }
    // With a wrong word count or switch word the line goes on to the device lookup: "search-fail 5
    // maybe" answers "ERR no device 5" unless a device has that id.
    if (cmd == QLatin1String("search-fail") && a.size() == 3 && OnOff(a[2], on)) {
        m_service->SetSearchFail(a[1].toInt(), on);
        return QStringLiteral("OK");
    }
    // toInt() gives 0 for text that is no number, so "search-delay abc" sets 0 instead of failing.
    if (cmd == QLatin1String("search-delay") && a.size() == 2) {
        m_service->SetSearchDelay(a[1].toInt());
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("ddns-delay") && a.size() == 3) {
        m_service->SetDdnsDelay(a[1], a[2].toInt());
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("code") && a.size() == 2) {
        const QString code = m_cloud->LastCode(a[1]);
        return code.isEmpty() ? QStringLiteral("ERR no code for ") + a[1] : QStringLiteral("OK ") + code;
    }
    if (cmd == QLatin1String("cloud-result") && a.size() == 3) {
        m_cloud->ForceResult(a[1].toInt(), a[2].toInt());
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("cloud-online") && a.size() == 3 && OnOff(a[2], on))
        return m_cloud->SetOnline(a[1], on) ? QStringLiteral("OK") : QStringLiteral("ERR no cloud device ") + a[1];
    if (cmd == QLatin1String("cloud-listed") && a.size() == 3 && OnOff(a[2], on))
        return m_cloud->SetListed(a[1], on) ? QStringLiteral("OK") : QStringLiteral("ERR no cloud device ") + a[1];
    if (cmd == QLatin1String("cloud-states"))
        return QStringLiteral("OK ") + m_cloud->States();

    // From here on the second word must name a device.
    if (a.size() < 2)
        return bad();
    CSimDevice* d = Find(a[1]);
    if (!d)
        return QStringLiteral("ERR no device ") + a[1];
    if (cmd == QLatin1String("status") && a.size() == 2)
        return QStringLiteral("OK ") + d->Status();
    if (cmd == QLatin1String("ptz") && a.size() == 3) {
        const QString report = d->PtzReport(a[2].toInt());
        return report.isEmpty() ? QStringLiteral("ERR no channel ") + a[2] : QStringLiteral("OK ") + report;
    }
    if (cmd == QLatin1String("sessions") && a.size() == 2)
        return QStringLiteral("OK %1").arg(d->Sessions());
    if (cmd == QLatin1String("drop") && a.size() == 2) {
        d->DropAll(QStringLiteral("dropped on command"));
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("garble") && a.size() == 2) {
        d->Garble();
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("offline") && a.size() == 2) {
        d->GoOffline();
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("online") && a.size() == 2) {
        QString error;
        return d->Listen(error) ? QStringLiteral("OK") : QStringLiteral("ERR ") + error;
    }
    if (cmd == QLatin1String("refuse") && a.size() == 3 && OnOff(a[2], on)) {
        d->SetRefuse(on);
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("stall") && a.size() == 3 && OnOff(a[2], on)) {
        d->SetStall(on);
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("busy") && a.size() == 3 && OnOff(a[2], on)) {
        d->SetBusy(on);
        return QStringLiteral("OK");
    }
    if (cmd == QLatin1String("delay") && a.size() == 3) {
        d->SetDelay(a[2].toInt());
        return QStringLiteral("OK");
    }
    // The command word itself is the flag's name: "lock cam1 admin on" becomes
    // SetUserFlag("admin", "lock", true).
    if ((cmd == QLatin1String("lock") || cmd == QLatin1String("blacklist")) && a.size() == 4 && OnOff(a[3], on))
        return d->SetUserFlag(a[2], cmd, on) ? QStringLiteral("OK") : QStringLiteral("ERR no user ") + a[2];
    if (cmd == QLatin1String("password") && a.size() == 4)
        return d->SetPassword(a[2], a[3]) ? QStringLiteral("OK") : QStringLiteral("ERR no user ") + a[2];
    if (cmd == QLatin1String("failures") && a.size() == 3) {
        const QString counts = d->Failures(a[2]);
        return counts.isEmpty() ? QStringLiteral("ERR no user ") + a[2] : QStringLiteral("OK ") + counts;
    }
    if (cmd == QLatin1String("alarm") && a.size() == 5 && OnOff(a[4], on))
        return d->SetAlarm(a[2].toInt(), a[3].toInt(), on) ? QStringLiteral("OK") : QStringLiteral("ERR no such alarm");
    if (cmd == QLatin1String("disk") && a.size() == 3
        && (a[2] == QLatin1String("full") || a[2] == QLatin1String("error") || a[2] == QLatin1String("ok"))) {
        d->SetDisk(a[2]);
        return QStringLiteral("OK");
    }
    // Device commands with a wrong word count, such as "stall cam1", get here too. The flag, not
    // the answer's text, tells whether the hub took the command.
    bool handled = false;
    const QString answer = d->Media()->Command(a, handled);
    if (handled)
        return answer;
    return bad();
}
