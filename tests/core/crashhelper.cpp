// Installs the crash handler and then fails in the way the first argument names.
#include "core/crashdump.h"

#include <cstdlib>
#include <cstring>
#include <thread>

// Exported (not static) so the dump's stack can name them.
void CrashBySegv();
void CrashByAbort();
void CrashByFpe();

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
    CrashBySegv();
    return 0;
}
