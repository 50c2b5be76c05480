/*
 * Forwards plain function calls to one window kept in a file-wide pointer. Setwise_Init has to
 * come first: until then the calls that need the window return -1. Setwise_Language may come
 * before or after it, since the texts are kept here and given to the window on either occasion.
 */
#include "setwise/setwise.h"

#include "setwise/setwisewindow.h"

#include <QFile>
#include <QPointer>
#include <QTextStream>

namespace {
// Turns null by itself if the window is deleted elsewhere, so later calls do not reach a dead
// object.
QPointer<CSetwiseWindow> g_window;
QHash<QString, QString> g_texts;
} // namespace

int Setwise_Language(const QString& languageFile)
{
    // The library's own keys ("Setwise.") of the host's language file, "key=text" lines.
    g_texts.clear();
    QFile f(languageFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Split at the first "=", so "Setwise.A=b=c" gives the key "Setwise.A" and the text "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1String("Setwise.")) && eq > 0)
            g_texts.insert(line.left(eq), line.mid(eq + 1));
    }
    if (g_window)
        g_window->SetTexts(g_texts);
    return 0;
}

int Setwise_Init(QWidget* host)
{
    if (!host)
        return -1;
    // A second call replaces the window; callbacks and device were given to the old one and have
    // to be set again.
    delete g_window.data();
    g_window = new CSetwiseWindow(host);
    g_window->SetTexts(g_texts);
    g_window->hide();
    return 0;
}

int Setwise_SetCallbackFunc(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user)
{
    if (!g_window)
        return -1;
    g_window->SetCallbacks(get, set, user);
    return 0;
}

int Setwise_IP(int addMethod, const QString& address)
{
    if (!g_window)
        return -1;
    g_window->SetDevice(addMethod, address);
    return 0;
}

int Setwise_Refresh()
{
    if (!g_window)
        return -1;
    g_window->Reload();
    return 0;
}

int Setwise_MoveWindow(QRect* rect, bool show)
{
    if (!g_window || !rect)
        return -1;
    // The rectangle is the pane's geometry in its parent; the library's window fills the pane.
    g_window->setGeometry(0, 0, rect->width(), rect->height());
    g_window->setVisible(show);
    return 0;
}

int Setwise_UpgradePos(int position1, int position2)
{
    if (!g_window)
        return -1;
    g_window->ShowUpgradePos(position1, position2);
    return 0;
}

int Setwise_UnInit()
{
    delete g_window.data();
    g_window = nullptr;
    return 0;
}

QWidget* Setwise_Window()
{
    return g_window.data();
}
