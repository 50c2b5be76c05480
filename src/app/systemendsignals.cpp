#include "app/systemendsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_pair[2] = {-1, -1};

// A new instance's start against the signals: open, a signal came, or the new instance let go.
enum : int {
    kOpen = 0,
    kSignalled = 1,
    kLetGo = 2
};
std::atomic<int> g_restart{kOpen};
// KeepToTheEnd: nobody reads the pair any more; the handler says the signal itself.
std::atomic<bool> g_toTheEnd{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in the signal handler");

template <std::size_t N>
void Say(const char (&text)[N])
{
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, N - 1);
}

// Only async-signal-safe calls: lock-free atomics and writes, errno kept for the code the signal
// interrupted.
void OnSignal(int signalNumber)
{
    const int saved = errno;
    int open = kOpen;
    g_restart.compare_exchange_strong(open, kSignalled);
    if (g_toTheEnd.load()) {
        switch (signalNumber) {
        case SIGTERM: Say("the system ended the program (SIGTERM)\n"); break;
        case SIGHUP: Say("the system ended the program (SIGHUP)\n"); break;
        default: Say("the system ended the program (SIGINT)\n"); break;
        }
    } else {
        const char byte = char(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    }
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
    // The pair and the handlers of one kept to the end are taken over; one installed now is not.
    if (g_pair[0] >= 0 ? !g_toTheEnd.load() : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0)
        return;
    g_restart = kOpen;
    g_toTheEnd = false;
    for (;;) {
        struct pollfd ready = {g_pair[0], POLLIN, 0};
        char byte = 0;
        if (::poll(&ready, 1, 0) != 1 || ::read(g_pair[0], &byte, 1) != 1)
            break;
    }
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
    delete m_notifier;
    // Kept to the end: the handler stays (it writes to nothing of the pair any more).
    if (m_keptToTheEnd)
        return;
    for (int signalNumber : kSignals)
        std::signal(signalNumber, SIG_DFL);
    ClosePair();
}

void CSystemEndSignals::KeepToTheEnd()
{
    if (!m_notifier)
        return;
    m_keptToTheEnd = true;
    // First the handler's own words, then what the pair holds: no signal goes unheard between.
    g_toTheEnd = true;
    TakePending();
}

bool CSystemEndSignals::CommitRestart()
{
    int open = kOpen;
    return g_restart.compare_exchange_strong(open, kLetGo) || open == kLetGo;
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
