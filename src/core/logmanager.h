#pragma once

#include <QMutex>
#include <QString>

class CFileLogHandler;
class CLogHandler;

// The process-wide logger "MulitCLog": hands each record to up to 128 handlers, one
// record at a time. Its own handler writes "./log/ClienetLog_*.log" files of 1 MiB.
class CLogManager
{
public:
    static constexpr int kSlotCount = 128;

    static CLogManager* GetInstance();
    static void Release();

    // 1 when the handler is (now) registered, -1 when every slot is taken.
    int AddHandler(CLogHandler* handler);
    CLogHandler* GetHandler(int slot);
    CLogHandler* RemoveHandler(int slot);

    bool Log(int level, const char* sourceFile, int line, const QString& message);
    bool LogFormat(int level, const char* sourceFile, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

private:
    CLogManager();
    ~CLogManager();

    QString m_strName;
    CLogHandler* m_handlers[kSlotCount] = {};
    QMutex m_mutex;
    CFileLogHandler* m_ownHandler = nullptr;
};
