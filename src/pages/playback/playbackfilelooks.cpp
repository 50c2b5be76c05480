#include "pages/playback/playbackfilelooks.h"

#include "handles/recorddisklook.h"
#include "pages/playback/playbackrules.h"

#include <QFileInfo>
#include <QVariant>

CPlaybackFileLooks::CPlaybackFileLooks(std::function<void(const QString&)> hold, QObject* parent)
    : QObject(parent), m_look(new CRecordDiskLook(this)), m_hold(std::move(hold))
{
}

CPlaybackFileLooks::~CPlaybackFileLooks() = default;

QString CPlaybackFileLooks::PictureFile(const QString& path)
{
    static const QStringList kImages = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                        QStringLiteral("png")};
    if (path.isEmpty())
        return QString();
    const QFileInfo file(path);
    if (!file.exists())
        return QString();
    const QFileInfo target(file.canonicalFilePath());
    if (!target.isFile() || !kImages.contains(target.suffix().toLower()))
        return QString();
    return target.absoluteFilePath();
}

void CPlaybackFileLooks::LookAtPicture(const QString& path, std::function<void(const QString&)> answer)
{
    Run(
        QFileInfo(path).path(), path, [path] { return PictureFile(path); }, std::move(answer));
}

void CPlaybackFileLooks::LookAtFolders(const QStringList& folders, std::function<void(const QString&)> answer)
{
    Run(
        folders.value(0), folders.value(0), [folders] { return CPlaybackRules::StartFolder(folders); }, std::move(answer));
}

void CPlaybackFileLooks::Run(const QString& folder, const QString& path, std::function<QString()> look,
                             std::function<void(const QString&)> answer)
{
    // In the lane of the folder looked at: a folder that does not answer holds its own looks only.
    // The owner's end drops the answer; a held look ends by itself.
    ++m_pending;
    m_look->Run(
        folder,
        [hold = m_hold, path, look = std::move(look)] {
            if (hold)
                hold(path);
            return QVariant(look());
        },
        [this, answer = std::move(answer)](const QVariant& result) {
            --m_pending;
            if (answer)
                answer(result.toString());
        });
}
