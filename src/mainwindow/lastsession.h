#pragma once

#include "mainwindow/sessionfiles.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class COrganizationService;
class QTabWidget;
class QWidget;

// What one run hands the next: the main window's tabs ("LastPage.xml", start mode 2) and the live
// windows of screen 0 with its grid layout and tour ("preview.xml", when "recover preview" is
// set), each user's apart (a switch of user brings back the next user's own and keeps the last
// one's). Saved at exit, restored once after login. GUI thread only.
class CLastSession
{
public:
    // What the session needs of the main window.
    struct Window
    {
        QTabWidget* tabs = nullptr;               // the main window itself
        std::function<int(int index)> tabTypeOf;  // page kind of a tab, -1 for none
        std::function<int(int tabType)> openPage; // 1 when a tab was added
        std::function<void()> addNewTab;
        std::function<int()> openTabCount;                           // across the main and detached windows
        std::function<void(int a, int b)> changePageNo;              // screen 0's layout to the live page
        std::function<bool(const QString& key)> hasPreviewRight;     // "devId:channel"
        std::function<QVector<CSessionFiles::Page>()> detachedPages; // pages No 0..16, saved after the main one
        std::function<void(const CSessionFiles::Page& page)> restoreDetached;
    };

    CLastSession(Window window, COrganizationService* organization);

    // Screen 0's grid layout as the live page reports it, kept for preview.xml.
    void SetLayout(int a, int b)
    {
        m_layoutA = a;
        m_layoutB = b;
    }

    // Opens the start tabs by the start mode (0 home, 1 home and live view, 2 the user's tabs of
    // the last run), hands the user's live windows to the first live page when asked to (they
    // open once it is on screen, and never for a user who may not open it), and logs every
    // device in.
    void Restore();
    // Saves the device document and the user's part of both files, whatever the load (overloaded:
    // the meter counted an overload at the close, which is only logged); other users' parts stay
    // as they are, and so does preview.xml for a user who may not open the live page. The paths
    // of the files that could not be written (data.xml only when it held unsaved changes), for
    // the operator to be told.
    QStringList Save(bool overloaded);

private:
    void RestoreTabs(const QString& user);
    void RestorePreview(const QString& user);
    // The logged-in user's live windows, layout and tour as the next run takes them back.
    CSessionFiles::Preview CurrentPreview() const;
    // Windows shown by the layout of live screen 0 (its page, when given).
    static int LiveWindowCount(QWidget* live);

    Window m_window;
    COrganizationService* m_organization;
    int m_layoutA = 0; // grid layout of live screen 0, as sig_changePageNo carries it
    int m_layoutB = 0;
};
