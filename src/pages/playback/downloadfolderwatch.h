#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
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
    explicit CDownloadFolderWatch(std::function<void()> onReading = {}) : m_onReading(std::move(onReading)) {}
    ~CDownloadFolderWatch();
    CDownloadFolderWatch(const CDownloadFolderWatch&) = delete;
    CDownloadFolderWatch& operator=(const CDownloadFolderWatch&) = delete;

    // What to look at from now on; looked at at once when it changed, then every interval.
    void Watch(const QString& folder, const QStringList& files);
    // The latest reading of folder taken with every one of files asked; none before the first.
    std::optional<Reading> Latest(const QString& folder, const QStringList& files) const;

    static constexpr int kIntervalMs = 500;
    // One look, on the calling thread.
    static Reading Look(const QString& folder, const QStringList& files);

private:
    void Run();

    std::function<void()> m_onReading;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_folder;
    QStringList m_files;
    bool m_changed = false;
    bool m_stop = false;
    // The reading, and what it was taken of.
    std::optional<Reading> m_reading;
    QString m_readFolder;
    QStringList m_readFiles;
    std::thread m_thread;
};
