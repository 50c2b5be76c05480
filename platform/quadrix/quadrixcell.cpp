/*
 * Builds one window of the grid: a title bar with buttons and marks, a black area holding the
 * drawing widget, a replay bar and a progress slider. What can be moved to another window is kept
 * in one Display record; the setters update that record and the widgets together, and ApplyDisplay
 * runs a foreign record through them. Playing state, button checks, the mouse function and the
 * picture size are kept outside it. Mouse input on the drawing widget arrives through eventFilter,
 * becomes a click, a drag, a direction or a remote mouse message, and leaves as signals. A gesture
 * is held in a few members that EndGesture closes, so a mode change or a reset has to pass through
 * it.
 */
#include "quadrixcell.h"

#include "quadrixbutton.h"
#include "quadrixdrawing.h"
#include "quadrixlanguage.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <functional>

namespace {

// SetProgress clamps to 0..10000, and sig_progressMoved reports in the same units.
constexpr int kProgressRange = 10000;
// Instant replay positions are per mille of the replayed span, both ways (progress and seek).
constexpr int kReplayRange = 1000;

// Width:height of the fixed scales.
QSize Ratio(WndScase scale)
{
    switch (scale) {
    case SCASE_4_3: return QSize(4, 3);
    case SCASE_3_4: return QSize(3, 4);
    case SCASE_5_4: return QSize(5, 4);
    case SCASE_4_5: return QSize(4, 5);
    case SCASE_16_9: return QSize(16, 9);
    case SCASE_9_16: return QSize(9, 16);
    case SCASE_64_9: return QSize(64, 9);
    case SCASE_9_64: return QSize(9, 64);
    // A default QSize is not valid, which PlaceDrawing takes as "fill the whole area". The
    // original scale lands here too, until the picture size is known.
    default: return QSize();
    }
}

QSlider* MakeSlider(QWidget* parent, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, maximum);
    // Without focus a click on the slider does not take the keyboard from the widget that has it.
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}

// A slider whose groove takes a click as "go here" (the handle still drags).
class JumpSlider : public QSlider
{
public:
    // `jumped` is the one report of a groove click. The handle was not pressed, so no
    // sliderReleased follows, and setSliderPosition triggers a SliderMove action, which the replay
    // slider's handler ignores.
    JumpSlider(QWidget* parent, int maximum, std::function<void()> jumped)
        : QSlider(Qt::Horizontal, parent), m_jumped(std::move(jumped))
    {
        setRange(0, maximum);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The style knows where the handle is drawn; a press inside it goes to QSlider, which
        // starts the normal drag.
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (event->button() != Qt::LeftButton || handle.contains(at) || width() <= 0) {
            QSlider::mousePressEvent(event);
            return;
        }
        // The whole width maps onto the range: with 0..1000 and a slider 200 pixels wide, a click
        // at x 50 gives 250.
        setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), at.x(), width()));
        event->accept();
        if (m_jumped)
            m_jumped();
    }

private:
    std::function<void()> m_jumped;
};

} // namespace

CQuadrixCell::CQuadrixCell(int index, _WND_TYPE type, QWidget* parent) : QWidget(parent), m_index(index), m_type(type)
{
    setObjectName(QStringLiteral("quadrixCell%1").arg(index));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    // The margin of one pixel keeps the children off the frame that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    BuildTitleBar();
    layout->addWidget(m_titleBar);

    m_videoArea = new QWidget(this);
    m_videoArea->setObjectName(QStringLiteral("quadrixVideoArea"));
    m_videoArea->setAttribute(Qt::WA_StyledBackground);
    m_videoArea->setStyleSheet(QStringLiteral("background-color: black;"));
    m_videoArea->installEventFilter(this);
    layout->addWidget(m_videoArea, 1);

    const QuadrixDrawing::Seam& seam = QuadrixDrawing::Current();
    // The drawing widget is a child of the video area but sits in no layout, since PlaceDrawing
    // sets its geometry to keep the picture's proportions.
    m_drawing = seam.create(m_videoArea);
    m_drawing->installEventFilter(this);
    // With drops refused here, a drag over the picture passes up to the nearest parent that
    // accepts them, which is this cell.
    m_drawing->setAcceptDrops(false);
    // The picture size decides the "original" scale.
    if (m_drawing->metaObject()->indexOfSignal("sig_VideoResize(int,int)") >= 0)
        connect(m_drawing, SIGNAL(sig_VideoResize(int, int)), this, SLOT(OnVideoResize(int, int)));
    // As a child of the drawing widget the band uses the same coordinates as the mouse positions
    // that eventFilter reads.
    m_band = new QRubberBand(QRubberBand::Rectangle, m_drawing);

    BuildBottomBar();
    layout->addWidget(m_replayBar);
    layout->addWidget(m_progressSlider);
    m_replayBar->hide();
    m_progressSlider->hide();
}

