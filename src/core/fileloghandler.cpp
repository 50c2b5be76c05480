/*
 * Formats log records and writes them through one buffer into a file, or straight to stderr.
 * Handle filters, numbers and formats a record, flushes at once, and starts a new file when the
 * size limit is reached. A negative descriptor means no file, and records are then dropped.
 * Nothing here takes a lock, so calls on one handler must not overlap.
 */
#include "core/fileloghandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kMaxPathLength = 259;     // longer paths are refused, never cut
constexpr int kMaxNumberedNames = 1000; // files of one second before the handler gives up
} // namespace

const char* LogLevelName(int level)
{
    static const char* const names[] = {"ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "OFF"};
    return (level >= 0 && level <= 8) ? names[level] : "UNKNOWN";
}

CLogRecord::CLogRecord(int level, const QString& loggerName, const QString& message, const QString& sourceFile,
                       int line)
    : nLevel(level), strLoggerName(loggerName), strMessage(message), strSourceFile(sourceFile), nLine(line)
{
    // Both time fields come from one clock reading, so they cannot straddle a second:
    // 1700000000123 gives 1700000000 and 123.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    nTime = ms / 1000;
    nMillisecond = static_cast<int>(ms % 1000);
}

QByteArray CLogRecord::Format(bool verbose) const
{
    if (!verbose)
        return strMessage.toUtf8() + '\n';
    const QString time = QDateTime::fromSecsSinceEpoch(nTime).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss."))
        + QString::number(nMillisecond);
    // One arg call fills all the places together, so a "%1" inside a message stays as it is.
    return QStringLiteral("Logger name: %1\nLevel: %2\nTime: %3\nSequence: %4\nSource file: %5\nSource line: %6\n"
                          "Message: %7\n\n")
        .arg(strLoggerName, QString::fromLatin1(LogLevelName(nLevel)), time, QString::number(nSequence), strSourceFile,
             QString::number(nLine), strMessage)
        .toUtf8();
}

CFileLogHandler::CFileLogHandler(int level, const QString& fileBase, unsigned int maxFileSize, bool toStderr,
                                 bool verbose)
    : m_strFileBase(fileBase), m_nMaxFileSize(maxFileSize), m_bToStderr(toStderr)
{
    m_nLevel = level;
    m_bVerbose = verbose;
    // Stderr comes first, so it needs no file base; level 8 (OFF) creates neither folder nor file.
    if (toStderr) {
        m_fd = STDERR_FILENO;
    } else if (level != 8 && fileBase.size() <= kMaxPathLength) {
        const QString folder = QFileInfo(fileBase).path();
        if (QDir().mkpath(folder))
            OpenNewFile();
    }
    m_buffer.reserve(m_nCapacity);
}

CFileLogHandler::~CFileLogHandler()
{
    Flush();
    CloseFile();
}

bool CFileLogHandler::OpenNewFile()
{
    const QString stamped = m_strFileBase + m_clock().toString(QStringLiteral("_yyyy_MM_dd_HH_mm_ss"));
    for (int number = 0; number < kMaxNumberedNames; ++number) {
        const QString name = stamped + (number ? QStringLiteral("_%1.log").arg(number) : QStringLiteral(".log"));
        // The finished name is checked, because the stamp and number lengthen a base that passed
        // the constructor's check.
        if (name.size() > kMaxPathLength)
            return false;
        // Never appended to: a file of this name belongs to an earlier rotation or run.
        m_fd = open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_strFileName = name;
            m_nFileSize = 0;
            return true;
        }
        // Only a taken name is worth another number; any other error ends the search.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void CFileLogHandler::CloseFile()
{
    // Stderr belongs to the process, so it is neither closed nor forgotten.
    if (m_fd >= 0 && !m_bToStderr)
        close(m_fd);
    if (!m_bToStderr)
        m_fd = -1;
}

int CFileLogHandler::Flush()
{
    if (m_fd < 0 || m_bToStderr)
        return -1;
    if (m_buffer.isEmpty())
        return 0;
    const ssize_t n = write(m_fd, m_buffer.constData(), static_cast<size_t>(m_buffer.size()));
    if (n < 0) {
        // Saved first, because closing the file can change errno.
        const int error = errno;
        CloseFile();
        if (error == ENOSPC)
            return -2;
        // The buffer is untouched by the failed write, so its bytes go to the new file.
        if (!OpenNewFile())
            return -1;
        return Flush();
    }
    // A short write counts only the bytes taken; the rest stays at the front of the buffer for the
    // next flush.
    m_nFileSize += n;
    m_buffer.remove(0, static_cast<int>(n));
    return 0;
}

bool CFileLogHandler::Handle(CLogRecord& record)
{
    if (m_nLevel == 8 || record.nLevel < m_nLevel)
        return true;
    // Numbered after the filter, so records below the level leave no gap in the sequence.
    record.nSequence = m_nSequence++;
    const QByteArray text = record.Format(m_bVerbose);
    if (m_bToStderr)
        return write(STDERR_FILENO, text.constData(), static_cast<size_t>(text.size())) == text.size();
    if (m_fd < 0)
        return true; // no file: dropped
    // With a capacity of 102400 and an empty buffer, a 150000-byte record has 102400 bytes written
    // now and 47600 buffered below.
    const int room = qMax(0, m_nCapacity - static_cast<int>(m_buffer.size()));
    m_buffer.append(text.left(room));
    if (Flush() < 0)
        return false;
    // Checked after the write: with a limit of 1000, a file at 990 takes a 50-byte record, ends at
    // 1040 and is then replaced.
    if (m_nFileSize >= m_nMaxFileSize) {
        CloseFile();
        OpenNewFile();
    }
    if (text.size() > room)
        m_buffer.append(text.mid(room));
    return true;
}

void CFileLogHandler::SetBufferSize(int size)
{
    // Smaller sizes are raised to 3072 before the comparison, so asking for 100 twice changes the
    // buffer once.
    size = qMax(size, 3072);
    if (size == m_nCapacity)
        return;
    m_nCapacity = size;
    m_buffer.clear();
    m_buffer.reserve(size);
}
