/*
 * Brings a picture into a folder under a name that cannot clash with a different picture there.
 * Copy checks the source, then tries one name after another; Digest tells an equal file, which is
 * reused, from a different one, which is passed over. A new copy counts only once it has been read
 * back.
 */
#include "pages/emap/mappicturecopy.h"

#include "core/initlanguage.h"
#include "core/privatefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool IsPicture(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead() && reader.size().isValid();
}

constexpr int kMaxNames = 1000;

} // namespace

CMapPictureCopy::Result CMapPictureCopy::Copy(const QString& source, const QString& mapsFolder, QString* fileName)
{
    const QFileInfo info(source);
    if (!info.isFile() || !IsPicture(source))
        return NotAPicture;
    if (!QDir().mkpath(mapsFolder))
        return CopyFailed;
    const QDir folder(mapsFolder);
    const QByteArray digest = Digest(source);
    const QString base = info.completeBaseName();
    // Only the last suffix is split off: site.v2.png gives site.v2 and .png, so its second name is
    // site.v2_1.png.
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 0; n < kMaxNames; ++n) {
        const QString name = n == 0 ? info.fileName() : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        const QString target = folder.filePath(name);
        if (QFileInfo::exists(target)) {
            // An unreadable source has an empty digest, and so has an unreadable target; without
            // the first test the two would pass for the same picture.
            if (!digest.isEmpty() && Digest(target) == digest) {
                *fileName = name; // the same picture lies there already
                return Copied;
            }
            continue;
        }
        if (!CPrivateFile::Copy(source, target))
            return CopyFailed;
        if (Digest(target) != digest || !IsPicture(target)) {
            QFile::remove(target);
            return CopyFailed;
        }
        *fileName = name;
        return Copied;
    }
    // Names 0 to 999 are all taken by other pictures.
    return CopyFailed;
}

const char* CMapPictureCopy::ErrorKey(Result result)
{
    return result == NotAPicture ? LANG_KEY("Emap.The file is not a picture!")
                                 : LANG_KEY("Emap.The picture could not be copied into the maps folder!");
}
