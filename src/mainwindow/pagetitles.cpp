/*
 * Turns a page kind into its translated tab title and a tab title back into its kind. Both
 * directions go through one table of translation keys, while live pages are handled in code
 * because their title carries a screen number. Titles are compared as translated at the moment of
 * the call, so a title is recognised while it equals the current translation.
 */
#include "mainwindow/pagetitles.h"

#include "core/initlanguage.h"
#include "mainwindow/guicenter.h"

namespace {
struct TitleKey
{
    int type;
    const char* key;
};

// In the order a title is compared (the live titles are handled apart).
constexpr TitleKey kTitles[] = {
    {TAB_HOME, LANG_KEY("Main.new Tab")},
    {TAB_EVENT, LANG_KEY("Main.Event")},
    {TAB_PLAYBACK, LANG_KEY("Main.Playback")},
    {TAB_EMAP, LANG_KEY("Main.E-Map")},
    {TAB_LOG, LANG_KEY("Main.Log")},
    {TAB_USERS, LANG_KEY("Main.User")},
    {TAB_DEVICES, LANG_KEY("Main.Devices")},
    {TAB_TOUR, LANG_KEY("Main.Tour & Task")},
    {TAB_EVENT_CFG, LANG_KEY("Main.Event CFG")},
    {TAB_RECORD_PLAN, LANG_KEY("Main.Record Plan")},
    {TAB_DEVICE_CFG, LANG_KEY("Main.Device CFG")},
};

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

QString CPageTitles::Title(int type, int screen)
{
    // Screens count from 0 but are shown from 1: screen 2 gives the live title followed by a space
    // and "3".
    if (type == TAB_LIVE)
        return Tr(LANG_KEY("Main.Live View")) + QLatin1Char(' ') + QString::number(screen + 1);
    for (const TitleKey& t : kTitles)
        if (t.type == type)
            return Tr(t.key);
    return QString();
}

int CPageTitles::TypeOfTitle(const QString& title)
{
    // Compared ahead of the live titles, so the home page wins should two translations coincide.
    if (title == Tr(LANG_KEY("Main.new Tab")))
        return TAB_HOME;
    for (int screen = 0; screen < CGuiCenter::kLiveScreens; ++screen)
        if (title == Title(TAB_LIVE, screen))
            return TAB_LIVE;
    for (const TitleKey& t : kTitles)
        if (title == Tr(t.key))
            return t.type;
    return -1;
}
