/*
 * Shows processor and memory load in a small window and raises warnings from the same samples. A
 * one-second timer drives TimerUpdate, which reads the sampler, colours the bars, advances the two
 * alarm counters, emits the signals and retries an opening that was held back. While the window is
 * visible, an application-wide event filter watches for presses and new windows, and showEvent and
 * hideEvent switch it on and off. OpenUnasked and WindowShown share the pending flag and position,
 * through which a displaced meter finds its way back.
 */
#include "widgets/cpuandram.h"

#include "widgets/skinstyle.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString BarStyle(const char* colour)
{
    return QStringLiteral("QProgressBar {background-color:transparent;border-radius: 1px;}"
                          "QProgressBar::chunk {background-color: %1;}")
        .arg(QLatin1String(colour));
}

void SetBarStyle(QProgressBar* bar, const QString& style)
{
    // Setting a style sheet makes Qt style the widget again, so an unchanged colour is skipped at
    // each sample.
    if (bar->styleSheet() != style)
        bar->setStyleSheet(style);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFocusPolicy(Qt::NoFocus);
    label->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    return label;
}

QProgressBar* MakeBar(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setMinimumSize(0, 0);
    bar->setMaximumSize(10, 30);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setValue(24);
    bar->setTextVisible(false);
    bar->setOrientation(Qt::Vertical);
    bar->setInvertedAppearance(false);
    return bar;
}

// While the meter is shown, a press anywhere in the program closes it like a pop-up, also where
// no window manager moves the focus away from it; a menu or dialog opening where it stands closes
// it too (a tool-tip window would stay above what the operator just opened).
class CloseOnPress : public QObject
{
public:
    explicit CloseOnPress(CPUandRAM* meter) : QObject(meter), m_meter(meter) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            // hide() leads to hideEvent, which removes the filter again; removing one that is not
            // installed does nothing.
            qApp->removeEventFilter(this);
            m_meter->hide();
        } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // Child widgets also send Show events, so only top-level windows other than the meter
            // count.
            if (w->isWindow() && w != m_meter)
                m_meter->WindowShown(w);
        }
        // The base class returns false, so the press or show event still reaches its target.
        return QObject::eventFilter(watched, event);
    }

private:
    CPUandRAM* m_meter;
};

bool MenuOrDialog(const QWidget* w)
{
    // The window type also catches pop-ups that are neither QMenu nor QDialog, such as a combo
    // box's drop-down.
    return qobject_cast<const QMenu*>(w) || qobject_cast<const QDialog*>(w) || w->windowType() == Qt::Popup;
}
} // namespace

CPUandRAM::CPUandRAM(QWidget* parent, Qt::WindowFlags flags)
    : CPUandRAM(parent, flags, std::make_unique<CProcSampler>())
{
}

// Takes ownership of the sampler, which must not be null because it is read at once. BuildForm has
// to come before the first TimerUpdate, which writes to the bars and labels.
CPUandRAM::CPUandRAM(QWidget* parent, Qt::WindowFlags flags, std::unique_ptr<ISystemSampler> sampler)
    : QWidget(parent, flags), m_sampler(std::move(sampler))
{
    auto* repaint = new QTimer(this);
    connect(repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaint->start(1000);

    // The first reading is the base for the first load figure; if it fails, counting starts from a
    // default CpuTimes.
    if (!m_sampler->ReadCpuTimes(m_previous))
        m_previous = CpuTimes();

    BuildForm();
    (new CloseOnPress(this))->setObjectName(QStringLiteral("meterCloser"));
    // It only shows figures: a click where it stands belongs to the control beneath, which it
    // may cover when it opens by itself under load. A tool-tip window: opening by itself must
    // not close a menu the operator has open (any other kind of window closes it on X11).
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    // Replaces the placeholder figures before the window can be seen. Nobody can be connected yet,
    // so signals from this sample reach no one, though it does count towards the alarms.
    TimerUpdate();

    m_pSampleTimer = new QTimer(this);
    m_pSampleTimer->setObjectName(QStringLiteral("sampleTimer"));
    connect(m_pSampleTimer, &QTimer::timeout, this, &CPUandRAM::TimerUpdate);
    m_pSampleTimer->start(1000);

    setAttribute(Qt::WA_TranslucentBackground);
    const QString backgroundPath = SkinPath(QStringLiteral("/TabImages/menu_background.png"));
    m_background.load(backgroundPath);
    // The picture is painted unscaled from the top left corner, so the window takes its size in
    // place of the one from BuildForm.
    resize(m_background.size());
    setStyleSheet(QStringLiteral("QDialog{border:none;background-color:transparent;border-image:url(") + backgroundPath
                  + QStringLiteral(");}QLabel{border:0px solid ;background-color:transparent;color:#EEEEEE}"));
    setFocusPolicy(Qt::StrongFocus);
}

CPUandRAM::~CPUandRAM()
{
    Stop();
}

bool CPUandRAM::OpenUnasked(const QPoint& at)
{
    // Uses the size the meter will have at the target, since it has not moved there yet.
    const QRect place(at, size());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        if (MenuOrDialog(w) && w->frameGeometry().intersects(place)) {
            // Kept back: the next sample tries again while the warning holds.
            m_unaskedPending = true;
            m_unaskedAt = at;
            return false;
        }
    }
    m_unaskedPending = false;
    move(at);
    show();
    // Marks this showing as unasked so that WindowShown may schedule a return; hideEvent clears
    // the mark.
    m_openedUnasked = true;
    return true;
}

