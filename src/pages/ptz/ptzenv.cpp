/*
 * Routes each outside call of the PTZ panel either to a member the owner has filled in or to the
 * process-wide object. The choice is made on every call, so a member set later takes effect at
 * once. Texts are translated before the choice, so replacements receive the finished text and not
 * the key.
 */
#include "pages/ptz/ptzenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "handles/devicehandle.h"
#include "mainwindow/fathertabwidget.h"
#include "widgets/information.h"

COrganizationData* CPtzEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CAppContext* CPtzEnv::Context() const
{
    return context ? context : CAppContext::GetInstance();
}

void CPtzEnv::Control(int page, int command, int stop, int speed) const
{
    // Without a replacement and without a device handle the command is dropped silently.
    if (control)
        control(page, command, stop, speed);
    else if (CDeviceHandle* h = CDeviceHandle::GetInstance())
        h->PtzControl(page, command, stop, speed);
}

int CPtzEnv::Post(Inner_Msg_t& msg) const
{
    if (post)
        return post(&msg);
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        return w->PostInnerMessage(&msg);
    // Neither a replacement nor a main window could take the message.
    return -1;
}

bool CPtzEnv::HasPtzRight(int device, int channel) const
{
    if (hasPtzRight)
        return hasPtzRight(device, channel);
    return CDeviceHandle::HasChannelRight(Context(), device, channel, CHANNEL_RIGHT_PTZ);
}

void CPtzEnv::Notice(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    if (notice) {
        notice(text);
        return;
    }
    auto* box = new CInformation(nullptr);
    // The box has no parent and show() returns at once, so it has to free itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->SetText(text);
    box->resize(325, 169);
    box->setModal(true);
    box->show();
}

bool CPtzEnv::Ask(const QString& key) const
{
    const QString text = CInitLanguage::GetInstance()->Translate(key);
    return ask ? ask(text) : CInformation::Ask(text);
}

int CPtzEnv::RunDialog(QDialog* dialog) const
{
    if (runDialog)
        return runDialog(dialog);
    return dialog->exec();
}

void CPtzEnv::ConnectReplies(QObject* receiver, std::function<void(const Inner_Msg_t&, const Inner_Msg_t&)> fn)
{
    // The connection is tried once per call: a receiver that connects before the main window
    // exists gets no replies later. Being queued, fn runs from the receiver's event loop with
    // copies of both messages, not inside the emitter's call.
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        QObject::connect(
            w, &FatherTabWidget::sig_ptzOnLogicMsgAck, receiver,
            [fn](const Inner_Msg_t& request, const Inner_Msg_t& reply) { fn(request, reply); }, Qt::QueuedConnection);
}
