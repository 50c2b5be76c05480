#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVector>

// Changes to an ini settings file (Config.ini, a settings backup), held here until
// CPrivateFile::CommitSettings writes them. Qt keeps what a QSettings was given under the file's
// name, shared with every later QSettings of that file, which writes it at its own next sync, even
// when only reading: a save that was refused would reach the file with an unrelated write later.
// So nothing with changes is ever opened on the file itself, and readers see what the file holds.
class CSettingsEdit
{
public:
    explicit CSettingsEdit(const QString& path);

    QString FileName() const { return m_path; }

    // The file's value with this edit's changes over it.
    QVariant Value(const QString& key, const QVariant& fallback = QVariant()) const;
    bool Contains(const QString& key) const;
    void SetValue(const QString& key, const QVariant& value);
    // Removes the key and every key below it, as QSettings::remove does.
    void Remove(const QString& key);
    bool HasChanges() const { return !m_changes.isEmpty(); }

    // The changes, in the order made, applied to settings.
    void ApplyTo(QSettings& settings) const;
    // Forgets the changes: after a commit, saved or refused, the edit reads as the file.
    void Drop() { m_changes.clear(); }

    // Why the last commit failed: AccessError (not written) or FormatError (the file there is no
    // settings file); NoError after a save.
    QSettings::Status Status() const { return m_status; }
    void SetStatus(QSettings::Status status) { m_status = status; }
    // The last commit was refused because the operator made the file read-only (Status() is
    // AccessError then); it was left as it is.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    struct Change
    {
        QString key;
        QVariant value;
        bool removed = false;
    };
    // The latest change that decides the key, null when the file does.
    const Change* Decided(const QString& key) const;

    QString m_path;
    QVector<Change> m_changes;
    QSettings::Status m_status = QSettings::NoError;
    bool m_readOnly = false;
};
