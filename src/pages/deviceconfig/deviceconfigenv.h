#pragma once

#include "core/innermsg.h"

#include <QString>
#include <QStringList>

#include <functional>

class COrganizationData;
class COrganizationSignals;
class CPlayWndInfo;
class QObject;

// What the remote configuration page reaches outside itself: the data store, the configuration
// handle's requests 262 and 263, the road into the logic layer (277, 152), the device handle's login,
// logout and preview open, the preview's window record, the language file, and modal steps. Empty members mean the process-wide objects.
class CDeviceConfigEnv
{
public:
    COrganizationData* store = nullptr;
    COrganizationSignals* notices = nullptr; // the main window's device notices
    // Both return the request's sequence number, or a negative value when nothing was sent.
    std::function<int(long device, int channel, int command, int inBufferId, int outBufferId, int extra)> getConfig;
    std::function<int(long device, int channel, int command, int bufferId, int extra)> setConfig;
    std::function<int(Inner_Msg_t* msg)> post;
    std::function<void(long device)> login;
    std::function<void(long device)> logout;
    std::function<bool(const QString& text)> ask; // modal question, true on OK
    // A device's downloads that work or start by themselves; default: the playback page's.
    std::function<QStringList(int deviceId)> deviceDownloads;
    std::function<void(const QString& text)> tell; // modal message
    std::function<QString()> languageFile;
    // default: the main window's upgrade results, for as long as the receiver lives
    std::function<void(QObject* receiver, const std::function<void(int result)>& onResult)> listenUpgrade;
    // The configuration preview: its window record, binding it to a video widget (by the widget's
    // window id), and opening a channel's main stream into it (request 160 through the device handle).
    std::function<CPlayWndInfo*()> previewRecord;
    std::function<void(int windowId)> bindPreview;
    std::function<void(long device, int channel, int extra)> openPreview;
    int waitMs = 15000; // longest wait for a configuration reply

    COrganizationData* Store() const;
    COrganizationSignals* Notices() const;
    int GetConfig(long device, int channel, int command, int inBufferId, int outBufferId, int extra) const;
    int SetConfig(long device, int channel, int command, int bufferId, int extra) const;
    int Post(Inner_Msg_t& msg) const;
    void Login(long device) const;
    void Logout(long device) const;
    bool Ask(const QString& text) const;
    // Asks before a log out and login of the device (lead translated already) when work of it
    // runs, naming it; true on OK or when nothing runs.
    bool AskEndingWork(int deviceId, const QString& lead) const;
    void Tell(const QString& text) const;
    QString LanguageFile() const;
    void ListenUpgrade(QObject* receiver, const std::function<void(int result)>& onResult) const;
    CPlayWndInfo* PreviewRecord() const;
    void BindPreview(int windowId) const;
    void OpenPreview(long device, int channel, int extra) const;
};
