/*
 * Sends each request to the member filled in by the owner, and to the process-wide store, dialogs,
 * session or rights model when that member is empty. The choice is made at each call, so a member
 * set later still takes effect.
 */
#include "pages/users/usersenv.h"

#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "pages/users/rightsmodel.h"
#include "widgets/information.h"

COrganizationData* CUsersEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

bool CUsersEnv::Ask(const QString& text) const
{
    if (ask)
        return ask(text);
    return CInformation::Ask(text);
}

void CUsersEnv::Inform(const QString& text) const
{
    if (inform) {
        inform(text);
        return;
    }
    CInformation::Tell(text);
}

QString CUsersEnv::LoggedInUser() const
{
    if (loggedInUser)
        return loggedInUser();
    return CAppContext::GetInstance()->Text(&CAppContext::strUserName);
}

void CUsersEnv::RefreshRights(const QString& user) const
{
    if (refreshRights)
        refreshRights(user);
    else
        CRightsModel::RefreshRightsInForce(user);
}
