/*
 * Lets the user cut one range of a single day out of a recording. The constructor builds two time
 * edits, a hint label and a button whose click runs btnDownSeleted_click. That slot joins the
 * chosen times to the day of entry.startTime through ClipRange, writes the result back to entry,
 * and either closes the dialog with 1 or shows a hint and stays open. entry therefore has to be
 * seeded before the button is pressed.
 */
#include "pages/playback/timeclipdialog.h"

#include "core/initlanguage.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
} // namespace

CTimeClipDialog::CTimeClipDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CTimeClipDialog"));
    SetTitle(Tr("PlayBack.Time Clip"));
    QWidget* central = AddContentForm(QStringLiteral("CTimeClipDialogClass"), QSize(185, 103),
                                      QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* labStart = new QLabel(Tr("PlayBack.Start Time"), central);
    labStart->setObjectName(QStringLiteral("labStartTime"));
    m_start = new QTimeEdit(QTime(0, 0, 0), central);
    m_start->setObjectName(QStringLiteral("StartTimeEdit"));
    m_start->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* labEnd = new QLabel(Tr("PlayBack.Finsh Time"), central);
    labEnd->setObjectName(QStringLiteral("labEndTime"));
    m_end = new QTimeEdit(QTime(23, 59, 59), central);
    m_end->setObjectName(QStringLiteral("EndTimeEdit"));
    m_end->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_hint = new QLabel(central);
    m_hint->setObjectName(QStringLiteral("labHint"));
    m_hint->setMinimumHeight(23);
    m_hint->setWordWrap(true);
    m_btn = new QPushButton(Tr("PlayBack.Download"), central);
    m_btn->setObjectName(QStringLiteral("btnDownSeleted"));
    m_btn->setMinimumSize(75, 23);
    m_btn->setFixedHeight(23);
    grid->addWidget(labStart, 0, 0, 1, 2);
    grid->addWidget(m_start, 0, 2, 1, 2);
    grid->addWidget(labEnd, 1, 0, 1, 2);
    grid->addWidget(m_end, 1, 2, 1, 2);
    grid->addWidget(m_hint, 2, 1, 1, 2);
    grid->addWidget(m_btn, 3, 1, 1, 2);
    connect(m_btn, &QPushButton::clicked, this, &CTimeClipDialog::btnDownSeleted_click);
}

bool CTimeClipDialog::ClipRange(qint64 dayOf, const QTime& start, const QTime& end, qint64* from, qint64* to)
{
    // Only the local date of dayOf counts; its time of day is dropped.
    const QDate day = QDateTime::fromSecsSinceEpoch(dayOf).date();
    *from = QDateTime(day, start).toSecsSinceEpoch();
    *to = QDateTime(day, end).toSecsSinceEpoch();
    // Equal times fail too: 10:00:00 to 10:00:00 is an empty range. Both outputs are written even
    // when false is returned.
    return *from < *to;
}

void CTimeClipDialog::btnDownSeleted_click()
{
    qint64 from = 0;
    qint64 to = 0;
    // The cast to quint32 keeps a stored second count above 2147483647 from turning negative and
    // landing on the wrong day.
    const bool ok = ClipRange(quint32(entry.startTime), m_start->time(), m_end->time(), &from, &to);
    // Written back even when the range is refused. The new start still lies on the same day, so a
    // second try works on the right date.
    entry.startTime = qint32(from);
    entry.endTime = qint32(to);
    if (ok) {
        m_hint->clear();
        done(1);
        return;
    }
    m_hint->setText(Tr("PlayBack.Start time is greater than or equal to the end time!"));
}
