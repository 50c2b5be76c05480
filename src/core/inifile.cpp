/*
 * Loads a file into a map once, at construction, and answers lookups from memory. Changes through
 * SetValue stay in the map.
 */
#include "core/inifile.h"

#include <QFile>
#include <QTextStream>

CIniFile::CIniFile(const QString& path) : m_path(path)
{
    Load();
}

void CIniFile::Load()
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    // An unreadable file leaves the map empty without an error, so lookups give empty text.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file); // UTF-8 unless the file starts with a byte-order mark
    QString section;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            section = line;
            section.remove(QLatin1Char('['));
            section.remove(QLatin1Char(']'));
        } else if (line.contains(QLatin1Char('='))) {
            // After "[Tip]", the line "a=b=c" stores "b" under "Tip/a"; before any section the
            // entry is "/a".
            const QStringList parts = line.split(QLatin1Char('='));
            const QString value = parts.size() > 1 ? parts.at(1) : QString();
            m_values.insert(section + QLatin1Char('/') + parts.at(0), value);
        }
    }
}

QString CIniFile::GetValue(const QString& entry)
{
    auto it = m_values.find(entry);
    // A miss changes the map, so threads sharing the object should look up with Value.
    if (it == m_values.end())
        it = m_values.insert(entry, QString());
    return it.value();
}

QString CIniFile::Value(const QString& entry) const
{
    return m_values.value(entry);
}

void CIniFile::SetValue(const QString& entry, const QString& value)
{
    m_values.insert(entry, value);
}
