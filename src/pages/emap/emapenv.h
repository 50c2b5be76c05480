#pragma once

#include <QString>

#include <functional>

class CAppContext;
class CDeviceHandle;
class COrganizationData;
class CPlayWndInfo;
class QWidget;
struct Inner_Msg_t;

// What the e-map pages reach outside themselves: the data store, the device handle (the live
// windows' road for the pop-up video), the settings object with the data and resource folders,
// the main window's message map, and the modal questions. Empty members mean the process-wide
// objects; tests fill them.
class CEmapEnv
{
public:
    COrganizationData* store = nullptr;
    CDeviceHandle* handle = nullptr;
    CAppContext* context = nullptr;
    QString dataFolder;                               // default: the settings object's
    std::function<bool(const QString& text)> ask;     // modal question, true on OK
    std::function<void(const QString& text)> inform;  // modal message
    std::function<void(const Inner_Msg_t& msg)> push; // default: the settings object's message map
    std::function<void(const QString& text)> hint;    // corner notice
    // The add map picture dialog: true when accepted, with the copy's file name, the name and the
    // description. Default: the modal dialog.
    std::function<bool(QString& file, QString& name, QString& description)> addPicture;

    COrganizationData* Store() const;
    CDeviceHandle* Handle() const;
    CAppContext* Context() const;
    QString DataFolder() const;
    QString MapsFolder() const;
    QString DocumentPath() const;
    QString ResourcePath(const QString& relative) const;
    QString StyleSheet(const QString& file) const;

    // The device's name, or its address when the name is empty; false for an unknown device.
    bool DeviceName(qint64 device, QString& name) const;
    bool DeviceKnown(qint64 device) const;
    // How lists and the map name a camera (channelType 1: the channel's title, as the live
    // windows show it) or an alarm input (the device's name and "Alarm input n"); channel counts
    // from 0. False, with text empty, for an unknown device.
    bool ItemText(qint64 device, int channel, int channelType, QString& text) const;
    bool DeviceLoggedIn(qint64 device) const;
    bool HasPreviewRight(qint64 device, int channel) const;

    // The pop-up video of a map view: its window record, the binding of the record to the
    // pop-up's video window, and the open and close of the stream through the device handle.
    CPlayWndInfo* VideoRecord(int index) const;
    void BindVideoWindow(int index, quint64 windowId) const;
    void OpenVideo(int index, qint64 device, int channel) const;
    void CloseVideo(int index) const;

    bool Ask(const QString& key) const;
    void Inform(const QString& key) const;
    void Push(const Inner_Msg_t& msg) const;
    // The notice shows in the top-right corner of within when given (a part of the page it may
    // cover); otherwise in the screen's corner.
    void Hint(const QString& key, QWidget* within = nullptr) const;
    bool AddPicture(QString& file, QString& name, QString& description) const;
};