void CQuadrixCell::BuildTitleBar()
{
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("quadrixTitleBar"));
    m_titleBar->setFixedHeight(20);
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(4, 0, 2, 0);
    bar->setSpacing(1);
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("quadrixTitle"));
    m_titleLabel->setMinimumWidth(8);
    // Ignored keeps a long title from widening the window. It also lets ShowTitle set the text
    // during the label's own resize without changing the width again.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_titleLabel, 1);
    m_titleLabel->installEventFilter(this);
    m_tourLabel = new QLabel(m_titleBar);
    m_tourLabel->setObjectName(QStringLiteral("quadrixTour"));
    m_tourLabel->hide();
    bar->addWidget(m_tourLabel);
    m_speedLabel = new QLabel(m_titleBar);
    m_speedLabel->setObjectName(QStringLiteral("quadrixSpeed"));
    m_speedLabel->hide();
    bar->addWidget(m_speedLabel);

    // The order here is the order from left to right. Which buttons go first in a narrow window is
    // decided by the list in FitTitleBar, so a new type has to be added there as well.
    switch (m_type) {
    case WND_TYPE_LIVE:
        AddButton(BTN_RECORD, QStringLiteral("record"), QStringLiteral("Quadrix.Local recording"));
        AddButton(BTN_SNAPSHOT, QStringLiteral("snapshot"), QStringLiteral("Quadrix.Snapshot"));
        AddButton(BTN_AUDIO, QStringLiteral("audio"), QStringLiteral("Quadrix.Audio"));
        AddButton(BTN_INSTANT_PLAYBACK, QStringLiteral("replay"), QStringLiteral("Quadrix.Instant playback"));
        AddButton(BTN_REGION, QStringLiteral("region"), QStringLiteral("Quadrix.Region enlarge"));
        AddButton(BTN_STOP, QStringLiteral("close"), QStringLiteral("Quadrix.Close video"));
        break;
    case WND_TYPE_PLAYBACK:
        AddButton(BTN_RECORD, QStringLiteral("record"), QStringLiteral("Quadrix.Clip recording"));
        AddButton(BTN_SNAPSHOT, QStringLiteral("snapshot"), QStringLiteral("Quadrix.Snapshot"));
        AddButton(BTN_AUDIO, QStringLiteral("audio"), QStringLiteral("Quadrix.Sound"));
        AddButton(BTN_REGION, QStringLiteral("region"), QStringLiteral("Quadrix.Region enlarge"));
        AddButton(BTN_STOP, QStringLiteral("close"), QStringLiteral("Quadrix.Stop"));
        break;
    case WND_TYPE_ALARM:
    case WND_TYPE_EDITOR: AddButton(BTN_CLOSE, QStringLiteral("close"), QStringLiteral("Quadrix.Close")); break;
    }

    if (m_type == WND_TYPE_LIVE || m_type == WND_TYPE_PLAYBACK) {
        // Playback volume runs 0..10, live volume 0..100. A value from the other scale is clamped,
        // not converted.
        m_volumeSlider = MakeSlider(m_titleBar, m_type == WND_TYPE_PLAYBACK ? 10 : 100);
        m_volumeSlider->setObjectName(QStringLiteral("quadrixVolume"));
        m_volumeSlider->setFixedWidth(48);
        m_volumeSlider->setToolTip(CQuadrixLanguage::Translate(QStringLiteral("Quadrix.Volume")));
        // Inserting before the last entry puts the slider to the left of the close button.
        bar->insertWidget(bar->count() - 1, m_volumeSlider);
        // This runs for the operator's moves and for SetVolume alike; m_settingVolume tells them
        // apart, so that a value set by the program is stored without being reported back as a
        // change.
        connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
            m_display.volume = value;
            if (!m_settingVolume)
                emit sig_voice(m_index, value);
        });
    }
}

