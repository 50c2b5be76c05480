#pragma once

#include "core/tabtype.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Process-wide keeper of the pages: each page kind is built once, the live page once per
// screen, always on the GUI thread, and never deleted. The page classes belong to the page
// libraries, which register how each kind is built (SetCreator); the factory hands out the
// pages as widgets.
//
// A getter on the GUI thread builds a missing page at once. On another thread it only asks the
// GUI thread to build it and returns null for this call, so callers there use pages that exist
// and drop their work otherwise.
class CGuiCenter : public QObject
{
    Q_OBJECT
public:
    // Builds the page of a kind (screen: the live screen 0-3, else 0), without parent.
    using Creator = std::function<QWidget*(int type, int screen)>;

    static CGuiCenter* GetInstance();
    // Creator of every page kind; set before the first GetInstance (it builds the event page).
    static void SetCreator(Creator creator);

    static constexpr int kLiveScreens = 4;

    QWidget* GetLivePage(int screen);
    QWidget* GetEventPage() { return Get(TAB_EVENT); }
    QWidget* GetPlaybackPage() { return Get(TAB_PLAYBACK); }
    QWidget* GetEMapPage() { return Get(TAB_EMAP); }
    QWidget* GetLogPage() { return Get(TAB_LOG); }
    QWidget* GetDeviceConfigPage() { return Get(TAB_DEVICE_CFG); }
    QWidget* GetUsersPage() { return Get(TAB_USERS); }
    QWidget* GetDevicesPage() { return Get(TAB_DEVICES); }
    QWidget* GetTourPage() { return Get(TAB_TOUR); }
    QWidget* GetEventCfgPage() { return Get(TAB_EVENT_CFG); }
    QWidget* GetRecordPlanPage() { return Get(TAB_RECORD_PLAN); }
    // The page of a kind for a tab (live: screen 0); null for kinds without a page.
    QWidget* PageOfType(int type, int screen = 0);
    // The page if it exists; never builds it.
    QWidget* PeekPage(int type, int screen = 0) const;
    static bool IsPageType(int type);
    // True for a page the factory keeps (home pages belong to their tab).
    bool IsKeptPage(const QWidget* page) const;
    // A new home page for a tab (each tab has its own); null without a creator.
    QWidget* CreateHomePage();

signals:
    void sig_Creat(int type, int screen);

public slots:
    void slot_Creat(int type, int screen);

private:
    CGuiCenter();
    QWidget* Get(int type, int screen = 0);
    QPointer<QWidget>* Field(int type, int screen);
    const QPointer<QWidget>* Field(int type, int screen) const;

    QPointer<QWidget> m_live[kLiveScreens];
    QPointer<QWidget> m_pages[16];
};
