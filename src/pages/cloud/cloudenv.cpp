/*
 * Supplies the cloud pages with their signals, message road, dialogs, clock and settings path,
 * taking the injected member if there is one and the process-wide object otherwise. The signal
 * relay and the default clock are function statics, shared by all CCloudEnv copies.
 */
#include "pages/cloud/cloudenv.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "mainwindow/fathertabwidget.h"
#include "pages/cloud/cloudsignals.h"
#include "widgets/information.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

CCloudSignals* CCloudEnv::Signals() const
{
    if (signalSource)
        return signalSource;
    // One relay for the process, tied to the main window once it exists. The main window emits
    // from its message thread; the relay lives on the GUI thread, so results arrive queued.
    static CCloudSignals* relay = new CCloudSignals();
    // The weak pointer becomes null when the main window is destroyed. A later window is then
    // connected once, and repeated calls with the same window add no second connection, which
    // would deliver results twice.
    static QPointer<FatherTabWidget> tied;
    FatherTabWidget* w = FatherTabWidget::Instance();
    if (w && tied != w) {
        tied = w;
        QObject::connect(w, &FatherTabWidget::sig_NuvoResult, relay, &CCloudSignals::sig_NuvoResult);
        QObject::connect(w, &FatherTabWidget::sig_CirLoginResult, relay, &CCloudSignals::sig_CirLoginResult);
    }
    return relay;
}

int CCloudEnv::Post(Inner_Msg_t& msg) const
{
    if (post)
        return post(&msg);
    if (FatherTabWidget* w = FatherTabWidget::Instance())
        return w->PostInnerMessage(&msg);
    return -1;
}

void CCloudEnv::Tell(const QString& text) const
{
    if (tell)
        tell(text);
    else
        CInformation::Tell(text);
}

void CCloudEnv::TellKey(const QString& key) const
{
    Tell(CInitLanguage::GetInstance()->Translate(key));
}

int CCloudEnv::Run(QDialog* dialog) const
{
    return run ? run(dialog) : dialog->exec();
}

qint64 CCloudEnv::NowMs() const
{
    if (clockMs)
        return clockMs();
    // Starts at the first call, so the values count from there and are useful only as differences
    // or deadlines.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QString CCloudEnv::ConfigPath() const
{
    if (!configPath.isEmpty())
        return configPath;
    const QString folder = CAppContext::GetInstance()->strDataFolder;
    // With no data folder the path stays empty; appending anyway would name a file in the root
    // directory.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Config.ini");
}
