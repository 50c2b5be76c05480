#include "data/deviceinfo.h"

#include <cstring>

void DEVICE_INFO::Clear()
{
    Assign(DEVICE_INFO());
    RefCount.store(0, std::memory_order_relaxed);
}

void DEVICE_INFO::Assign(const DEVICE_INFO& o)
{
    if (this == &o)
        return;
    ID = o.ID;
    memcpy(DevName, o.DevName, sizeof(DevName));
    memcpy(Adress, o.Adress, sizeof(Adress));
    memcpy(UserName, o.UserName, sizeof(UserName));
    memcpy(PassWord, o.PassWord, sizeof(PassWord));
    memcpy(MAC, o.MAC, sizeof(MAC));
    TotalChannel = o.TotalChannel;
    AlarmChannel = o.AlarmChannel;
    AlarmOutChannel = o.AlarmOutChannel;
    LoginValue3 = o.LoginValue3;
    DigitChannel = o.DigitChannel;
    TalkChannel = o.TalkChannel;
    RemoteChannel = o.RemoteChannel;
    LoginValue11 = o.LoginValue11;
    LoginHandle = o.LoginHandle;
    AuxLoginHandle = o.AuxLoginHandle;
    Port = o.Port;
    OrgID = o.OrgID;
    TreeItem = o.TreeItem;
    DevType = o.DevType;
    DevFac = o.DevFac;
    bIp = o.bIp;
    LoginValue8 = o.LoginValue8;
    LoginValue9 = o.LoginValue9;
    StreamWidth = o.StreamWidth;
    StreamHeight = o.StreamHeight;
    OnlineState = o.OnlineState;
}

int32_t DEVICE_INFO::Release() const
{
    const int32_t left = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}
