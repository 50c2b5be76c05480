#include "quadrixlanguage.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

namespace {
QMutex g_mutex;
QString g_path;
QHash<QString, QString> g_texts; // key of the [String] section -> text

// The language file's rules: a line with both brackets names a section (brackets removed),
// otherwise a line with "=" is key=text (the text ends at a second "="); a later line wins.
QHash<QString, QString> ReadStrings(const QString& path)
{
    QHash<QString, QString> texts;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return texts;
    QTextStream stream(&file);
    QString section;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            section = line;
            section.remove(QLatin1Char('['));
            section.remove(QLatin1Char(']'));
        } else if (section == QLatin1String("String") && line.contains(QLatin1Char('='))) {
            const QStringList parts = line.split(QLatin1Char('='));
            texts.insert(parts.at(0), parts.value(1));
        }
    }
    return texts;
}
} // namespace

void CQuadrixLanguage::SetFile(const QString& path)
{
    QHash<QString, QString> texts = ReadStrings(path);
    QMutexLocker lock(&g_mutex);
    g_path = path;
    g_texts = std::move(texts);
}

QString CQuadrixLanguage::File()
{
    QMutexLocker lock(&g_mutex);
    return g_path;
}

QString CQuadrixLanguage::Translate(const QString& key)
{
    {
        QMutexLocker lock(&g_mutex);
        const QString text = g_texts.value(key);
        if (!text.isEmpty())
            return text;
    }
    return key;
}
