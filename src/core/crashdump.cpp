/*
 * Writes a text dump when a fatal signal arrives, then lets the signal end the process.
 * InstallCrashHandler stores the file name, prepares backtrace() and registers CrashFilter, which
 * passes the stored name to WriteCrashDump and raises the signal again. The handlers count for the
 * whole process but a signal stack belongs to one thread, so other threads must call
 * InstallCrashStack themselves.
 */
#include "core/crashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {
// A fixed array, so the handler needs no allocation to find the name.
char g_dumpName[512] = "Test.dmp";
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void WriteText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        // write() may take only part of the text, so the rest is offered again; an error drops
        // what is left.
        const ssize_t n = write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Decimal or hexadecimal text of a number without the C library's formatting.
void WriteNumber(int fd, unsigned long long value, int base)
{
    char buf[32];
    int pos = sizeof(buf) - 1;
    buf[pos] = '\0';
    // Digits come out last first, so the buffer fills from its end: 255 in base 16 gives 'f', then
    // 'f', printed as "0xff". The body runs once even for 0, which prints "0".
    do {
        const int digit = static_cast<int>(value % base);
        buf[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value && pos > 0);
    if (base == 16)
        WriteText(fd, "0x");
    WriteText(fd, buf + pos);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The calling thread's signal stack, given back when the thread ends.
struct ThreadCrashStack
{
    // Null while this thread has no stack of its own making, so the destructor leaves a foreign
    // one alone.
    void* memory = nullptr;
    size_t size = 0;
    ~ThreadCrashStack()
    {
        if (!memory)
            return;
        // Switched off before the unmapping, or a later signal would run on memory that is gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, size);
    }
};
thread_local ThreadCrashStack t_crashStack;

void CrashFilter(int sig, siginfo_t* info, void*)
{
    WriteCrashDump(g_dumpName, sig, info ? info->si_addr : nullptr);
    // End with the default action so the parent sees the real cause.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs; without unblocking, raise() would leave it
    // pending.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Reached only if raise() returns; SIGSEGV (11) would give exit status 139.
    _exit(128 + sig);
}
} // namespace

void WriteCrashDump(const char* fileName, int sig, const void* faultAddress)
{
    const int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    WriteText(fd, "Lumora crash dump\nsignal: ");
    WriteNumber(fd, static_cast<unsigned>(sig), 10);
    WriteText(fd, " ");
    WriteText(fd, SignalName(sig));
    WriteText(fd, "\nprocess: ");
    WriteNumber(fd, static_cast<unsigned long long>(getpid()), 10);
    WriteText(fd, "\nthread: ");
    WriteNumber(fd, static_cast<unsigned long long>(syscall(SYS_gettid)), 10);
    WriteText(fd, "\naddress: ");
    WriteNumber(fd, reinterpret_cast<unsigned long long>(faultAddress), 16);
    WriteText(fd, "\n\nstack:\n");
    void* frames[128];
    const int count = backtrace(frames, 128);
    // Writes straight to the descriptor, where backtrace_symbols() would call malloc, which may be
    // unusable after a crash.
    backtrace_symbols_fd(frames, count, fd);
    WriteText(fd, "\nmodules:\n");
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(maps, buf, sizeof(buf))) > 0) {
            if (write(fd, buf, static_cast<size_t>(n)) != n)
                break;
        }
        close(maps);
    }
    close(fd);
}

void InstallCrashHandler(const char* fileName)
{
    // A null name keeps the one already stored; a longer one is cut to 511 bytes.
    if (fileName) {
        std::strncpy(g_dumpName, fileName, sizeof(g_dumpName) - 1);
        g_dumpName[sizeof(g_dumpName) - 1] = '\0';
    }
    // backtrace() loads libgcc on first use, which is not safe inside a handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    // Its own stack, so a stack overflow can still be reported.
    InstallCrashStack();

    struct sigaction sa
    {};
    sa.sa_sigaction = CrashFilter;
    // SA_RESETHAND restores the default action on entry, so the same signal cannot start a second
    // dump.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);
}

void InstallCrashStack()
{
    if (t_crashStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // set by someone else (a sanitizer's run-time, for one)
    // Room for the handler's backtrace() and its own frames.
    const size_t size = std::max<size_t>(64 * 1024, static_cast<size_t>(SIGSTKSZ) * 4);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // Failure is silent: the thread then runs without a separate signal stack.
    if (memory == MAP_FAILED)
        return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    // Recorded only once the stack is in use, which also makes a repeated call return early.
    t_crashStack.memory = memory;
    t_crashStack.size = size;
}
