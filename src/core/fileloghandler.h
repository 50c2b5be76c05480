#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// A small file log. Nothing in the program logs through it; its own diagnostics go to
// the debug output.

// 0 ALL, 1 FINEST, 2 FINER, 3 FINE, 4 CONFIG, 5 INFO, 6 WARNING, 7 SEVERE, 8 OFF.
typedef int LogLevel;
const char* LogLevelName(int level);

class CLogRecord
{
public:
    CLogRecord(int level, const QString& loggerName, const QString& message, const QString& sourceFile, int line);

    // Verbose: the full record block; otherwise the message and a line end.
    QByteArray Format(bool verbose) const;

    int nLevel;
    QString strLoggerName;
    QString strMessage;
    QString strSourceFile;
    qint64 nTime; // seconds since 1970
    int nMillisecond;
    unsigned int nSequence = 0;
    int nLine;
};

class CLogHandler
{
public:
    virtual ~CLogHandler() = default;
    virtual bool Handle(CLogRecord& record) = 0;

protected:
    bool m_bVerbose = true;
    unsigned int m_nSequence = 0;
    int m_nLevel = 0;
};

// Writes records into time-stamped files "<base>_YYYY_MM_DD_hh_mm_ss.log" of at most
// maxFileSize bytes (the record that reaches the size still goes in), or to stderr. Each file is
// a new one: when the name is taken (a second rotation within one second, an earlier run) the
// name gets a number, "<base>_YYYY_MM_DD_hh_mm_ss_1.log" and so on.
class CFileLogHandler : public CLogHandler
{
public:
    CFileLogHandler(int level, const QString& fileBase, unsigned int maxFileSize, bool toStderr, bool verbose);
    ~CFileLogHandler() override;

    bool Handle(CLogRecord& record) override;
    int Flush();
    void SetBufferSize(int size);
    QString CurrentFile() const { return m_strFileName; }
    // The clock that stamps the names of the files opened from now on (local time).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    bool OpenNewFile();
    void CloseFile();

    QByteArray m_buffer;
    int m_nCapacity = 102400;
    QString m_strFileBase;
    QString m_strFileName;
    int m_fd = -1;
    unsigned int m_nMaxFileSize;
    bool m_bToStderr;
    qint64 m_nFileSize = 0;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
