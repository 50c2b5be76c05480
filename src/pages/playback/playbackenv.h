#pragma once

#include "core/innermsg.h"
#include "core/playbackrecords.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>

class CAppContext;
class COrganizationData;
class COrganizationSignals;
class CPlaybackHandle;
class QAction;
class QMenu;
class QWidget;
class CPlaySessionMap;
class CStorageIndex;
class QObject;
class COrganizationSignals;

// What the playback page, its query panels and dialogs reach outside themselves: the data
// store, the session registry, the local recording index, the playback request handle, the main
// window's device and group signals, the modal messages, the desktop and the clock. Empty
// members mean the process-wide objects; tests fill them.
class CPlaybackEnv
{
public:
    COrganizationData* store = nullptr;
    CPlaySessionMap* sessions = nullptr;
    CStorageIndex* index = nullptr;
    CAppContext* context = nullptr;
    COrganizationSignals* windowSignals = nullptr; // device and group notices; default the process-wide ones
    bool followWindow = true;          // false: connect to no main window at all
    CPlaybackHandle* handle = nullptr; // the playback windows' request handle
    // Where the download list keeps the downloads it has not finished. Empty: in the data folder
    // of the process-wide store (UnfinishedDownloads.json), nowhere when the env names its own store.
    QString downloadRecord;

    std::function<void(int queryId, bool flag)> queryRecords;
    std::function<bool(Series_Play_Info_t* info, const QString& path)> downloadFile;
    std::function<bool(Time_Play_Info_t* request, const QString& path)> downloadByTime;
    std::function<void(int session)> stopFile;
    std::function<void(int session)> stopByTime;
    std::function<void(int session, int kind, bool pause)> pauseDownload;
    std::function<void(const Inner_Msg_t& request, const Inner_Msg_t& reply)> handleReply;
    std::function<void(const Inner_Msg_t& msg)> handleNotify;
    std::function<void(const QString& text)> inform;
    std::function<void(const QString& text, int kind)> hint; // corner notice (0 text, 1 with a folder button)
    std::function<void(const QString& text)> writeLog;       // default: an operation-log notice
    std::function<bool(const QString& text)> ask;            // true on OK
    std::function<void(const QUrl& url)> openUrl;
    std::function<QDateTime()> clock;
    // Modal steps of the playback windows: the file chooser, a context menu (the chosen action or
    // null) and the time clip dialog (true with the entry's range set).
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        chooseFile;
    std::function<QAction*(QMenu* menu, const QPoint& at)> runMenu;
    std::function<bool(VG_Record_File_Info* entry)> askClip;
    // Runs first, off the window's thread, in every look at a file or folder the operator opens (a
    // picture result, the file dialog's folder) with the path looked at: tests hold it there.
    std::function<void(const QString& path)> holdFileLook;
    // The main window's notices the playback windows follow; each one that is set is connected
    // for as long as the receiver lives.
    struct WindowListener
    {
        std::function<void(int window, bool enable)> refreshWnd; // a window may be painted over
        std::function<void(bool enable, bool audio)> toolButtons;
    };
    // default: the main window's signals (nothing without a main window or with followWindow false)
    std::function<void(QObject* receiver, const WindowListener& listener)> listenWindow;

    COrganizationData* Store() const;
    CPlaySessionMap* Sessions() const;
    CStorageIndex* Index() const;
    CAppContext* Context() const;
    COrganizationSignals* WindowSignals() const;
    CPlaybackHandle* Handle() const;
    QString DownloadRecord() const;
    QString ChooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) const;
    QAction* RunMenu(QMenu* menu, const QPoint& at) const;
    bool AskClip(VG_Record_File_Info* entry) const;
    void ListenWindow(QObject* receiver, const WindowListener& listener) const;

    void QueryRecords(int queryId) const;
    bool DownloadFile(Series_Play_Info_t* info, const QString& path) const;
    bool DownloadByTime(Time_Play_Info_t* request, const QString& path) const;
    void StopFile(int session) const;
    void StopByTime(int session) const;
    // Pauses or resumes a running download (kind 2 file, 3 time range) at the device.
    void PauseDownload(int session, int kind, bool pause) const;
    void HandleReply(const Inner_Msg_t& request, const Inner_Msg_t& reply) const;
    void HandleNotify(const Inner_Msg_t& msg) const;
    // Translates the key and shows it modally.
    void Inform(const QString& key) const;
    void InformText(const QString& text) const;
    bool Ask(const QString& key) const;
    bool AskText(const QString& text) const;
    void Hint(const QString& text, int kind) const;
    void WriteLog(const QString& text) const;
    void OpenUrl(const QUrl& url) const;
    QDateTime Now() const;
    // The channel right bits of the user (0x2 playback, 0x4 backup).
    bool HasChannelRight(int device, int channel, int right) const;
    int NextId() const;
};
