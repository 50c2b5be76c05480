/*
 * Decides which decoded pictures reach a window's renderer, and which part of them is shown. Start
 * creates the renderer, retrying if the window is not ready, and Resize must set the picture size
 * before InputFrame or InputPicture accept anything. While paused, a timer redraws the kept
 * picture. Hold sets the play state aside and EndHold brings it back. Renderer, state, size and
 * zoom are guarded by m_mutex, and methods ending in Locked expect the caller to hold it.
 */
#include "media/wndinfo.h"

#include "media/qtvideorender.h"
#include "media/videowidget.h"

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <new>

namespace {
constexpr int kMaxPictureDimension = 8192;
std::atomic<int> g_retryIntervalMs{5000};
std::atomic<int> g_retryAttempts{12};
} // namespace

// The last reference may be dropped on any thread, but a QObject with timers must be destroyed on
// its own. From elsewhere, deleteLater leaves the deletion to that thread's event loop.
WndInfoPtr MakeWndInfo(WndRefPtr ref)
{
    return WndInfoPtr(new CWndInfo(std::move(ref)), [](CWndInfo* info) {
        if (QThread::currentThread() == info->thread())
            delete info;
        else
            info->deleteLater();
    });
}

void CWndInfo::SetRendererRetry(int intervalMs, int attempts)
{
    g_retryIntervalMs = intervalMs;
    g_retryAttempts = attempts;
}

CWndInfo::CWndInfo(WndRefPtr ref) : m_ref(std::move(ref))
{
    // Timers can be started and killed only on the object's own thread. Emitted from another
    // thread, these signals are queued to it, so SetPaused, Stop, Hold and EndHold need not run
    // there.
    connect(this, &CWndInfo::sig_StartTimer, this, &CWndInfo::Slot_StartTimer);
    connect(this, &CWndInfo::sig_StopTimer, this, &CWndInfo::Slot_StopTimer);
}

CWndInfo::~CWndInfo()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_render.reset();
}

void CWndInfo::Start()
{
    if (!HasRenderer()) {
        m_attempts = 0;
        TryCreateRenderer();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set even if no renderer exists yet; InputLocked refuses pictures until a retry succeeds.
        // This also ends a hold, so a later EndHold changes nothing.
        m_state = Playing;
    }
    // A playing window needs no redraw of its kept picture.
    Slot_StopTimer();
}

void CWndInfo::TryCreateRenderer()
{
    if (HasRenderer())
        return;
    auto render = std::make_unique<CQtVideoRender>();
    int width, height;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        width = m_width;
        height = m_height;
    }
    // Runs without the lock, and the renderer is stored only after success, so a non-null m_render
    // has been initialised.
    const int result = render->Init(0, CVideoWidget::FromWindowId(m_ref->WindowId()), width, height, true);
    if (result == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_render = std::move(render);
        return;
    }
    // With 12 attempts 5000 ms apart, the twelfth failure is the last, about 55 s after the first.
    // The timer is bound to this object, so a retry dies with it.
    if (++m_attempts < g_retryAttempts.load()) {
        qWarning().noquote() << "video window" << m_ref->WindowId() << "cannot be drawn into yet; trying again";
        QTimer::singleShot(g_retryIntervalMs.load(), this, &CWndInfo::TryCreateRenderer);
    } else {
        qWarning().noquote() << "video window" << m_ref->WindowId() << "cannot be drawn into; pictures are dropped";
    }
}

int CWndInfo::Resize(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The kept picture has the old size, so redraws wait for a new one.
    m_hasPicture = false;
    if (width <= 0 || height <= 0 || width > kMaxPictureDimension || height > kMaxPictureDimension) {
        m_width = m_height = 0;
        return -1;
    }
    m_width = width;
    m_height = height;
    return 0;
}

template <typename DrawFn>
bool CWndInfo::InputLocked(int width, int height, DrawFn draw)
{
    if (!m_render || (m_state != Playing && m_state != Paused))
        return false;
    // A picture of another size than the stored one (a paused window does not resize) is skipped.
    if (width != m_width || height != m_height || m_width == 0 || m_height == 0)
        return false;
    // An empty source becomes null, which tells the renderer to show the whole picture.
    const QRect source = SourceLocked();
    if (draw(source.isEmpty() ? nullptr : &source) != 0)
        return false;
    m_hasPicture = true;
    m_drawCount.fetch_add(1);
    return true;
}

bool CWndInfo::InputFrame(const uint8_t* data, int length, int width, int height)
{
    if (!data)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A short picture would be read past its end: skip it.
    if (length < qint64(width) * height * 3 / 2)
        return false;
    return InputLocked(width, height, [&](const QRect* source) {
        // For 352 x 288, U starts at 101376 and V at 126720, in 152064 bytes overall. InputLocked
        // has matched the size with the stored one by now, so at most 8192 x 8192 x 5 is computed,
        // which fits an int.
        return m_render->DrawFrame(data, data + width * height, data + width * height * 5 / 4, width, height, source);
    });
}

