#pragma once

#include <QString>

#include <functional>

class COrganizationData;

// What the users page reaches outside itself: the device store its channel trees list, the modal
// questions and messages, and the logged-in user whose rights in force follow a save. Empty
// members mean the process-wide objects; tests fill them.
class CUsersEnv
{
public:
    COrganizationData* store = nullptr;
    std::function<bool(const QString& text)> ask;           // modal question, true on OK
    std::function<void(const QString& text)> inform;        // modal message
    std::function<QString()> loggedInUser;                  // default: the session's user name
    std::function<void(const QString& user)> refreshRights; // default: re-read the user's rights in force

    COrganizationData* Store() const;
    // Texts are shown as given (callers translate).
    bool Ask(const QString& text) const;
    void Inform(const QString& text) const;
    QString LoggedInUser() const;
    void RefreshRights(const QString& user) const;
};
