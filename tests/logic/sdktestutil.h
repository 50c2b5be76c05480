/*
 * Small helpers that create files with their folders, build the path of a test library from
 * SDK_FIXTURE_DIR and capture printed text by pointing descriptor 1 at a temporary file for a
 * while.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace SdkTest {

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QString FixtureLibrary(const char* name)
{
    return QString::fromLocal8Bit(qgetenv("SDK_FIXTURE_DIR")) + QStringLiteral("/lib%1.so").arg(QLatin1String(name));
}

// Runs `work` with the process's standard output sent to a file and returns what it wrote.
inline QByteArray CaptureStdout(const std::function<void()>& work)
{
    // Text buffered earlier must leave now, or it would land in the captured file.
    std::fflush(stdout);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.txt")));
    const int saved = dup(1);
    std::FILE* sink = std::fopen(path.constData(), "w");
    dup2(fileno(sink), 1);
    work();
    // Flushed while descriptor 1 still leads to the file, or the tail would be lost to it.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(sink);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace SdkTest
