#include "core/workerpriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

bool CWorkerPriority::LowerCallingThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return true;
    // On Linux a thread id names that thread alone for PRIO_PROCESS.
    const int target = std::min(19, CallingThreadNice() + kNiceStep);
    if (setpriority(PRIO_PROCESS, id_t(gettid()), target) != 0)
        return false;
    lowered = true;
    return true;
}

int CWorkerPriority::CallingThreadNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? nice : 0;
}
