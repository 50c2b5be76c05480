/*
 * Adds registration and password recovery to the shared login panel and distributes the results of
 * all nuvola requests. Clicks start a login or run a code dialog; answers arrive separately
 * through slot_NuvoResult, which asks CCloudRules for the reaction and then carries it out. An
 * open dialog learns about its code request only through this panel's signals.
 */
#include "pages/cloud/loginnuvola.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/cloud/cloudrules.h"
#include "pages/cloud/cloudsignals.h"
#include "pages/cloud/forget.h"
#include "pages/cloud/registered.h"

#include <QPushButton>

CLoginnuvola::CLoginnuvola(QWidget* parent, CCloudEnv env)
    : CCloudLoginPanel(parent, std::move(env), QStringLiteral("CLoginnuvola"), QSize(511, 331),
                       QStringLiteral("NuvoP2P"), InnerMsgCode::kCloudLogin)
{
    butInitialization = new QPushButton(widget);
    butInitialization->setObjectName(QStringLiteral("butInitialization"));
    butInitialization->setGeometry(90, 300, 131, 23);
    butForget = new QPushButton(widget);
    butForget->setObjectName(QStringLiteral("butForget"));
    butForget->setGeometry(280, 300, 131, 23);
    const CInitLanguage* lang = CInitLanguage::GetInstance();
    butInitialization->setText(lang->Translate(QStringLiteral(LANG_KEY("Device.Registered"))));
    butForget->setText(lang->Translate(QStringLiteral(LANG_KEY("Device.Forget"))));

    connect(m_env.Signals(), &CCloudSignals::sig_NuvoResult, this, &CLoginnuvola::slot_NuvoResult);
    connect(butLogin, &QPushButton::clicked, this, &CLoginnuvola::btnLoginclicked);
    connect(butInitialization, &QPushButton::clicked, this, &CLoginnuvola::btnInitclicked);
    connect(butForget, &QPushButton::clicked, this, &CLoginnuvola::btnForgrtclicked);
}

CLoginnuvola::~CLoginnuvola() = default;

void CLoginnuvola::btnLoginclicked()
{
    StartLogin();
}

void CLoginnuvola::btnInitclicked()
{
    // Created without a parent because RunCodeDialog takes ownership and deletes it.
    RunCodeDialog(new CRegistered(nullptr, m_env));
}

void CLoginnuvola::btnForgrtclicked()
{
    RunCodeDialog(new CForget(nullptr, m_env));
}

void CLoginnuvola::RunCodeDialog(CCloudCodeDialog* dialog)
{
    // The connections end with the dialog.
    connect(this, &CLoginnuvola::sig_code, dialog, &CCloudCodeDialog::slot_code);
    // Success and failure reach the same slot, so the dialog learns that the request was answered,
    // not how.
    connect(this, &CLoginnuvola::sig_codeFailed, dialog, &CCloudCodeDialog::slot_code);
    // Results that arrive during this call still reach the dialog through the connections above;
    // it is deleted as soon as the call returns.
    m_env.Run(dialog);
    delete dialog;
}

void CLoginnuvola::slot_NuvoResult(int type, int error)
{
    const CCloudRules::NuvoReaction r = CCloudRules::ForNuvoResult(type, error);
    if (r.endsWait)
        EndWait();
    // Sent before the error text, so the dialog need not wait for the message. A register result
    // with error 3, for example, emits sig_codeFailed, then shows the text, and emits nothing
    // else.
    if (r.codeAnswered && !r.codeSent)
        emit sig_codeFailed();
    if (r.showError)
        m_env.Tell(CAppContext::GetInstance()->GetCloudErrorText(error));
    if (r.loginSuccess)
        emit sig_LoginSuccess();
    if (r.codeSent)
        emit sig_code();
    if (!r.successKey.isEmpty())
        m_env.TellKey(r.successKey);
    if (r.updateTable)
        emit sig_updataTable();
}
