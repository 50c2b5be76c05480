/*
 * Looks for the injected object or function at the moment of the call and falls back to the
 * process-wide one, so a member set after construction takes effect from the next call.
 */
#include "pages/alarmconfig/eventcfgenv.h"

#include "data/organizationdata.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"

COrganizationData* CEventCfgEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

bool CEventCfgEnv::Ask(const QString& text) const
{
    return ask ? ask(text) : CInformation::Ask(text);
}

int CEventCfgEnv::AskSaveDiscard(const QString& text) const
{
    return askSaveDiscard ? askSaveDiscard(text) : CInformation::AskSaveDiscard(text);
}

void CEventCfgEnv::Inform(const QString& text) const
{
    if (inform)
        inform(text);
    else
        CInformation::Tell(text);
}

void CEventCfgEnv::Notice(QWidget* page, const QString& text) const
{
    if (notice) {
        notice(page, text);
        return;
    }
    // No pointer to the hint is kept here; page is handed over as its parent.
    auto* hint = new CHintDialog(page);
    hint->AddHint(text, 0);
    hint->ShowHint();
}
