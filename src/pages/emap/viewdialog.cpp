#include "pages/emap/viewdialog.h"

#include "core/initlanguage.h"
#include "core/playwndinfo.h"
#include "media/videowidget.h"
#include "pages/emap/emapenv.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

CViewDialog::CViewDialog(QWidget* parent, const CEmapEnv* env) : QDialog(parent), m_env(env)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CViewDialog"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("CViewDialog", "CViewDialog"));
    setObjectName(QStringLiteral("CTitleDialog"));
    // The framed dialogs leave their base transparent; this window has no frame of its own.
    QString sheet = m_env ? m_env->StyleSheet(QStringLiteral("dialogsheet.qss")) : QString();
    sheet += QStringLiteral(
        "\nQDialog#CTitleDialog { background-color: palette(window); border: 1px solid palette(mid); }");
    setStyleSheet(sheet);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_video = new CVideoWidget(this);
    m_video->setObjectName(QStringLiteral("emapVideo"));
    // The window takes the mouse: a press on the picture drags the window or opens its menu.
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_video);

    m_menu = new QMenu(this);
    QAction* close = m_menu->addAction(CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Emap.close"))));
    connect(close, &QAction::triggered, this, &CViewDialog::slot_Closewindow);
}

CViewDialog::~CViewDialog() = default;

void CViewDialog::ShowVideo()
{
    m_video->ClearPicture();
    m_video->SetMessage(QString());
    m_video->SetVideoMode(true);
}

void CViewDialog::ShowIdle(const QString& text)
{
    m_video->ClearPicture();
    m_video->SetVideoMode(false);
    m_video->SetMessage(text);
}

void CViewDialog::EnableRefresh(bool enable)
{
    m_video->EnableRefresh(enable);
}

void CViewDialog::slot_Closewindow()
{
    const CPlayWndInfo* record = m_env ? m_env->VideoRecord(m_index) : nullptr;
    if (record && record->nPlayStatus == 1)
        m_env->CloseVideo(m_index);
    ShowIdle();
    close();
    emit sig_closed();
}

void CViewDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_windowPos = pos();
        m_pressGlobal = event->globalPosition().toPoint();
        return;
    }
    m_menu->popup(event->globalPosition().toPoint());
}

void CViewDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(m_windowPos + event->globalPosition().toPoint() - m_pressGlobal);
}

void CViewDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
