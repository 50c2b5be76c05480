#pragma once

#include "core/innermsgcodecs.h"

#include <QObject>
#include <QVector>

// The main window's device and group signals as the Devices page hears them. The environment
// relays the main window's signals here; tests emit them directly.
class CDevicesSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void sig_AddDevice(long deviceId);
    void sig_AddDevices(const QVector<int>& deviceIds);
    void sig_DelDevice(long deviceId, long orgId);
    void sig_DelDevices(const QVector<int>& deviceIds);
    void sig_UpdateDevice(long deviceId);
    void sig_DelGroupOrg(long orgId);
    void sig_LoginDevice(long deviceId);
    // A login the operator asked for began or ended: the row says so (CDevicesEnv::LoggingIn).
    void sig_LoginUnderWay(long deviceId);
    void sig_LogoutDevice(long deviceId, long orgId);
    void sig_EditGroupOrg(long orgId);
    void sig_DevStutasResult(int value);
    // LAN search: the announcement (group -1, count) and one answer per SDK search (result, group).
    void sig_searchResult(int result, int count, int group);
    // Reply to a network change without login: the LOGININFO sent and the new network block.
    void sig_ChangeOverNetDevInfoResult(int result, const InnerMsgCodec::NetworkChange& change);
};