// Buttons entered in m_buttons are the ones that enabling, checking, resetting and fitting work
// on.
void CQuadrixCell::AddButton(Btn_type_EX type, const QString& picture, const QString& key)
{
    auto* button = new CQuadrixButton(type, picture, key, m_titleBar);
    button->setFixedSize(18, 18);
    // A red dot reads as "recording": it is red only while one runs.
    if (type == BTN_RECORD)
        button->ColourOnlyWhenChecked();
    m_titleBar->layout()->addWidget(button);
    m_buttons.insert(type, button);
    // sig_pressed goes out first, as for a press on the picture, so a directly connected listener
    // that selects the window has done so before it hears of the button.
    connect(button, &QToolButton::clicked, this, [this, type] {
        emit sig_pressed(m_index);
        emit sig_buttonClicked(m_index, type);
    });
}

void CQuadrixCell::BuildBottomBar()
{
    m_replayBar = new QWidget(this);
    m_replayBar->setObjectName(QStringLiteral("quadrixReplayBar"));
    auto* bar = new QHBoxLayout(m_replayBar);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    // The two replay buttons stay out of m_buttons: ApplyButtonEnabled does not touch them, and
    // they remain usable while the title bar's buttons are disabled.
    m_replayPause = new CQuadrixButton(BTN_PAUSE, QStringLiteral("pause"), QStringLiteral("Quadrix.Pause"),
                                       m_replayBar);
    m_replayPause->setFixedSize(18, 18);
    m_replaySlider = new JumpSlider(m_replayBar, kReplayRange,
                                    [this] { emit sig_replaySeek(m_index, m_replaySlider->sliderPosition()); });
    m_replaySlider->setObjectName(QStringLiteral("quadrixReplaySlider"));
    m_replayClose = new CQuadrixButton(BTN_STOP, QStringLiteral("close"),
                                       QStringLiteral("Quadrix.Leave instant playback"), m_replayBar);
    m_replayClose->setFixedSize(18, 18);
    bar->addWidget(m_replayPause);
    bar->addWidget(m_replaySlider, 1);
    bar->addWidget(m_replayClose);
    // The pause button shows "paused" as its check; the click asks for the other state.
    connect(m_replayPause, &QToolButton::clicked, this, [this] {
        // A click does not change the check by itself (nextCheckState is empty), so isChecked
        // still gives the state before the click and the new one has to be set here.
        const bool pause = !m_replayPause->isChecked();
        m_replayPause->setChecked(pause);
        emit sig_replayPause(m_index, pause);
    });
    connect(m_replayClose, &QToolButton::clicked, this, [this] { emit sig_replayClose(m_index); });
    // sliderPosition is read rather than value, because Qt emits actionTriggered when the position
    // has moved but the value has not followed yet.
    auto seekDone = [this] { emit sig_replaySeek(m_index, m_replaySlider->sliderPosition()); };
    connect(m_replaySlider, &QSlider::sliderReleased, this, seekDone);
    // Page and single steps are reported at once. Moves of a held handle are skipped, so a drag
    // gives one seek on release and not one per pixel. setValue triggers no action, so progress
    // shown by SetReplayPos does not come back as a seek.
    connect(m_replaySlider, &QSlider::actionTriggered, this, [this, seekDone](int action) {
        if (action != QAbstractSlider::SliderMove && !m_replaySlider->isSliderDown())
            seekDone();
    });

    m_progressSlider = MakeSlider(this, kProgressRange);
    m_progressSlider->setObjectName(QStringLiteral("quadrixProgress"));
    auto moved = [this] { emit sig_progressMoved(m_index, m_progressSlider->sliderPosition()); };
    // The same scheme as the replay slider, without the jump: one report when the handle is
    // released, one for each step.
    connect(m_progressSlider, &QSlider::sliderReleased, this, moved);
    connect(m_progressSlider, &QSlider::actionTriggered, this, [this, moved](int action) {
        if (action != QAbstractSlider::SliderMove && !m_progressSlider->isSliderDown())
            moved();
    });
}

