#include "pages/event/alarmeventdialog.h"

#include "core/alarmcount.h"
#include "core/appcontext.h"
#include "widgets/skinicons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The badge picture (96 x 74) has its bell down to y 40 and its plate's edge 2 px in.
constexpr int kNumberTop = 42;
constexpr int kNumberBottom = 5;
constexpr int kNumberSide = 4;
} // namespace

CAlarmEventDialog::CAlarmEventDialog(QWidget* parent, CEventEnv env) : QDialog(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CAlarmEventDialog"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // Both skins' pictures draw the bell in the upper part of the plate: the number takes the
    // part below it, so "99+" never covers the bell.
    verticalLayout->setContentsMargins(kNumberSide, kNumberTop, kNumberSide, kNumberBottom);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(23);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    m_blink = true;
    m_calm = CAlarmCount::Instance().Unhandled() <= 0;
    UpdateCount();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    LoadPicture();
    if (!m_picture.isNull())
        resize(m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().width() - 100, 100);
    setStyleSheet(QStringLiteral("QDialog{border:none;}QLabel{border:0px solid ;background-color:transparent;"
                                 "color:#FFFFFF;font-size:14px;font-weight:bold;}"));
    m_timer = startTimer(1000);
    // The count shows as it changes, as on the title row; the timer only blinks.
    connect(&CAlarmCount::Instance(), &CAlarmCount::sig_Changed, this, &CAlarmEventDialog::UpdateCount);
}

CAlarmEventDialog::~CAlarmEventDialog() = default;

QString CAlarmEventDialog::CountText() const
{
    const int count = CAlarmCount::Instance().Unhandled();
    return count >= 100 ? QStringLiteral("99+") : QString::number(qMax(0, count));
}

void CAlarmEventDialog::UpdateCount()
{
    label->setText(CountText());
    const bool calm = CAlarmCount::Instance().Unhandled() <= 0;
    if (calm != m_calm) {
        m_calm = calm;
        LoadPicture();
        update();
    }
}

void CAlarmEventDialog::LoadPicture()
{
    const QString folder = CAppContext::GetInstance()->strResourceFolder;
    m_picture = QPixmap(
        folder
        + (m_blink ? QStringLiteral("/TabImages/alarm_widget.png") : QStringLiteral("/TabImages/alarm_widget_s.png")));
    if (!m_calm || m_picture.isNull())
        return;
    // Nothing unhandled: the plate in grey, so red always means an alarm waits.
    m_picture = QPixmap::fromImage(CSkinIcons::Calm(m_picture.toImage()));
}

void CAlarmEventDialog::Tick()
{
    UpdateCount();
    m_blink = CAlarmCount::Instance().Unhandled() <= 0 ? true : !m_blink;
    LoadPicture();
    update();
}

void CAlarmEventDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        Tick();
    else
        QDialog::timerEvent(event);
}

void CAlarmEventDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragArmed = event->position().y() < 50;
    m_windowAtPress = pos();
    m_mouseAtPress = event->globalPosition().toPoint();
}

void CAlarmEventDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragArmed)
        move(m_windowAtPress + event->globalPosition().toPoint() - m_mouseAtPress);
}

void CAlarmEventDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragArmed = false;
}

void CAlarmEventDialog::mouseDoubleClickEvent(QMouseEvent*)
{
    m_env.OpenEventPage();
}

void CAlarmEventDialog::enterEvent(QEnterEvent*)
{
    setCursor(Qt::PointingHandCursor);
}

void CAlarmEventDialog::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void CAlarmEventDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
