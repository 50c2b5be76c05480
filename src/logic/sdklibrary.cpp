/*
 * Confines a library path to one folder and loads a library from an absolute path. ResolveInside
 * judges the text first, then the cleaned path, and last, for something that exists, the canonical
 * path with symlinks followed. Failure shows in the return value, an empty text or null, and the
 * reason goes to *error if the caller passed one.
 */
#include "logic/sdklibrary.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsInside(const QString& folder, const QString& path, bool allowFolderItself)
{
    if (allowFolderItself && path == folder)
        return true;
    // The closing slash keeps a sibling out: "/a/SDK2/x" starts with "/a/SDK" but not with
    // "/a/SDK/".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

QString CSdkLibrary::ResolveInside(const QString& folder, const QString& relative, QString* error,
                                   bool allowFolderItself)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (relative.isEmpty())
        return fail(QStringLiteral("empty path"));
    if (relative.contains(QLatin1Char('\0')))
        return fail(QStringLiteral("path holds a zero character"));
    // Paths were written with either separator.
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test catches drive paths such as "C:/x", which Qt does not call absolute on Unix.
    if (QDir::isAbsolutePath(rel) || rel.startsWith(QLatin1Char('/'))
        || (rel.size() > 1 && rel.at(1) == QLatin1Char(':')))
        return fail(QStringLiteral("absolute path \"%1\"").arg(relative));
    const QStringList steps = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole steps are compared, so "a/../b" is refused although it would stay inside, while a name
    // like "a..b" passes.
    if (steps.contains(QStringLiteral("..")))
        return fail(QStringLiteral("path \"%1\" leaves the SDK folder").arg(relative));

    const QString base = QDir(folder).absolutePath();
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + rel);
    if (!IsInside(base, joined, allowFolderItself))
        return fail(QStringLiteral("path \"%1\" leaves the SDK folder").arg(relative));

    // An existing file may still be a symlink that points elsewhere.
    const QFileInfo info(joined);
    // exists() follows links and is false for a dangling one; isSymLink() brings that case in
    // here, where its empty canonical path gets it refused.
    if (info.exists() || info.isSymLink()) {
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || canonicalBase.isEmpty() || !IsInside(canonicalBase, canonical, allowFolderItself))
            return fail(QStringLiteral("path \"%1\" resolves outside the SDK folder").arg(relative));
    }
    return joined;
}

void* CSdkLibrary::Open(const QString& absolutePath, QString* error)
{
    if (!QDir::isAbsolutePath(absolutePath)) {
        if (error)
            *error = QStringLiteral("not an absolute path: %1").arg(absolutePath);
        return nullptr;
    }
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps one SDK's symbols from serving libraries loaded later.
    void* handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* why = dlerror();
        *error = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot load %1").arg(absolutePath);
    }
    return handle;
}