void CQuadrixCell::SetActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void CQuadrixCell::ShowTitle()
{
    // A narrow window keeps both ends of its title ("DVR-Main:...CH1"), not just its start.
    const int room = m_titleLabel->contentsRect().width();
    // Only the label gets the shortened text. The full title stays in m_display, so a window that
    // grows again shows more of it; eventFilter calls this on each resize of the label.
    m_titleLabel->setText(room > 0 ? m_titleLabel->fontMetrics().elidedText(m_display.title, Qt::ElideMiddle, room)
                                   : m_display.title);
    m_titleLabel->setToolTip(m_display.title);
    m_titleLabel->setStyleSheet(m_display.alarmTitle ? QStringLiteral("color: #ff4a3d;") : QString());
}

void CQuadrixCell::SetTitle(const QString& title, bool alarm)
{
    const bool wasEmpty = IsEmpty();
    m_display.title = title;
    // An empty title cannot be an alarm title, so clearing the title clears the red as well.
    m_display.alarmTitle = alarm && !title.isEmpty();
    ShowTitle();
    // The controls depend on whether the window is empty, not on the length of the title, for
    // which FitTitleBar reserves a fixed room. A change from one title to another needs no new
    // fit.
    if (wasEmpty != IsEmpty())
        FitTitleBar();
}

void CQuadrixCell::SetMessage(const QString& text)
{
    m_display.message = text;
    QuadrixDrawing::Current().setMessage(m_drawing, text);
}

void CQuadrixCell::SetTour(int count)
{
    // Zero or less removes the mark. The fit below has to run on every change, as the mark's width
    // and whether the window counts as empty can both differ.
    m_display.tour = qMax(0, count);
    m_tourLabel->setText(CQuadrixLanguage::Translate(QStringLiteral("Quadrix.Tour"))
                         + QStringLiteral(" %1").arg(m_display.tour));
    m_tourLabel->setVisible(m_display.tour > 0);
    FitTitleBar();
}

// The setting is passed straight on and not stored, so ApplyDisplay does not carry it to another
// window.
void CQuadrixCell::EnableRefresh(bool enable)
{
    QuadrixDrawing::Current().enableRefresh(m_drawing, enable);
}

// Null for a type this window was not given, such as the record button of an alarm window; callers
// have to check.
CQuadrixButton* CQuadrixCell::Button(Btn_type_EX type) const
{
    return m_buttons.value(type, nullptr);
}

void CQuadrixCell::SetButtonState(Btn_type_EX type, int state)
{
    // A negative state disables the button and leaves its check alone. Other states enable it: 1
    // checks it, any other value unchecks it.
    if (state < 0) {
        m_display.disabled.insert(type, true);
    } else {
        m_display.disabled.remove(type);
        SetButtonCheck(type, state == 1);
    }
    ApplyButtonEnabled();
}

void CQuadrixCell::SetButtonCheck(Btn_type_EX type, bool checked)
{
    // Grid-level buttons (pause of a playback window) keep their check here too.
    m_checks.insert(type, checked);
    if (CQuadrixButton* button = Button(type))
        button->setChecked(checked);
}

// Answered from m_checks and not from the button, so it works for types without a button here; a
// type not set since the last reset reads as unchecked.
bool CQuadrixCell::ButtonCheck(Btn_type_EX type) const
{
    return m_checks.value(type, false);
}

void CQuadrixCell::SetButtonsEnabled(bool playing, bool second)
{
    m_playing = playing;
    m_second = second;
    ApplyButtonEnabled();
}

// Combines the page's block on single buttons with the playing state, so each can change without
// losing the other. In a playback window that is playing with m_second false, the audio button is
// off and the others are on unless they were disabled one by one.
void CQuadrixCell::ApplyButtonEnabled()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        bool enabled = !m_display.disabled.value(it.key(), false);
        // Alarm and editor windows keep their close button whatever plays.
        if (m_type == WND_TYPE_LIVE || m_type == WND_TYPE_PLAYBACK) {
            enabled = enabled && m_playing;
            if (m_type == WND_TYPE_PLAYBACK && it.key() == BTN_AUDIO)
                enabled = enabled && m_second;
        }
        it.value()->setEnabled(enabled);
    }
}

void CQuadrixCell::SetScale(WndScase scale)
{
    m_display.scale = scale;
    PlaceDrawing();
}

void CQuadrixCell::OnVideoResize(int width, int height)
{
    // The size is kept under every scale, so a later switch to the original scale can use it at
    // once.
    m_pictureSize = QSize(width, height);
    if (m_display.scale == SCASE_ORIGINAL)
        PlaceDrawing();
}

