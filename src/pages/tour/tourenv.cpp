/*
 * Gives the tour pages their data store, questions, notices and update calls. Each of these goes
 * to a replacement if one is set in the object and otherwise to the application's own instance, so
 * pages can run without the latter. Callers pass language keys, which are translated here before
 * anyone sees them.
 */
#include "pages/tour/tourenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/tour/projectcommandhandler.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"

namespace {
QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}
} // namespace

COrganizationData* CTourEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

XMLMonitorScheme& CTourEnv::Scheme() const
{
    return Store()->MonitorScheme();
}

bool CTourEnv::Ask(const QString& key) const
{
    return ask ? ask(Tr(key)) : CInformation::Ask(Tr(key));
}

void CTourEnv::Inform(const QString& key) const
{
    if (inform)
        inform(Tr(key));
    else
        CInformation::Tell(Tr(key));
}

void CTourEnv::Hint(const QString& key) const
{
    if (hint) {
        hint(Tr(key));
        return;
    }
    auto* notice = new CHintDialog();
    notice->AddHint(Tr(key), 0);
    notice->ShowHint();
}

// Does nothing when there is neither a callback nor a tab widget.
void CTourEnv::UpdateCmbTourPlan() const
{
    if (updateCmbTourPlan)
        updateCmbTourPlan();
    else if (FatherTabWidget* w = FatherTabWidget::Instance())
        w->UpdateCmbTourPlan();
}

void CTourEnv::PlanEdited(const CMonitorPlan* plan) const
{
    if (planEdited)
        planEdited(plan);
    else if (CProjectCommandHandler* h = CProjectCommandHandler::PeekInstance())
        h->Runner()->PlanEdited(plan);
}

// Gives -1 unless a tour is running, so comparing a plan's id with it singles out the plan being
// played.
int CTourEnv::RunningPlanId()
{
    const CAppContext* ctx = CAppContext::GetInstance();
    return ctx->nTourRunning == 1 ? ctx->nTourPlanNo : -1;
}
