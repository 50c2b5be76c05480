#include "companionwindows.h"

#include "handles/emapalarmsink.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/emap/emapdlg.h"
#include "pages/event/alarmvideodlg.h"

#include <QCoreApplication>
#include <QThread>

CCompanionWindows::CCompanionWindows(FatherTabWidget* window) : QObject(window), m_window(window)
{
    // The pop-up lives with the main window, hidden until an alarm brings it up; it registers
    // itself with the window when built.
    window->SetAlarmVideoMaker([window] { new CAlarmVideoDlg(window); });
    connect(window, &FatherTabWidget::sig_ShowEmap, this, [this] {
        if (CEMapDlg* map = Map())
            map->slot_ShowEmap();
    });
    const QPointer<CCompanionWindows> self(this);
    CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
    sink.show = [self] {
        if (self && self->m_window)
            self->m_window->ShowEmap();
    };
    // A start needs the window (it blinks there when opened); an end, a clear or a handled
    // alarm has nothing to change in a window that saw no start.
    sink.alarm = [self](int device, int channel, int type, int status, int source) {
        QMetaObject::invokeMethod(
            qApp,
            [self, device, channel, type, status, source] {
                if (!self)
                    return;
                CEMapDlg* map = status == 1 ? self->Map() : self->BuiltMap();
                if (map)
                    map->EmitEmapAlarm(device, channel, type, status, source);
            },
            QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    };
    sink.cleared = [self](int device) {
        if (CEMapDlg* map = self ? self->BuiltMap() : nullptr)
            map->EmitDeviceAlarmsCleared(device);
    };
    sink.handled = [self](int device, int channel, int type, int source) {
        if (CEMapDlg* map = self ? self->BuiltMap() : nullptr)
            map->EmitAlarmHandled(device, channel, type, source);
    };
}

CCompanionWindows::~CCompanionWindows()
{
    CEmapAlarmSink& sink = CEmapAlarmSink::Instance();
    sink.show = nullptr;
    sink.alarm = nullptr;
    sink.cleared = nullptr;
    sink.handled = nullptr;
}

CEMapDlg* CCompanionWindows::BuiltMap() const
{
    return m_map;
}

CEMapDlg* CCompanionWindows::Map()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_map && m_window)
        m_map = new CEMapDlg(m_window);
    return m_map;
}
