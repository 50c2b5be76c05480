/*
 * Holds the registered pointer in an atomic, so threads can read it during registration.
 */
#include "logic/mainwindowops.h"

#include <atomic>

namespace {
std::atomic<CMainWindowOps*> g_ops{nullptr};
}

void CMainWindowOps::Register(CMainWindowOps* ops)
{
    g_ops.store(ops);
}

CMainWindowOps* CMainWindowOps::Registered()
{
    return g_ops.load();
}