void CPUandRAM::WindowShown(QWidget* window)
{
    if (!isVisible() || !MenuOrDialog(window) || !window->frameGeometry().intersects(frameGeometry()))
        return;
    // Opened by itself, it comes back once that window has gone while the load still warns.
    if (m_openedUnasked && Overloaded()) {
        // Position and mark must be read before hide(), because hideEvent clears m_openedUnasked.
        // The next TimerUpdate then tries OpenUnasked at the saved place.
        m_unaskedPending = true;
        m_unaskedAt = pos();
    }
    hide();
}

void CPUandRAM::CancelUnasked()
{
    m_unaskedPending = false;
}

void CPUandRAM::BuildForm()
{
    setObjectName(QStringLiteral("CPUandRAMClass"));
    setWindowTitle(QStringLiteral("CPUandRAM"));
    resize(150, 88);
    setFocusPolicy(Qt::StrongFocus);
    auto* rows = new QVBoxLayout(this);
    rows->setObjectName(QStringLiteral("verticalLayout"));
    rows->setSpacing(6);
    rows->setContentsMargins(11, 11, 11, 11);

    auto* cpuRow = new QHBoxLayout();
    cpuRow->setObjectName(QStringLiteral("horizontalLayout"));
    cpuRow->setSpacing(0);
    m_pLabCpu = MakeLabel(this, "labCPU", QStringLiteral("CPU"));
    m_pBarCpu = MakeBar(this, "pgbCPU");
    m_pLabCpuValue = MakeLabel(this, "labncpu", QStringLiteral("24"));
    cpuRow->addWidget(m_pLabCpu);
    cpuRow->addWidget(m_pBarCpu);
    cpuRow->addWidget(m_pLabCpuValue);
    rows->addLayout(cpuRow);

    auto* ramRow = new QHBoxLayout();
    ramRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    ramRow->setSpacing(0);
    m_pLabRam = MakeLabel(this, "labRAM", QStringLiteral("RAM"));
    m_pBarRam = MakeBar(this, "pgbRAM");
    m_pLabRamValue = MakeLabel(this, "labnram", QStringLiteral("24"));
    ramRow->addWidget(m_pLabRam);
    ramRow->addWidget(m_pBarRam);
    ramRow->addWidget(m_pLabRamValue);
    rows->addLayout(ramRow);
}

void CPUandRAM::Stop()
{
    // Ending the samples also ends the timed retries of a held-back opening; the separate repaint
    // timer keeps running.
    if (m_pSampleTimer && m_pSampleTimer->isActive())
        m_pSampleTimer->stop();
}

int CPUandRAM::SampleCpu()
{
    CpuTimes now;
    // On a failed read the last load is reported again and m_previous stays, so the next good read
    // covers the whole longer span.
    if (!m_sampler->ReadCpuTimes(now))
        return m_nLastCpu;
    m_nLastCpu = CpuLoadBetween(m_previous, now);
    m_previous = now;
    return m_nLastCpu;
}

void CPUandRAM::TimerUpdate()
{
    const int cpu = SampleCpu();
    // The limits are exclusive: 50 is still green, 51 to 80 yellow, and 81 upwards red.
    SetBarStyle(m_pBarCpu, BarStyle(cpu > kRedAbove ? "red" : cpu > kYellowAbove ? "yellow" : "green"));
    m_pBarCpu->setValue(cpu);
    m_pLabCpuValue->setText(QString::number(cpu) + QLatin1Char('%'));

    // A negative reading is shown as 0.
    const int memory = qMax(0, m_sampler->MemoryLoad());
    SetBarStyle(m_pBarRam, BarStyle(memory > kRedAbove ? "red" : memory > kYellowAbove ? "yellow" : "#1ff474"));
    m_pBarRam->setValue(memory);
    m_pLabRamValue->setText(QString::number(memory) + QLatin1Char('%'));

    // Counts samples in a row above the limit; a single sample at or below it sets the count back
    // to 0.
    m_nMemoryAlarm = m_sampler->OwnMemoryMB() > kFullMemoryMbAbove ? m_nMemoryAlarm + 1 : 0;
    m_nCpuAlarm = cpu > kFullCpuAbove ? m_nCpuAlarm + 1 : 0;

    // One of the two is sent at every sample, not only on a change, so receivers must cope with
    // repeats.
    if (memory > kRedAbove || cpu > kRedAbove)
        emit sig_red();
    else
        emit sig_normal();

    if (m_nMemoryAlarm > 2) {
        emit sig_full(true);
        // Spaces out the repeats: the third high sample brings the count to 3 and warns, 3 - 10
        // leaves -7, and ten more high samples bring it back to 3.
        m_nMemoryAlarm -= 10;
    }
    if (m_nCpuAlarm > 2) {
        emit sig_full(false);
        m_nCpuAlarm -= 10;
    }
    // A meter kept back by a menu or dialog opens once that has closed, if the load still warns.
    if (m_unaskedPending) {
        if (!Overloaded())
            m_unaskedPending = false;
        else if (!isVisible())
            OpenUnasked(m_unaskedAt);
    }
}

void CPUandRAM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Holding the focus is what lets focusOutEvent close the meter when focus moves elsewhere.
    setFocus();
    // The name must match the one set in the constructor. The filter sees every event of the
    // application, so it is installed only while the meter is shown.
    qApp->installEventFilter(findChild<QObject*>(QStringLiteral("meterCloser"), Qt::FindDirectChildrenOnly));
}

void CPUandRAM::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_openedUnasked = false;
    qApp->removeEventFilter(findChild<QObject*>(QStringLiteral("meterCloser"), Qt::FindDirectChildrenOnly));
}

void CPUandRAM::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.drawPixmap(0, 0, m_background);
    } else {
        // Without the skin's picture a plain panel keeps the figures readable.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 44, 50, 235));
        painter.drawRoundedRect(rect(), 4, 4);
    }
}

void CPUandRAM::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    hide();
}
