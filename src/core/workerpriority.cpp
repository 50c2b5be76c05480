#include "core/workerpriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// On Linux a thread id names that thread alone for PRIO_PROCESS; the process id names its main
// thread.
int NiceOf(pid_t thread)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? nice : 0;
}
} // namespace

int CWorkerPriority::WorkerNice()
{
    return std::min(19, NiceOf(getpid()) + kNiceStep);
}

bool CWorkerPriority::LowerCallingThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return true;
    const int target = WorkerNice();
    if (CallingThreadNice() < target && setpriority(PRIO_PROCESS, id_t(gettid()), target) != 0)
        return false;
    lowered = true;
    return true;
}

int CWorkerPriority::CallingThreadNice()
{
    return NiceOf(gettid());
}
