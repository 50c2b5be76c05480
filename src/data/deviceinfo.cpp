/*
 * Copying, resetting and reference counting of device records, with the count kept out of every
 * copy.
 */
#include "data/deviceinfo.h"

#include "core/membercopy.h"

void DEVICE_INFO::Clear()
{
    Assign(DEVICE_INFO());
    RefCount.store(0, std::memory_order_relaxed);
}

void DEVICE_INFO::Assign(const DEVICE_INFO& o)
{
    if (this == &o)
        return;
    using D = DEVICE_INFO;
    // A field added to the struct must be listed here too, or copies and Clear() silently miss it.
    CopyMembers(*this, o, &D::ID, &D::DevName, &D::Adress, &D::UserName, &D::PassWord, &D::MAC, &D::TotalChannel,
                &D::AlarmChannel, &D::AlarmOutChannel, &D::LoginValue3, &D::DigitChannel, &D::TalkChannel,
                &D::RemoteChannel, &D::LoginValue11, &D::LoginHandle, &D::AuxLoginHandle, &D::Port, &D::OrgID,
                &D::TreeItem, &D::DevType, &D::DevFac, &D::bIp, &D::LoginValue8, &D::LoginValue9, &D::StreamWidth,
                &D::StreamHeight, &D::OnlineState);
}

int32_t DEVICE_INFO::Release() const
{
    // Release ordering publishes this holder's accesses, and acquire lets the last holder see them
    // before deleting.
    const int32_t left = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}
