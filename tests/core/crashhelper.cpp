// Installs the crash handler and then fails in the way the first argument names.
#include "core/crashdump.h"
#include "core/mythread.h"

#include <cstdlib>
#include <cstring>
#include <thread>

// Exported (not static) so the dump's stack can name them.
void CrashBySegv();
void CrashByAbort();
void CrashByFpe();
void CrashByOverflow(int depth);

volatile int g_numerator = 7;
volatile int g_zero = 0;

__attribute__((noinline)) void CrashBySegv()
{
    volatile int* nowhere = nullptr;
    *nowhere = 42;
}

__attribute__((noinline)) void CrashByAbort()
{
    // Called through a pointer so the return address stays inside this function.
    void (*volatile fail)() = std::abort;
    fail();
    g_zero = 0;
}

__attribute__((noinline)) void CrashByFpe()
{
    volatile int result = g_numerator / g_zero;
    (void)result;
}

// Recurses until the thread's stack runs out; the buffer keeps each frame large and live.
__attribute__((noinline)) void CrashByOverflow(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (g_numerator != 0) // always; keeps the compiler from calling the recursion endless
        CrashByOverflow(depth + 1);
    frame[1] = frame[0];
}

// Runs the crash on one of the program's own worker threads.
static void RunOnWorker(CMyThread::ThreadFunc crash)
{
    CMyThread worker;
    worker.SetThreadFunc(crash, nullptr);
    worker.start();
    worker.wait();
}

int main(int argc, char* argv[])
{
    InstallCrashHandler("Test.dmp");
    const char* how = argc > 1 ? argv[1] : "segv";
    if (std::strcmp(how, "abort") == 0)
        CrashByAbort();
    else if (std::strcmp(how, "fpe") == 0)
        CrashByFpe();
    else if (std::strcmp(how, "thread") == 0)
        std::thread(CrashBySegv).join();
    else if (std::strcmp(how, "worker") == 0)
        RunOnWorker([](void*) { CrashBySegv(); });
    else if (std::strcmp(how, "worker overflow") == 0)
        RunOnWorker([](void*) { CrashByOverflow(0); });
    else if (std::strcmp(how, "thread overflow") == 0)
        std::thread([] {
            InstallCrashStack();
            CrashByOverflow(0);
        }).join();
    CrashBySegv();
    return 0;
}
