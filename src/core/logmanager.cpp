/*
 * Wraps each message in a record and passes it to the registered handlers in slot order. Log holds
 * m_mutex through the Handle calls, and the mutex is not recursive, so a handler must not log or
 * change the slots from there. Only the handler made in the constructor is deleted here.
 */
#include "core/logmanager.h"

#include "core/fileloghandler.h"

#include <QMutexLocker>
#include <cstdarg>
#include <cstdio>

namespace {
CLogManager* g_logManager = nullptr;
}

CLogManager* CLogManager::GetInstance()
{
    if (!g_logManager)
        g_logManager = new CLogManager();
    return g_logManager;
}

void CLogManager::Release()
{
    delete g_logManager;
    g_logManager = nullptr;
}

CLogManager::CLogManager() : m_strName(QStringLiteral("MulitCLog"))
{
    m_ownHandler = new CFileLogHandler(0, QStringLiteral("./log/ClienetLog"), 0x100000, false, true);
    AddHandler(m_ownHandler);
}

CLogManager::~CLogManager()
{
    // Freed through its own pointer, even if RemoveHandler emptied its slot, so whoever removed it
    // must not delete it.
    delete m_ownHandler;
}

int CLogManager::AddHandler(CLogHandler* handler)
{
    QMutexLocker lock(&m_mutex);
    int free = -1;
    // The scan goes on past a free slot because the handler may sit further along: with slot 0
    // empty and the handler in slot 5, nothing is added.
    for (int i = 0; i < kSlotCount; ++i) {
        if (m_handlers[i] == handler)
            return 1;
        if (!m_handlers[i] && free < 0)
            free = i;
    }
    if (free < 0)
        return -1;
    m_handlers[free] = handler;
    return 1;
}

CLogHandler* CLogManager::GetHandler(int slot)
{
    QMutexLocker lock(&m_mutex);
    return (slot >= 0 && slot < kSlotCount) ? m_handlers[slot] : nullptr;
}

CLogHandler* CLogManager::RemoveHandler(int slot)
{
    QMutexLocker lock(&m_mutex);
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    CLogHandler* old = m_handlers[slot];
    m_handlers[slot] = nullptr;
    return old;
}

bool CLogManager::Log(int level, const char* sourceFile, int line, const QString& message)
{
    QMutexLocker lock(&m_mutex);
    CLogRecord record(level, m_strName, message, QString::fromUtf8(sourceFile), line);
    for (CLogHandler* handler : m_handlers) {
        if (handler)
            handler->Handle(record);
    }
    return true;
}

bool CLogManager::LogFormat(int level, const char* sourceFile, int line, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // At most 1023 bytes of text fit, as the terminator takes the last.
    std::vsnprintf(buffer, sizeof(buffer), format, args); // longer output is cut
    va_end(args);
    return Log(level, sourceFile, line, QString::fromUtf8(buffer));
}