bool CWndInfo::InputPicture(const VideoPicturePtr& picture)
{
    if (!picture)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return InputLocked(picture->Width(), picture->Height(),
                       [&](const QRect* source) { return m_render->DrawPicture(picture, source); });
}

bool CWndInfo::Draw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return RedrawLocked();
}

QRect CWndInfo::SourceLocked() const
{
    if (m_zoomRight == 0 || m_zoomBottom == 0)
        return QRect();
    // The stored right and bottom are exclusive, but QRect corners are inclusive: 88 to 264
    // becomes columns 88 to 263, 176 wide.
    return QRect(QPoint(m_zoomLeft, m_zoomTop), QPoint(m_zoomRight - 1, m_zoomBottom - 1));
}

bool CWndInfo::RedrawLocked()
{
    if (!m_render || !m_hasPicture || (m_state != Playing && m_state != Paused))
        return false;
    m_render->Redraw(SourceLocked());
    m_drawCount.fetch_add(1);
    return true;
}

void CWndInfo::SetDrawRegion(bool draw, QPoint p1, QPoint p2)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_render)
        m_render->SetDrawRegion(draw, p1, p2);
}

void CWndInfo::SetDrawCallback(VideoDrawCallback callback, long user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_render)
        m_render->SetDrawCallback(callback, user);
}

void CWndInfo::SetZoomRegion(int x1, int y1, int x2, int y2)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_render)
        return;
    int dw = 0, dh = 0;
    m_render->GetDisplaySize(&dw, &dh);
    if (dw <= 0 || dh <= 0)
        return;
    // Works as a toggle: with a zoom set, the call returns to the whole picture and ignores the
    // coordinates.
    if (m_zoomRight != 0 && m_zoomBottom != 0) {
        m_zoomLeft = m_zoomTop = m_zoomRight = m_zoomBottom = 0;
    } else {
        // Scales window to picture coordinates: in a 704 wide window showing a 352 wide picture,
        // 176 to 528 becomes 88 to 264. The 64-bit product cannot overflow.
        m_zoomLeft = int(qint64(x1) * m_width / dw);
        m_zoomRight = int(qint64(x2) * m_width / dw);
        m_zoomTop = int(qint64(y1) * m_height / dh);
        m_zoomBottom = int(qint64(y2) * m_height / dh);
    }
    RedrawLocked();
}

void CWndInfo::ClearZoomRegion()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zoomLeft = m_zoomTop = m_zoomRight = m_zoomBottom = 0;
    RedrawLocked();
}

void CWndInfo::SetPaused(bool pause)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // During a hold only the remembered state changes; EndHold then applies it.
    if (m_state == Held) {
        if (pause && m_heldState == Playing)
            m_heldState = Paused;
        else if (!pause && m_heldState == Paused)
            m_heldState = Playing;
        return;
    }
    if (pause && m_state == Playing) {
        m_state = Paused;
        // Unlocked before emitting, because a directly connected slot may call back into this
        // object and the mutex is not recursive.
        lock.unlock();
        emit sig_StartTimer();
    } else if (!pause && m_state == Paused) {
        m_state = Playing;
        lock.unlock();
        emit sig_StopTimer();
    }
}

void CWndInfo::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = Stopped;
    }
    emit sig_StopTimer();
}

void CWndInfo::Hold()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second Hold must not store Held as the state to return to, or EndHold could never
        // leave it.
        if (m_state == Held)
            return;
        m_heldState = m_state;
        m_state = Held;
    }
    emit sig_StopTimer();
}

void CWndInfo::EndHold()
{
    int state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stop or Start may have ended the hold already; their state stands.
        if (m_state != Held)
            return;
        m_state = state = m_heldState;
    }
    if (state == Paused)
        emit sig_StartTimer();
}

int CWndInfo::GetState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

QSize CWndInfo::PictureSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QSize(m_width, m_height);
}

QRect CWndInfo::ZoomRegion() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QRect(QPoint(m_zoomLeft, m_zoomTop), QPoint(m_zoomRight, m_zoomBottom));
}

bool CWndInfo::HasRenderer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_render != nullptr;
}

void CWndInfo::Slot_StartTimer()
{
    // A repeated start keeps the running timer, so there is one redraw a second.
    if (m_timerId.load() == 0)
        m_timerId = startTimer(1000);
}

void CWndInfo::Slot_StopTimer()
{
    // The exchange takes the id and clears it in one step, so a timer is killed once however often
    // this is called.
    const int id = m_timerId.exchange(0);
    if (id != 0)
        killTimer(id);
}

void CWndInfo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId.load())
        Draw();
}
