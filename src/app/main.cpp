#include "app/companionwindows.h"
#include "app/entrywindowreporter.h"
#include "app/programend.h"
#include "app/recordingrestore.h"
#include "app/restartgate.h"
#include "app/stalllog.h"
#include "app/systemendwatchdog.h"
#include "app/watchedapplication.h"
#include "app/widgetdump.h"
#include "backup/client.h"
#include "core/appcontext.h"
#include "core/crashdump.h"
#include "core/datafolderlock.h"
#include "core/initlanguage.h"
#include "core/logmanager.h"
#include "core/privatefile.h"
#include "core/startup.h"
#include "data/datafile.h"
#include "data/datafoldercheck.h"

#include "logic/logicmdl.h"
#include "logic/logicrootcreator.h"
#include "logic/logindevicemdl.h"
#include "logic/playbackmdl.h"
#include "logic/sdkmanager.h"
#include "mainwindow/fathertabwidget.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/tabwindows.h"
#include "mainwindow/titlearea.h"
#include "media/decodepoolservice.h"
#include "pages/deviceconfig/deviceconfig.h"
#include "pages/alarmconfig/eventcfg.h"
#include "pages/emap/emapeditpage.h"
#include "pages/devices/deviceswidget.h"
#include "pages/liveview/liveviewwidget.h"
#include "pages/users/userswidget.h"
#include "pages/playback/playbackwidget.h"
#include "pages/recordplan/recordplanwidget.h"
#include "pages/log/logwidget.h"
#include "pages/event/alarmeventdialog.h"
#include "pages/event/eventwidget.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/initialization.h"
#include "pages/login/login.h"
#include "pages/login/logincheck.h"
#include "pages/settings/systemconfig.h"
#include "pages/tour/projectcommandhandler.h"
#include "pages/tour/tourtaskwidget.h"
#include "quadrix/quadrix.h"
#include "quadrix/quadrixtimebar.h"
#include "widgets/busywait.h"
#include "widgets/hintdialog.h"
#include "widgets/information.h"
#include "widgets/messageseam.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[])
{
    // A new instance of a restart or switch of user waits here until the one that started it has
    // ended its session and no system end came meanwhile; otherwise it ends without a trace.
    if (!CRestartGate::PassIfAsked())
        return 0;
    // A recording put back from what the start's mend kept: nothing else runs.
    bool restoreAsked = false;
    const int restored = CRecordingRestore::RunIfAsked(argc, argv, &restoreAsked);
    if (restoreAsked)
        return restored;
    // Every file the program writes is the user's alone, as the data folder is.
    CPrivateFile::RestrictNewFiles();
    CWatchedApplication app(argc, argv);
    const QString title = WindowTitleFromPath(QCoreApplication::applicationFilePath());
    const QString programFolder = CAppContext::ProgramFolder();
    InstallCrashHandler("Test.dmp");
    // A system shutdown, a desktop logout or Ctrl+C closes as the window manager's close does,
    // without questions; before the main window it ends what is on screen. The status is 0.
    // A close that does not end within the bound is ended by the watchdog (declared first: it
    // outlives the teardown below).
    CSystemEndWatchdog watchdog;
    CProgramEnd end(&watchdog);

    CInitLanguage* language = CInitLanguage::GetInstance();
    language->Init(programFolder);
    // A first start (no Config.ini yet) shows English, not the bare keys.
    language->SelectLanguageOrEnglish(programFolder + QStringLiteral("/../Organization/Config.ini"));

    // Record types that cross threads register themselves where they are declared; Qt 6
    // already reads and writes UTF-8 for the locale, 8-bit strings and translations.

    CAppContext* context = CAppContext::GetInstance();

    CMessageSeam::Install([](const QString& text) {
        // The box sizes itself to the text (a list of files one per line needs more room).
        CInformation box;
        box.setModal(true);
        box.SetText(text);
        box.exec();
    });
    CEntryWindowReporter::InstallIfAsked();

    CDataFolderLock lock;
    if (!context->strDataFolder.isEmpty() && !lock.TryLock(context->strDataFolder)) {
        // Said on screen too: started from a desktop icon, nobody reads standard error.
        const QString text = CDataFolderLock::Message(context->strDataFolder, lock.LastRefusal(), lock.Reason());
        std::fprintf(stderr, "%s\n", qPrintable(text));
        app.setStyleSheet(LoadStyleSheet(context->strQssFolder, context->strResourceFolder));
        CMessageSeam::Show(text);
        return 1;
    }

    // Documents that exist but cannot be read are copied aside before anything reads them. Checking a
    // large record database takes seconds: a window says what the start waits for meanwhile.
    CDataFolderCheck::Result documents;
    {
        const QString checkingFile = language->Translate(QStringLiteral(LANG_KEY("Main.Checking %1 (%2 MB)...")));
        const QString folder = context->strDataFolder;
        CBusyWait::Run(language->Translate(QStringLiteral(LANG_KEY("Main.Checking the data folder..."))),
                       [&documents, &checkingFile, folder](const CBusyWait::Say& say) {
                           documents = CDataFolderCheck::Run(folder, [&](const QString& file) {
                               const QFileInfo info(file);
                               say(checkingFile.arg(info.fileName()).arg((info.size() + 999999) / 1000000));
                           });
                       });
    }
    if ((!documents.restored.isEmpty() || !documents.salvaged.isEmpty()) && !documents.configDamaged) {
        // Read before the look at the folder: what the put-back or mended file holds is read again.
        language->SelectLanguageOrEnglish(CLoginCheck::ConfigPath());
        context->ReadStyle();
        context->ReadConfigIni();
    }
    // On a first run the wizard comes first, whatever Config.ini says; a user or role document
    // that cannot be read or gives no usable user is no new installation.
    const bool accountsDamaged = documents.AccountsStop();
    // A Config.ini with nothing readable: its copy holds what it had; a start that goes on does so
    // with the defaults instead of a blank look. A start that stops changes nothing.
    const bool configReset = !accountsDamaged && CDataFolderCheck::ResetDamagedConfig(documents);
    if (configReset) {
        context->ReadStyle();
        context->ReadConfigIni();
    }
    const bool firstRun = !accountsDamaged && CFirstRunSetup::IsFirstRun();
    if (firstRun || configReset)
        CFirstRunSetup::PrepareFreshInstallation(CLoginCheck::ConfigPath());

    app.setStyleSheet(LoadStyleSheet(context->strQssFolder, context->strResourceFolder));
    // Corner notices keep clear of the playback time bar as of the toolkit's controls.
    CHintDialog::SetControlTest([](const QWidget* widget) {
        return CHintDialog::IsStandardControl(widget) || qobject_cast<const CQuadrixTimeBar*>(widget) != nullptr;
    });
    // Every page kind the main window opens has its page here.
    CLiveViewWidget::InstallVideoWidgets();
    CGuiCenter::SetCreator([](int type, int screen) -> QWidget* {
        if (type == TAB_LIVE)
            return new CLiveViewWidget(screen);
        if (type == TAB_USERS)
            return new CUsersWidget;
        if (type == TAB_DEVICES)
            return new CDevicesWidget();
        if (type == TAB_PLAYBACK)
            return new CPlayBackWidget();
        if (type == TAB_LOG)
            return new CLogWidget();
        if (type == TAB_EVENT)
            return new CEventWidget();
        if (type == TAB_TOUR)
            return new CTourTaskWidget();
        if (type == TAB_DEVICE_CFG)
            return new CDeviceConfig();
        if (type == TAB_EVENT_CFG)
            return new CEventCfg();
        if (type == TAB_RECORD_PLAN)
            return new CRecordPlanWidget();
        if (type == TAB_EMAP)
            return new CEMapEditPage();
        // A kind without a page opens no tab at all rather than a blank one.
        const QString text = QStringLiteral("No page is built for page kind %1").arg(type);
        std::fprintf(stderr, "%s\n", qPrintable(text));
        CLogManager::GetInstance()->Log(6, __FILE__, __LINE__, text);
        return nullptr;
    });

    CWidgetDump::InstallIfAsked();
    CStallLog::InstallIfAsked();

    const auto section = [language](const char* key, const QVector<CDataFolderCheck::Finding>& findings) {
        return findings.isEmpty()
            ? QString()
            : language->Translate(QString::fromLatin1(key)) + QLatin1Char('\n') + CDataFolderCheck::Describe(findings);
    };
    const auto report = [&end](const QStringList& sections) {
        const QString text = sections.join(QStringLiteral("\n\n"));
        std::fprintf(stderr, "%s\n", qPrintable(text));
        CLogManager::GetInstance()->Log(6, __FILE__, __LINE__, text);
        if (!end.Ended()) // nobody would answer it
            CMessageSeam::Show(text);
    };
    // clang-format off
    const QString databasesMadeAnew = section(LANG_KEY("Main.These record databases could not be read. They were moved aside and new ones are made; new records go to the new ones:"), documents.databases);
    // clang-format on
    if (accountsDamaged) {
        QStringList notices;
        if (!documents.accounts.isEmpty())
            notices << section(LANG_KEY("Main.A user or role document cannot be read. Nothing was changed. "
                                        "Restore it from a backup and start again:"),
                               documents.accounts + documents.others);
        if (!documents.unrenamed.isEmpty())
            notices << section(LANG_KEY("Main.User or role names that are the same once blanks and hidden characters "
                                        "are left out could not be told apart, as a file could not be written. Make "
                                        "room on the disk or allow writing to the data folder, and start again:"),
                               documents.unrenamed);
        if (!databasesMadeAnew.isEmpty())
            notices << databasesMadeAnew;
        report(notices);
        return 1;
    }
    QStringList notices = CDataFolderCheck::Notices(documents);
    const QStringList corrections = context->ConfigCorrections();
    if (!corrections.isEmpty())
        notices << language->Translate(QStringLiteral(
                       LANG_KEY("Main.These values of Config.ini are out of range; their defaults are used:")))
                + QLatin1Char('\n') + corrections.join(QLatin1Char('\n'));
    if (!notices.isEmpty())
        report(notices);
    CDataFile::TakeKeptAside();

    // The logic layer runs from start to exit: SDK libraries first, so the modules find their
    // bindings; deleted (its threads joined) before the application object goes.
    CSdkManager::GetInstance()->LoadAll();
    // Live windows decode through the process-wide channel pool; without it nothing can play.
    CDecodePoolService::Install();
    InstallLogicRootCreator();
    struct LogicLayer
    {
        CAppContext* context;
        ~LogicLayer()
        {
            context->DeleteLogicMdl();
            // A thread of the layer left at the close still calls the service when it returns.
            if (!CLogicMdl::AnyLeft())
                CDecodePoolService::Uninstall();
        }
    } logicLayer{context};
    if (CLogicMdl* logic = context->GetLogicMdl())
        std::fprintf(stderr, "logic layer started%s\n",
                     logic->Module(MODULE_LOGIN) ? " with the device login module" : "");

    if (end.Ended())
        return 0;
    EntryStep step = CFirstRunSetup::FirstStep(documents);
    if (step == EntryStep::Wizard) {
        auto* wizard = new CInitialization();
        wizard->resize(568, 376);
        const int result = wizard->exec() == QDialog::Accepted ? 1 : 0;
        delete wizard;
        step = StepAfterWizard(result, context->bRestartAfterWizard, context->bLoginAfterWizard);
    }
    if (step == EntryStep::Login && !end.Ended()) {
        auto* login = new CLogin();
        login->resize(754, 478);
        login->setWindowTitle(title);
        const int result = login->ExecWithAutoLogin(!LoginAsked(QCoreApplication::arguments()));
        delete login;
        step = StepAfterLogin(result);
    }
    if (step != EntryStep::MainWindow || end.Ended())
        return 0;

    // The grid's own texts come from the language chosen by now (the wizard may have changed it).
    CQuadrix::SetLanguageFile(language->GetLanguageFile());
    // The backup program's controller reports to the window built with it.
    FatherTabWidget* backupWindow = nullptr;
    CClient::Hooks backupHooks;
    backupHooks.notify = [&backupWindow] {
        if (backupWindow)
            backupWindow->NotifyBackupStatus();
    };
    backupHooks.inform = [](const QString& text) { CInformation::Tell(text); };
    backupHooks.continueClose = [&backupWindow] {
        if (backupWindow)
            backupWindow->on_closeBtn_clicked(CAppContext::GetInstance()->bExitAfterClose, false);
    };
    FatherTabWidget::Services services;
    services.backup = std::make_shared<CClient>(backupHooks);
    auto* window = new FatherTabWidget(nullptr, services);
    backupWindow = window;
    end.SetWindow(window);
    window->setWindowTitle(title);
    window->resize(1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
    }
    // The alarm video pop-up and the e-map window are built when first needed.
    new CCompanionWindows(window);
    window->RestoreLastSession();
    window->show();
    // The floating alarm badge counts what the event list (built with the page factory) lists;
    // it hears of each change of the count itself.
    CAlarmEventDialog badge;
    if (CAppContext::GetInstance()->bEventDialog)
        badge.show();
    // The title row's settings button: a fresh settings dialog for a user with its right.
    QObject::connect(window->TabWindows()->MainTitle(), &CTitleArea::sig_settingsClicked, window, [&badge] {
        CSystemConfigEnv env;
        env.showFloatAlarm = [&badge] { badge.setVisible(CAppContext::GetInstance()->bEventDialog); };
        CSystemConfig::Open(env);
    });
    const int status = app.exec();
    // The program closes by now; a signal during the teardown still ends it (no restart after).
    end.LoopEnded();
    backupWindow = nullptr;
    delete window;
    // The tour ended with the first live page; its runner goes before the logic layer.
    CProjectCommandHandler::ReleaseInstance();
    return end.Finish(status, [&lock](const std::function<bool()>& mayGo) {
        // The new instance gets the folder once this one has saved its data and gives it up.
        lock.Unlock();
        return CRestartGate::Start(
            QCoreApplication::applicationFilePath(),
            RestartArguments(QCoreApplication::arguments().mid(1), FatherTabWidget::RestartAsksLogin()), mayGo);
    });
}