// Fits the largest rectangle of the wanted proportions into the video area and centres it. A 16:9
// scale in an area of 400x400 gives 400x225, with black bars above and below. The original scale
// takes the proportions of the picture, not its pixel size, so a small picture is still enlarged.
// Without a valid ratio the drawing widget fills the area.
void CQuadrixCell::PlaceDrawing()
{
    const QRect area = m_videoArea->rect();
    QSize ratio = Ratio(m_display.scale);
    if (m_display.scale == SCASE_ORIGINAL && m_pictureSize.width() > 0 && m_pictureSize.height() > 0)
        ratio = m_pictureSize;
    QRect target = area;
    if (ratio.isValid() && !ratio.isEmpty() && !area.isEmpty()) {
        const QSize fitted = ratio.scaled(area.size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(0, 0), fitted);
        target.moveCenter(area.center());
    }
    m_drawing->setGeometry(target);
}

QSize CQuadrixCell::DrawingSize() const
{
    return m_drawing->size();
}

void CQuadrixCell::SetVolume(int value)
{
    // Alarm and editor windows have no slider; the value is just remembered, unclamped.
    if (!m_volumeSlider) {
        m_display.volume = value;
        return;
    }
    m_settingVolume = true;
    m_volumeSlider->setValue(value);
    m_settingVolume = false;
    // Read back because the slider clamps: 50 given to a playback window is stored as 10. When the
    // slider already had the value, no valueChanged comes and this line alone updates the record.
    m_display.volume = m_volumeSlider->value();
}

void CQuadrixCell::SetSpeed(int speed)
{
    // Speed is in units of 1024 for normal speed. Zero or less becomes 1024, which also keeps
    // SpeedText from dividing by zero.
    m_display.speed = speed > 0 ? speed : 1024;
    m_display.speedShown = true;
    ShowSpeed();
}

QString CQuadrixCell::SpeedText() const
{
    if (!m_display.speedShown)
        return QString();
    const int speed = m_display.speed;
    // Whole-number division: 4096 reads "4X", 1536 reads "1X" and 512 reads "1/2X".
    if (speed >= 1024)
        return QStringLiteral("%1X").arg(speed / 1024);
    return QStringLiteral("1/%1X").arg(1024 / speed);
}

void CQuadrixCell::ShowSpeed()
{
    m_speedLabel->setText(SpeedText());
    m_speedLabel->setVisible(m_display.speedShown);
    FitTitleBar();
}

void CQuadrixCell::SetProgress(int value)
{
    m_display.progress = qBound(0, value, kProgressRange);
    // A held handle is not pulled away from the operator. The record still takes the new value.
    if (!m_progressSlider->isSliderDown())
        m_progressSlider->setValue(m_display.progress);
}

void CQuadrixCell::SetProgressShown(bool shown)
{
    m_progressShown = shown;
    m_progressSlider->setVisible(shown);
}

void CQuadrixCell::OpenReplay()
{
    m_display.replayOpen = true;
    // Each opening starts as playing, whatever the pause button showed when the replay was last
    // closed.
    m_replayPause->setChecked(false);
    m_replayBar->show();
}

void CQuadrixCell::CloseReplay()
{
    // The position goes back to zero here, so the next opening does not start from the old place.
    m_display.replayOpen = false;
    m_display.replayPos = 0;
    m_display.replayLength = 0;
    m_replaySlider->setValue(0);
    m_replayBar->hide();
}

