#include "quadrixlanguage.h"

#include "core/inifile.h"

#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {
QMutex g_mutex;
std::unique_ptr<CIniFile> g_file;
} // namespace

void CQuadrixLanguage::SetFile(const QString& path)
{
    QMutexLocker lock(&g_mutex);
    g_file.reset(path.isEmpty() ? nullptr : new CIniFile(path));
}

QString CQuadrixLanguage::File()
{
    QMutexLocker lock(&g_mutex);
    return g_file ? g_file->Path() : QString();
}

QString CQuadrixLanguage::Translate(const QString& key)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_file) {
            const QString text = g_file->Value(QStringLiteral("String/") + key);
            if (!text.isEmpty())
                return text;
        }
    }
    return key;
}
