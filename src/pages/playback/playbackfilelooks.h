#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// Looks at a file or folder the operator opens, off the window's thread: a picture result before
// the desktop gets it, the folders the Open File dialog may start in. Looks run one after another
// on a thread of their own; the answer comes on the owner's thread, and is dropped once the owner
// went. A folder that does not answer holds these looks only; the owner's end leaves a held look
// to end by itself (with a line in the program log).
class CPlaybackFileLooks : public QObject
{
    Q_OBJECT
public:
    // hold, when set, runs first in every look with the path looked at (tests hold it there).
    explicit CPlaybackFileLooks(std::function<void(const QString& path)> hold = {}, QObject* parent = nullptr);
    ~CPlaybackFileLooks() override;

    // The file path names when it is an existing regular picture file (jpg, jpeg, bmp or png) once
    // its links are followed, else empty: a path from the index could name a program or a launcher.
    static QString PictureFile(const QString& path);
    void LookAtPicture(const QString& path, std::function<void(const QString& picture)> answer);
    // The folder the dialog starts in (CPlaybackRules::StartFolder of folders).
    void LookAtFolders(const QStringList& folders, std::function<void(const QString& folder)> answer);
    // Looks asked and not answered yet.
    int Pending() const { return m_pending; }

private:
    void Run(const QString& path, std::function<QString()> look, std::function<void(const QString&)> answer);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int m_pending = 0;
};
