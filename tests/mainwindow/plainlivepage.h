#pragma once

#include "plainpage.h"

#include "core/appcontext.h"
#include "widgets/liveviewpagecalls.h"
#include "widgets/pageclosecalls.h"

#include <QVector>

// A first live page that only notes what the last session hands it: the windows and the tour
// that wait for it to be shown. Its layout follows what the main window tells the grid.
class CPlainLivePage : public CPlainPage, public CLiveViewPageCalls, public CPageCloseCalls
{
public:
    QVector<CRestoredWindow> handed;
    int tour = -1;
    int layout = 0;

    explicit CPlainLivePage(int screen) : CPlainPage(TAB_LIVE, screen) {}

    void StartTourPlanWhenShown(int planId) override { tour = planId; }
    int WaitingTourPlan() const override { return tour; }
    void RestoreWindowsWhenShown(const QVector<CRestoredWindow>& windows) override { handed = windows; }
    QVector<CRestoredWindow> WaitingWindows() const override { return handed; }
    int ShownWindowCount() const override { return CAppContext::GetInstance()->nLiveWndCount; }
    int OperatorLayout(int* windows) const override
    {
        if (windows)
            *windows = ShownWindowCount();
        return layout;
    }
    bool ConfirmClose() override { return true; }
    void PageClosed() override { tour = -1; }
};
