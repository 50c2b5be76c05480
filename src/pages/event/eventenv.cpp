/*
 * Gives the alarm event list and badge their outside services: each method uses the replacement
 * stored in the member when there is one and otherwise goes to the process-wide object or the real
 * clock. When the main window is needed but doesn't exist, ConnectAlarms and OpenEventPage do
 * nothing.
 */
#include "pages/event/eventenv.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "handles/emapalarmsink.h"
#include "mainwindow/fathertabwidget.h"
#include "mainwindow/guicenter.h"

#include <chrono>

COrganizationData* CEventEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

QString CEventEnv::UserName() const
{
    return userName ? userName() : CAppContext::GetInstance()->Text(&CAppContext::strUserName);
}

// The slot is moved on in either branch, hence the return after the replacement. The default
// connection ends with the receiver.
void CEventEnv::ConnectAlarms(QObject* receiver, std::function<void(long)> slot) const
{
    if (connectAlarms) {
        connectAlarms(receiver, std::move(slot));
        return;
    }
    // Emitted on the GUI thread as the main window's alarm backlog takes it: the page adds the
    // row there and then, within the backlog's budget, in emission order.
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        QObject::connect(w, &FatherTabWidget::sig_InsertAlarmInfo, receiver, std::move(slot));
}

void CEventEnv::OpenEventPage() const
{
    if (openEventPage) {
        openEventPage();
        return;
    }
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->slot_TabOpen(TAB_EVENT, 1);
}

void CEventEnv::AlarmHandled(int device, int channel, int alarmType) const
{
    if (alarmHandled)
        alarmHandled(device, channel, alarmType);
    else
        CEmapAlarmSink::Instance().Handled(device, channel, alarmType);
}

qint64 CEventEnv::NowNs() const
{
    using namespace std::chrono;
    // steady_clock has no fixed starting point, so only differences between two calls mean
    // anything.
    return clock ? clock() : duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
