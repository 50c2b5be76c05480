#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Small helpers for document tests: fixture files in a temporary folder.
namespace docfixture {

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace docfixture
