/*
 * Keeps changes as an ordered list laid over an ini file that is opened here only to read. Lookups
 * ask the list first and the file second; ApplyTo replays the list into settings the caller
 * supplies.
 */
#include "core/settingsedit.h"

CSettingsEdit::CSettingsEdit(const QString& path) : m_path(path)
{
}

const CSettingsEdit::Change* CSettingsEdit::Decided(const QString& key) const
{
    // Newest first, so the last change wins: Remove("a") hides an earlier "a/b", while an "a/b"
    // set after it stands.
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it) {
        if (it->key == key)
            return &*it;
        // The added slash keeps Remove("a") from covering "ab"; an empty key covers everything.
        if (it->removed && (it->key.isEmpty() || key.startsWith(it->key + QLatin1Char('/'))))
            return &*it;
    }
    return nullptr;
}

QVariant CSettingsEdit::Value(const QString& key, const QVariant& fallback) const
{
    if (const Change* change = Decided(key))
        return change->removed ? fallback : change->value;
    if (m_path.isEmpty())
        return fallback;
    return QSettings(m_path, QSettings::IniFormat).value(key, fallback);
}

bool CSettingsEdit::Contains(const QString& key) const
{
    if (const Change* change = Decided(key))
        return !change->removed;
    return !m_path.isEmpty() && QSettings(m_path, QSettings::IniFormat).contains(key);
}

void CSettingsEdit::SetValue(const QString& key, const QVariant& value)
{
    m_changes.append({key, value, false});
}

void CSettingsEdit::Remove(const QString& key)
{
    m_changes.append({key, QVariant(), true});
}

void CSettingsEdit::ApplyTo(QSettings& settings) const
{
    for (const Change& change : m_changes) {
        if (change.removed)
            settings.remove(change.key);
        else
            settings.setValue(change.key, change.value);
    }
}
