/*
 * Turns the tour runner's requests into calls on the device handle, after reading the window's
 * record in the application context to see who is using it. The runner is a member and calls back
 * into this object through the handler interface, so both live and end together. Opening marks a
 * video as the tour's by its play type, and that mark is what later tells tour windows from the
 * operator's.
 */
#include "pages/tour/projectcommandhandler.h"

#include "core/appcontext.h"
#include "core/playwndinfo.h"
#include "data/xmlchannel.h"
#include "handles/devicehandle.h"

namespace {

CProjectCommandHandler*& Slot()
{
    static CProjectCommandHandler* instance = nullptr;
    return instance;
}

// The tour plays on the first live page: window w is address w.
constexpr int kTourPage = 0;

} // namespace

CProjectCommandHandler* CProjectCommandHandler::GetInstance()
{
    if (!Slot())
        Slot() = new CProjectCommandHandler();
    return Slot();
}

CProjectCommandHandler* CProjectCommandHandler::PeekInstance()
{
    return Slot();
}

void CProjectCommandHandler::ReleaseInstance()
{
    delete Slot();
    Slot() = nullptr;
}

CProjectCommandHandler::CProjectCommandHandler(CDeviceHandle* handle, CAppContext* context)
    : m_handle(handle), m_context(context ? context : CAppContext::GetInstance()), m_runner(this)
{
}

CProjectCommandHandler::~CProjectCommandHandler()
{
    // Stopping calls back into this object to close windows, so it has to happen while the members
    // and overrides are still in place. The runner's own destructor closes nothing.
    m_runner.Stop();
}

CDeviceHandle* CProjectCommandHandler::Handle() const
{
    // Looked up on each call when none was given, and may be null, which the callers check.
    return m_handle ? m_handle : CDeviceHandle::GetInstance();
}

bool CProjectCommandHandler::IsWindowBusy(int window)
{
    const CPlayWndInfo* r = m_context->GetLiveWndInfo(kTourPage, window);
    // A window without a record counts as busy, so the runner leaves it alone.
    if (!r)
        return true;
    if (r->nState == 0)
        return false;
    // State 1 with the tour's play type is the tour's own window; state 1 with another type, or
    // any other state but 0, is busy.
    return !(r->nState == 1 && r->nPlayType == PLAY_TYPE_TOUR);
}

int CProjectCommandHandler::SetWindowCount(int count)
{
    if (count <= 0)
        return 0;
    CDeviceHandle* h = Handle();
    if (!h)
        return 0;
    // Windows already playing for the tour are not noted as lent, so the next task's layout cannot
    // replace the operator's entry with a tour channel.
    for (int w = 0; w < count && w < CAppContext::kLiveWindows; ++w) {
        // The operator's window is only lent to the tour: kept to be given back and saved.
        if (const CPlayWndInfo* r = m_context->GetLiveWndInfo(kTourPage, w))
            if (r->nState == 1 && r->nPlayType != PLAY_TYPE_TOUR)
                m_context->tourLent[w] = {true, r->nDevId, r->nChannel, r->nStreamType, r->nNerverFocus};
        // Comes after the note above, which needs the record as it was while the video still
        // played.
        h->CloseRealPlay(w, PLAY_TYPE_TREE);
    }
    h->ChangeShowWnd(count);
    return 0;
}

QByteArray CProjectCommandHandler::GetWindowTitle(int window)
{
    const CPlayWndInfo* r = m_context->GetLiveWndInfo(kTourPage, window);
    if (!r)
        return QByteArray();
    return QByteArray::number(r->nDevId) + ':' + QByteArray::number(r->nChannel);
}

int CProjectCommandHandler::OpenChannel(const XMLChannel* channel, int window)
{
    const CPlayWndInfo* r = m_context->GetLiveWndInfo(kTourPage, window);
    if (!r || !channel)
        return -1;
    // A record that already names this device and channel counts as opened, and the handle is not
    // called.
    if (r->nDevId == channel->id && r->nChannel == channel->no)
        return 0;
    if (CDeviceHandle* h = Handle())
        h->OpenRealPlay(channel->id, channel->no, channel->subStream, window, PLAY_TYPE_TOUR, 1);
    return 0;
}

int CProjectCommandHandler::Reserved(int, int, int, int)
{
    return 0;
}

int CProjectCommandHandler::CloseIfDifferent(int device, int channel, int window)
{
    const CPlayWndInfo* r = m_context->GetLiveWndInfo(kTourPage, window);
    if (!r || r->nState == 0)
        return 0;
    // Asked for 12:3, an operator's window playing 12:3 stays and one playing 12:4 is closed. A
    // tour window is closed even when it matches, and so is one in a state other than 0 or 1.
    const bool close = r->nState != 1 || r->nPlayType == PLAY_TYPE_TOUR || r->nDevId != device
        || r->nChannel != channel;
    if (close)
        if (CDeviceHandle* h = Handle())
            h->CloseRealPlay(window, PLAY_TYPE_TREE);
    return 0;
}
