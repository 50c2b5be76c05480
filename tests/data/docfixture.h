#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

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

// A file name of its own for each row of a data-driven test.
inline QString RowFile(const QTemporaryDir& dir, const char* base)
{
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(' ', '_');
    return dir.filePath(QString::fromLatin1(base) + '-' + tag + ".xml");
}

} // namespace docfixture
