#pragma once

#include <QMap>
#include <QString>

// The small INI reader of the language files. Rules that are part of the file format:
// - a line holding both "[" and "]" is a section line; the section is the line with every
//   bracket removed, nothing trimmed (this test comes first);
// - otherwise a line holding "=" is a key line: key = text before the first "=", value =
//   text between the first and the second "=", blanks kept;
// - other lines are ignored; a later line with the same section and key wins.
// Entries are named "section/key". The file is never written back.
class CIniFile
{
public:
    explicit CIniFile(const QString& path);

    // A missing entry is inserted with an empty value and the empty text is returned.
    QString GetValue(const QString& entry);
    // Read-only lookup that never changes the map (safe for concurrent readers).
    QString Value(const QString& entry) const;
    void SetValue(const QString& entry, const QString& value);

    QString Path() const { return m_path; }

private:
    void Load();

    QString m_path;
    QMap<QString, QString> m_values;
};
