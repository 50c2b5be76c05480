/*
 * Supplies the pop-up with its outside world: each accessor returns the member the caller filled
 * or, when that is empty, the process-wide object or a built-in default. The choice is made anew
 * on each call. The default clock and sound effect are function statics, so all copies of the
 * class share them. ConnectMainWindow is the piece that feeds alarms, window texts and resets into
 * the dialog.
 */
#include "pages/event/alarmvideoenv.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "handles/configurehandle.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/event/alarmvideodlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSoundEffect>
#include <QUrl>

COrganizationData* CAlarmVideoEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CAppContext* CAlarmVideoEnv::Context() const
{
    return context ? context : CAppContext::GetInstance();
}

CDeviceHandle* CAlarmVideoEnv::Handle() const
{
    return handle ? handle : CDeviceHandle::GetInstance();
}

CConfigureHandle* CAlarmVideoEnv::Configure() const
{
    return configure ? configure : CConfigureHandle::GetInstance();
}

qint64 CAlarmVideoEnv::ClockMs() const
{
    if (clockMs)
        return clockMs();
    // Started by the first call, so that call returns about 0 and later ones the time since then.
    // Only differences between two readings mean something.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QString CAlarmVideoEnv::Now() const
{
    if (now)
        return now();
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss "));
}

void CAlarmVideoEnv::PlaySound(const QString& path) const
{
    if (path.isEmpty())
        return;
    if (playSound) {
        playSound(path);
        return;
    }
    // One effect for the program: a new alarm's sound replaces the one still playing; the same
    // sound still playing goes on (a storm would otherwise load the file again per alarm).
    static QSoundEffect* effect = nullptr;
    // Created with the first sound and owned by the application object, which deletes it at exit.
    if (!effect)
        effect = new QSoundEffect(QCoreApplication::instance());
    const QUrl url = QUrl::fromLocalFile(path);
    if (effect->source() == url && effect->isPlaying())
        return;
    effect->stop();
    if (effect->source() != url)
        effect->setSource(url);
    effect->play();
}

// Without a main window nothing is connected. The dialog is the receiver or context of each
// default connection, so Qt ends them when it is destroyed and the captured pointer isn't used
// after that.
void CAlarmVideoEnv::ConnectMainWindow(CAlarmVideoDlg* dialog) const
{
    if (connectMainWindow) {
        connectMainWindow(dialog);
        return;
    }
    FatherTabWidget* w = FatherTabWidget::Instance();
    if (!w)
        return;
    w->SetAlarmVideoDlg(dialog);
    // The device handle runs on the GUI thread; ShowAlarm still moves a call from any other
    // thread there itself.
    QObject::connect(w, &FatherTabWidget::sig_ShowAlarm, dialog,
                     [dialog](int device, int channel, int type, std::shared_ptr<const CAlarmEventConfig> config) {
                         dialog->ShowAlarm(device, channel, type, config.get());
                     });
    QObject::connect(w, &FatherTabWidget::sig_SetWndMessage, dialog, &CAlarmVideoDlg::slot_SetMessage);
    QObject::connect(w, &FatherTabWidget::sig_SetWndTitle, dialog, &CAlarmVideoDlg::slot_SetWindTitle);
    QObject::connect(w, &FatherTabWidget::sig_resetAlarmWnd, dialog, &CAlarmVideoDlg::slot_resetWnd);
}
