#include "core/startup.h"

#include <QFile>
#include <QSettings>
#include <QTextStream>

QString WindowTitleFromPath(const QString& executablePath)
{
    const int slash = executablePath.lastIndexOf(QLatin1Char('/'));
    const QString name = executablePath.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString SubstituteResourceFolder(const QString& styleSheet, const QString& resourceFolder)
{
    QString result = styleSheet;
    result.replace(QStringLiteral(".*?"), resourceFolder, Qt::CaseSensitive);
    return result;
}

QString LoadStyleSheet(const QString& qssFolder, const QString& resourceFolder)
{
    QFile file(qssFolder + QStringLiteral("/mystylesheet.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return SubstituteResourceFolder(stream.readAll(), resourceFolder);
}

QString ReadFirstRunFlag(const QString& dataFolder)
{
    const QSettings ini(dataFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    return ini.value(QStringLiteral("Login/First"), QString()).toString();
}

EntryStep FirstEntryStep(const QString& firstRunFlag)
{
    return firstRunFlag == QLatin1String("true") ? EntryStep::Wizard : EntryStep::Login;
}

EntryStep StepAfterWizard(int wizardResult, bool restartAfterWizard, bool loginAfterWizard)
{
    if (wizardResult != 1 || restartAfterWizard)
        return EntryStep::Quit;
    return loginAfterWizard ? EntryStep::Login : EntryStep::MainWindow;
}

EntryStep StepAfterLogin(int loginResult)
{
    return loginResult == 1 ? EntryStep::MainWindow : EntryStep::Quit;
}

bool LoginDialogNeeded(bool autoLoginTicked, bool autoLoginSucceeded)
{
    return !(autoLoginTicked && autoLoginSucceeded);
}
