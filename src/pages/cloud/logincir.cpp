/*
 * Connects the shared login panel to the CirrusCloud result: a click starts the login, and the
 * signal that comes back later ends the wait and reports success or a message.
 */
#include "pages/cloud/logincir.h"

#include "pages/cloud/cloudrules.h"
#include "pages/cloud/cloudsignals.h"

#include <QPushButton>

CLoginCir::CLoginCir(QWidget* parent, CCloudEnv env)
    : CCloudLoginPanel(parent, std::move(env), QStringLiteral("CLoginCir"), QSize(506, 292), QStringLiteral("CirP2P"),
                       InnerMsgCode::kCirrusLogin)
{
    connect(m_env.Signals(), &CCloudSignals::sig_CirLoginResult, this, &CLoginCir::slot_CirLoginResult);
    connect(butLogin, &QPushButton::clicked, this, &CLoginCir::btnLoginclicked);
}

CLoginCir::~CLoginCir() = default;

void CLoginCir::btnLoginclicked()
{
    StartLogin();
}

void CLoginCir::slot_CirLoginResult(int loggedIn, int error)
{
    // Runs first for both outcomes, so the panel is usable again before listeners or the message
    // take over.
    EndWait();
    if (loggedIn != 0) {
        emit sig_LoginSuccess();
        return;
    }
    m_env.TellKey(CCloudRules::CirFailureKey(error));
}
