/*
 * Builds application pages through one registered callback and remembers them in weak pointers, so
 * later requests get the same widget. A getter finds the slot for a kind and screen; if it is
 * empty, it emits a signal whose slot runs the callback and fills it. The callback must be
 * registered before the singleton is first requested, because the constructor already builds the
 * event page.
 */
#include "mainwindow/guicenter.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

namespace {
// A function-local static is constructed on first use, so a creator can be registered before the
// singleton exists.
CGuiCenter::Creator& CreatorSlot()
{
    static CGuiCenter::Creator creator;
    return creator;
}
} // namespace

void CGuiCenter::SetCreator(Creator creator)
{
    CreatorSlot() = std::move(creator);
}

CGuiCenter* CGuiCenter::GetInstance()
{
    // Made by the main window's constructor on the GUI thread before any other caller.
    static CGuiCenter* instance = new CGuiCenter;
    return instance;
}

CGuiCenter::CGuiCenter()
{
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    // Automatic connection: direct on the GUI thread, queued from any other.
    connect(this, &CGuiCenter::sig_Creat, this, &CGuiCenter::slot_Creat);
    slot_Creat(TAB_EVENT, 0);
}

bool CGuiCenter::IsPageType(int type)
{
    // This list also guards the index into m_pages: a kind added here needs a value from 0 to 15.
    switch (type) {
    case TAB_LIVE:
    case TAB_EVENT:
    case TAB_PLAYBACK:
    case TAB_EMAP:
    case TAB_LOG:
    case TAB_DEVICE_CFG:
    case TAB_USERS:
    case TAB_DEVICES:
    case TAB_TOUR:
    case TAB_EVENT_CFG:
    case TAB_RECORD_PLAN: return true;
    default: return false;
    }
}

QPointer<QWidget>* CGuiCenter::Field(int type, int screen)
{
    // Only live pages depend on the screen: live screen 4 gives null, while the log page with
    // screen 3 gives the same slot as with 0.
    if (type == TAB_LIVE)
        return (screen >= 0 && screen < kLiveScreens) ? &m_live[screen] : nullptr;
    return IsPageType(type) ? &m_pages[type] : nullptr;
}

const QPointer<QWidget>* CGuiCenter::Field(int type, int screen) const
{
    return const_cast<CGuiCenter*>(this)->Field(type, screen);
}

QWidget* CGuiCenter::PeekPage(int type, int screen) const
{
    const QPointer<QWidget>* field = Field(type, screen);
    return field ? field->data() : nullptr;
}

QWidget* CGuiCenter::GetLivePage(int screen)
{
    return Get(TAB_LIVE, screen);
}

QWidget* CGuiCenter::PageOfType(int type, int screen)
{
    return IsPageType(type) ? Get(type, screen) : nullptr;
}

QWidget* CGuiCenter::Get(int type, int screen)
{
    QPointer<QWidget>* field = Field(type, screen);
    if (!field)
        return nullptr;
    if (field->isNull())
        emit sig_Creat(type, screen);
    // Read again after the emit: a direct call has filled the slot by now, a queued one has not.
    if (QWidget* page = field->data())
        return page;
    return nullptr;
}

void CGuiCenter::slot_Creat(int type, int screen)
{
    // Pages are widgets: never built anywhere but on the GUI thread.
    if (QThread::currentThread() != thread())
        return;
    QPointer<QWidget>* field = Field(type, screen);
    if (!field || !field->isNull())
        return; // a second request queued before the first was served
    const Creator& creator = CreatorSlot();
    if (!creator)
        return;
    *field = creator(type, type == TAB_LIVE ? screen : 0);
}

bool CGuiCenter::IsKeptPage(const QWidget* page) const
{
    // Without this check, null would match any slot still empty and count as kept.
    if (!page)
        return false;
    for (const QPointer<QWidget>& p : m_live)
        if (p == page)
            return true;
    for (const QPointer<QWidget>& p : m_pages)
        if (p == page)
            return true;
    return false;
}

QWidget* CGuiCenter::CreateHomePage()
{
    const Creator& creator = CreatorSlot();
    return creator ? creator(TAB_HOME, 0) : nullptr;
}