void CQuadrixCell::SetReplayPos(int pos, long time)
{
    // replayLength holds the picture's time in seconds since 1970, not a duration; ApplyDisplay
    // hands it back as `time`.
    m_display.replayLength = time;
    m_display.replayPos = pos;
    // Shown in local time. Zero or less leaves the previous tool tip in place.
    if (time > 0)
        m_replaySlider->setToolTip(QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (m_replaySlider->isSliderDown())
        return;
    // Only the slider is clamped to 0..1000; the record keeps `pos` as it was given.
    m_replaySlider->setValue(qBound(0, pos, kReplayRange));
}

void CQuadrixCell::SetFunction(int mode)
{
    // Setting the mode again must not break off a drag or a direction being held.
    if (mode == m_function)
        return;
    // Before the mode changes, so a running direction gets its stop command.
    EndGesture();
    m_function = mode;
}

void CQuadrixCell::SetMouseMsg(bool on)
{
    // In remote mouse mode the release branch returns before it reaches EndGesture, so a direction
    // still held at the switch would get no stop command without this call.
    EndGesture();
    m_mouseMsg = on;
    // With tracking on, moves arrive without a button held, which the remote pointer needs.
    m_drawing->setMouseTracking(on);
}

// Returns the window to an empty one, but keeps scale, volume, mouse function and remote mouse
// mode. Title and tour are cleared before SetTour is called, so its FitTitleBar already finds the
// window empty and hides the controls.
void CQuadrixCell::Reset()
{
    EndGesture();
    m_display.title.clear();
    m_display.alarmTitle = false;
    m_display.tour = 0;
    m_display.progress = 0;
    m_display.speed = 1024;
    m_display.speedShown = false;
    m_display.disabled.clear();
    ShowTitle();
    SetTour(0);
    ShowSpeed();
    m_progressSlider->setValue(0);
    m_checks.clear();
    for (CQuadrixButton* button : std::as_const(m_buttons))
        button->setChecked(false);
    m_playing = true;
    m_second = true;
    ApplyButtonEnabled();
    CloseReplay();
    m_display.message.clear();
    QuadrixDrawing::Current().reset(m_drawing);
}

// Overwrites this window's record, so a swap needs a copy of it made beforehand. Playing state and
// button checks stay those of this window, and the disabled buttons taken over are combined with
// them at the end.
void CQuadrixCell::ApplyDisplay(const Display& display)
{
    m_display.disabled = display.disabled;
    SetTitle(display.title, display.alarmTitle);
    SetMessage(display.message);
    SetTour(display.tour);
    SetScale(display.scale);
    SetVolume(display.volume);
    // Set directly, because SetSpeed would turn the speed mark on even where the source window did
    // not show one.
    m_display.speed = display.speed;
    m_display.speedShown = display.speedShown;
    ShowSpeed();
    SetProgress(display.progress);
    if (display.replayOpen) {
        OpenReplay();
        SetReplayPos(display.replayPos, display.replayLength);
    } else {
        CloseReplay();
    }
    ApplyButtonEnabled();
}

void CQuadrixCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fit is measured against the cell's own width, so every resize needs it.
    FitTitleBar();
    PlaceDrawing();
}

bool CQuadrixCell::IsEmpty() const
{
    // A message or an open replay does not count as content; a tour mark without a title does.
    return m_display.title.isEmpty() && m_display.tour == 0;
}

void CQuadrixCell::FitTitleBar()
{
    // In the order they go when room runs short.
    QList<QWidget*> order;
    if (m_volumeSlider)
        order << m_volumeSlider;
    for (Btn_type_EX type :
         {BTN_REGION, BTN_INSTANT_PLAYBACK, BTN_AUDIO, BTN_SNAPSHOT, BTN_RECORD, BTN_STOP, BTN_CLOSE}) {
        if (CQuadrixButton* button = Button(type))
            order << button;
    }
    // A window with nothing in it (no channel, no file, no linked or touring channel: no title and
    // no tour mark) offers no controls: a record dot over an empty window reads as "recording",
    // a close mark as something to close.
    if (IsEmpty()) {
        for (QWidget* control : std::as_const(order))
            control->setVisible(false);
        return;
    }
    auto* bar = static_cast<QHBoxLayout*>(m_titleBar->layout());
    const QMargins margins = bar->contentsMargins();
    // The title keeps room for both ends of a channel title before the buttons take the rest.
    constexpr int kTitleRoom = 72;
    // A live window 160 wide without marks has 160 - 4 - 2 - 72 = 82 pixels. Each button takes 18
    // plus 1 of spacing, so close, record, snapshot and audio fit and leave 6; instant playback,
    // region and the volume slider are hidden.
    int room = width() - margins.left() - margins.right() - kTitleRoom;
    for (QLabel* label : {m_tourLabel, m_speedLabel}) {
        // isHidden tells the label's own state. isVisible would also be false while the whole
        // window is off screen, and the label's width would then be left out.
        if (!label->isHidden())
            room -= label->sizeHint().width() + bar->spacing();
    }
    // The most needed controls are placed first, from the end of the list.
    for (int i = int(order.size()) - 1; i >= 0; --i) {
        QWidget* control = order.at(i);
        // The controls have fixed sizes, which show up as their maximum width.
        const int need = control->maximumWidth() < QWIDGETSIZE_MAX ? control->maximumWidth()
                                                                   : control->sizeHint().width();
        const bool fits = need + bar->spacing() <= room;
        control->setVisible(fits);
        if (fits)
            room -= need + bar->spacing();
    }
}

