#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Looks at the download folder and the part files in it on a thread of its own, so that a disk
// that hangs or went away never holds up the window: which device the folder is on now, and
// which of the files are there (and on which device). The download list compares that with the
// device its downloads began on, to tell a disk that went away (an empty mount point in its
// place) from a folder that is still there.
class CDownloadFolderWatch
{
public:
    struct Reading
    {
        bool exists = false;           // the folder is there (a folder)
        quint64 device = 0;            // its device
        QHash<QString, quint64> files; // the files asked for that are there, with their device
    };

    // Called on the watch's thread after each new reading.
    explicit CDownloadFolderWatch(std::function<void()> onReading = {});
    // Waits up to the close's bound for a look under way; one still held then (a folder that does
    // not answer) is left to end by itself, said in the log.
    ~CDownloadFolderWatch();
    CDownloadFolderWatch(const CDownloadFolderWatch&) = delete;
    CDownloadFolderWatch& operator=(const CDownloadFolderWatch&) = delete;

    // What to look at from now on; looked at at once when it changed, then every interval.
    void Watch(const QString& folder, const QStringList& files);
    // The latest reading of folder taken with every one of files asked; none before the first.
    std::optional<Reading> Latest(const QString& folder, const QStringList& files) const;

    static constexpr int kIntervalMs = 500;
    // Set before the close: how long it waits for a look under way.
    void SetCloseWait(int ms) { m_closeWaitMs = ms; }
    // One look, on the calling thread.
    static Reading Look(const QString& folder, const QStringList& files);

private:
    // What the watch's thread shares with the watch: a thread left at the close keeps it alive.
    struct Shared
    {
        std::function<void()> onReading;
        std::mutex mutex;
        std::condition_variable wake;
        QString folder;
        QStringList files;
        bool changed = false;
        bool stop = false;
        bool looking = false;
        // The reading, and what it was taken of.
        std::optional<Reading> reading;
        QString readFolder;
        QStringList readFiles;
    };
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
    int m_closeWaitMs = 2000;
};
