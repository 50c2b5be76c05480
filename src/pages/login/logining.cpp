/*
 * Shows a frameless waiting window with a spinner while other work goes on. The constructor builds
 * the form, loads the background picture and starts the spinner; paintEvent then draws the picture
 * and the "loading..." text on the dialog itself, beneath the child widgets. Both depend on
 * m_background, which sets the window size and may be null when the picture cannot be loaded.
 * Nothing here closes the window or stops the spinner.
 */
#include "pages/login/logining.h"

#include "core/appcontext.h"
#include "widgets/skinstyle.h"
#include "widgets/waitingdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The two expanding spacers share the spare width equally, which keeps the widget in the middle at
// any window width.
QHBoxLayout* CentredRow(const char* name, QWidget* widget)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    row->setSpacing(6);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(widget);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

} // namespace

CLogining::CLogining(QWidget* parent) : QDialog(parent)
{
    // Made without a parent; adding it to the outer layout below makes it a child of the dialog,
    // which then deletes it with everything inside.
    m_pForm = new QWidget();
    m_pForm->setObjectName(QStringLiteral("CLogining"));
    m_pForm->resize(754, 478);
    auto* grid = new QGridLayout(m_pForm);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(m_pForm);
    central->setObjectName(QStringLiteral("centralWidget"));
    grid->addWidget(central, 0, 0);
    auto* column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(6);
    column->setContentsMargins(11, 11, 11, 11);
    labGif = new QLabel(central);
    labGif->setObjectName(QStringLiteral("labGif"));
    labGif->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labGif->setMinimumSize(100, 100);
    labtext = new QLabel(central);
    labtext->setObjectName(QStringLiteral("labtext"));
    QFont font = labtext->font();
    font.setPointSize(15);
    labtext->setFont(font);
    labtext->setAlignment(Qt::AlignCenter);
    column->addItem(new QSpacerItem(20, 156, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addLayout(CentredRow("horizontalLayout_2", labGif));
    column->addLayout(CentredRow("horizontalLayout", labtext));
    column->addItem(new QSpacerItem(20, 156, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->setSpacing(0);
    m_pOuterLayout->addWidget(m_pForm);

    setStyleSheet(ReadSkinStyle(QStringLiteral("loginsheet.qss")));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    // Areas that are not painted stay see-through, so a picture with transparent corners gives the
    // window its shape. It also means paintEvent has to fill the window itself when there is no
    // picture.
    setAttribute(Qt::WA_TranslucentBackground);
    m_background.load(SkinPath(QStringLiteral("/TabImages/bg.png")));
    // The picture has to be loaded by now, since the window takes its size. Without one the window
    // falls back to 754 x 478, the size of the form.
    resize(m_background.isNull() ? QSize(754, 478) : m_background.size());

    m_pWaiting = new CWaitingDialog(this);
    // Placed by hand, outside the layouts. It covers x 320 to 420 and y 180 to 280, and paintEvent
    // writes its text in the same columns from y 300, so the two have to be moved together.
    m_pWaiting->setGeometry(320, 180, 100, 100);
    m_pWaiting->SetShowWhenStopped(true);
    m_pWaiting->StartSpin();

    labGif->setScaledContents(true);
    labGif->setPixmap(m_background);
    setCursor(Qt::WaitCursor);
}

CLogining::~CLogining() = default;

void CLogining::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    else
        painter.fillRect(rect(), QColor(0x23, 0x26, 0x2b));
    if (CAppContext::GetInstance()->nStyle == 1)
        painter.setPen(QColor(220, 220, 220, 255));
    // The families are tried in order, so a system without the first one still gets a listed font
    // if it has another of them.
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QRect(320, 300, 100, 30), Qt::AlignCenter, QStringLiteral("loading..."));
    QDialog::paintEvent(event);
}