void CQuadrixCell::paintEvent(QPaintEvent*)
{
    // The skin's colours reach the cell through its palette (the style sheet sets it).
    QPainter p(this);
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // Three parts background and one part text colour, so the frame stays faint on either skin: 40
    // and 240 give 90.
    const QColor edge((window.red() * 3 + text.red()) / 4, (window.green() * 3 + text.green()) / 4,
                      (window.blue() * 3 + text.blue()) / 4);
    p.fillRect(rect(), window);
    p.setPen(m_active ? QColor(0x3d, 0x9b, 0xff) : edge);
    // drawRect covers one pixel more to the right and below than the rectangle's size, so it is
    // shrunk to stay inside the cell.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Turns a position in the drawing widget into one of eight direction commands, or 0 near the
// centre, which the caller takes as "no command".
int CQuadrixCell::Sector(const QPoint& pos) const
{
    const QPointF centre = QRectF(m_drawing->rect()).center();
    const double dx = pos.x() - centre.x();
    // Screen y grows downwards; turning it round makes the angle run counter-clockwise from the
    // right, as the table below does.
    const double dy = centre.y() - pos.y();
    // The middle sixth of the window gives no direction.
    const double dead = qMin(m_drawing->width(), m_drawing->height()) / 6.0;
    if (dx * dx + dy * dy < dead * dead)
        return 0;
    double angle = qRadiansToDegrees(qAtan2(dy, dx));
    if (angle < 0)
        angle += 360;
    static const int kCommands[8] = {PTZ_RIGHT, PTZ_UP_RIGHT,  PTZ_UP,   PTZ_UP_LEFT,
                                     PTZ_LEFT,  PTZ_DOWN_LEFT, PTZ_DOWN, PTZ_DOWN_RIGHT};
    // Adding half a sector centres each one on its direction. Straight up is 90 degrees: 112.5 /
    // 45 gives 2, PTZ_UP. At 350 degrees the result is 8, which the modulo brings back to 0,
    // PTZ_RIGHT.
    return kCommands[int((angle + 22.5) / 45.0) % 8];
}

// Closes whatever the left button began. A running direction gets its stop (last argument 1; 0 is
// the start). With m_pressing cleared, the moves and the release that may still follow are ignored
// until the next press.
void CQuadrixCell::EndGesture()
{
    if (m_ptzCommand)
        emit sig_ptz(m_index, m_ptzCommand, 1);
    m_ptzCommand = 0;
    m_pressing = false;
    m_dragging = false;
    m_band->hide();
    m_drawing->unsetCursor();
}

// Returning true keeps an event from the watched widget. The label and the video area are just
// watched for their size, so their events go through; the drawing widget's presses, releases,
// double clicks and wheel turns stop here.
bool CQuadrixCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleLabel) {
        if (event->type() == QEvent::Resize)
            ShowTitle();
        return false;
    }
    if (watched == m_videoArea) {
        if (event->type() == QEvent::Resize)
            PlaceDrawing();
        return false;
    }
    if (watched != m_drawing)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        emit sig_pressed(m_index);
        // Checked before the remote mouse mode, so the right button is not sent out as a mouse
        // message.
        if (e->button() == Qt::RightButton) {
            emit sig_rightClicked(m_index);
            return true;
        }
        if (m_mouseMsg) {
            emit sig_mouseMsg(e->button() == Qt::MiddleButton ? MOUSE_MIDDLE : MOUSE_LEFT, 1, pos);
            return true;
        }
        if (e->button() != Qt::LeftButton)
            return true;
        // If the release of an earlier press did not arrive, its gesture is closed before a new
        // one starts.
        EndGesture();
        m_pressing = true;
        m_pressPos = pos;
        if (m_function == FUNCTION_MOUSE_PTZ) {
            m_ptzCommand = Sector(pos);
            if (m_ptzCommand)
                emit sig_ptz(m_index, m_ptzCommand, 0);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        if (m_mouseMsg) {
            emit sig_mouseMsg(MOUSE_MOVE, 0, pos);
            return true;
        }
        if (!m_pressing)
            return false;
        // Small movements still count as a click. With a drag distance of 10, a move by 6 and 5
        // adds up to 11 and starts the drag. It then stays a drag, even when the pointer returns
        // to where it began.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // A drag turns a direction press into a rectangle.
            if (m_ptzCommand) {
                emit sig_ptz(m_index, m_ptzCommand, 1);
                m_ptzCommand = 0;
            }
            if (m_function != FUNCTION_MOUSE_PTZ && m_function != FUNCTION_REGION)
                m_drawing->setCursor(Qt::ClosedHandCursor);
        }
        if (m_dragging && (m_function == FUNCTION_MOUSE_PTZ || m_function == FUNCTION_REGION)) {
            // normalized gives the band a positive size when the drag goes up or to the left. The
            // signals on release carry the two points as they were dragged, in either order.
            m_band->setGeometry(QRect(m_pressPos, pos).normalized());
            m_band->show();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        if (e->button() == Qt::RightButton)
            return true;
        if (m_mouseMsg) {
            emit sig_mouseMsg(e->button() == Qt::MiddleButton ? MOUSE_MIDDLE : MOUSE_LEFT, 0, pos);
            return true;
        }
        // The release after a double click finds no open gesture and ends here, since the second
        // press came as MouseButtonDblClick.
        if (e->button() != Qt::LeftButton || !m_pressing)
            return true;
        // Copied because EndGesture clears the drag, and a listener to its stop command could
        // change the mode. The gesture is closed before the result goes out, so listeners may
        // switch modes freely.
        const bool dragged = m_dragging;
        const QPoint start = m_pressPos;
        const int mode = m_function;
        EndGesture();
        if (dragged) {
            if (mode == FUNCTION_MOUSE_PTZ)
                emit sig_rectangle(m_index, start, pos);
            else if (mode == FUNCTION_REGION)
                emit sig_region(m_index, start, pos);
            else
                emit sig_windowDropped(m_index, m_drawing->mapToGlobal(pos));
        }
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return true;
        if (m_mouseMsg)
            emit sig_mouseMsg(MOUSE_DOUBLE_CLICK, 1, e->position().toPoint());
        // Sent in remote mouse mode as well, after the mouse message.
        emit sig_doubleClicked(m_index);
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const int delta = e->angleDelta().y();
        // A purely horizontal turn has no vertical part; it is consumed without effect.
        if (delta == 0)
            return true;
        if (m_mouseMsg) {
            emit sig_mouseMsg(MOUSE_WHEEL, delta > 0 ? 1 : 0, e->position().toPoint());
        } else if (m_function == FUNCTION_MOUSE_PTZ) {
            const int command = delta > 0 ? PTZ_ZOOM_IN : PTZ_ZOOM_OUT;
            // A wheel has no release, so each event sends the start and the stop of the zoom
            // together.
            emit sig_ptz(m_index, command, 0);
            emit sig_ptz(m_index, command, 1);
        }
        return true;
    }
    default: return false;
    }
}

// Finds the tree item behind a drag, or null when the drag is not for this window. If a lookup is
// set and the payload has its format, the lookup's answer is final, even a null one. Otherwise the
// source must be a tree widget in this application, whose current item is taken; a drag from
// another program has no source and is refused.
QTreeWidgetItem* CQuadrixCell::DroppedItem(const QDropEvent* event)
{
    const QMimeData* payload = event->mimeData();
    const QuadrixDrawing::DropLookup& lookup = QuadrixDrawing::CurrentDropLookup();
    if (lookup && payload && payload->hasFormat(QLatin1String(QuadrixDrawing::kTreeItemFormat)))
        return lookup(payload);
    if (auto* tree = qobject_cast<QTreeWidget*>(event->source()))
        return tree->currentItem();
    return nullptr;
}

void CQuadrixCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedItem(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again as the pointer moves, so the same test as on entry has to answer here too.
void CQuadrixCell::dragMoveEvent(QDragMoveEvent* event)
{
    if (DroppedItem(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQuadrixCell::dropEvent(QDropEvent* event)
{
    // Looked up again at the drop, since nothing is kept from the enter and move events.
    QTreeWidgetItem* item = DroppedItem(event);
    if (!item) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit sig_treeItemDropped(item, m_index);
}
