#include "app/systemendsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_pair[2] = {-1, -1};

// Only async-signal-safe calls: one write, errno kept for the code the signal interrupted.
void OnSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    errno = saved;
}

void ClosePair()
{
    for (int& fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

CSystemEndSignals::CSystemEndSignals(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Slow calls the signal interrupts go on; the close runs from the event loop, not here.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            for (int s : kSignals)
                std::signal(s, SIG_DFL);
            ClosePair();
            return;
        }
    }
    m_notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
}

CSystemEndSignals::~CSystemEndSignals()
{
    if (!m_notifier)
        return;
    for (int signalNumber : kSignals)
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ClosePair();
}

QString CSystemEndSignals::Name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    case SIGINT: return QStringLiteral("SIGINT");
    default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

bool CSystemEndSignals::Read()
{
    char byte = 0;
    if (::read(g_pair[0], &byte, 1) != 1)
        return false;
    if (m_handler)
        m_handler(int(static_cast<unsigned char>(byte)));
    return true;
}

void CSystemEndSignals::TakePending()
{
    if (!m_notifier)
        return;
    // Only what is there now: the read never waits.
    for (;;) {
        struct pollfd ready = {g_pair[0], POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN) || !Read())
            return;
    }
}
