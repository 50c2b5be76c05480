/*
 * Small start-up decisions without state: the window title, the style sheet text, which window
 * follows which, and the arguments of a restarted instance. Each result depends on the arguments
 * alone, except that LoadStyleSheet also reads a file.
 */
#include "core/startup.h"

#include <QFile>
#include <QTextStream>

QString WindowTitleFromPath(const QString& executablePath)
{
    // Without a slash the index is -1, so mid(0) takes the whole text.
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

QString LoadStyleSheet(const QString& qssFolder, const QString& resourceFolder, const QString& fileName)
{
    QFile file(qssFolder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    return SubstituteResourceFolder(stream.readAll(), resourceFolder);
}

EntryStep FirstEntryStep(bool usersExist)
{
    return usersExist ? EntryStep::Login : EntryStep::Wizard;
}

EntryStep StepAfterWizard(int wizardResult, bool restartAfterWizard, bool loginAfterWizard)
{
    // Tested before the login wish: when a new instance takes over, this one quits even if login
    // was asked for.
    if (wizardResult != 1 || restartAfterWizard)
        return EntryStep::Quit;
    return loginAfterWizard ? EntryStep::Login : EntryStep::MainWindow;
}

EntryStep StepAfterLogin(int loginResult)
{
    return loginResult == 1 ? EntryStep::MainWindow : EntryStep::Quit;
}

QStringList RestartArguments(const QStringList& arguments, bool askLogin)
{
    QStringList out = arguments;
    // Removed before it is added, so repeated restarts never pile it up and an earlier request
    // does not carry over.
    out.removeAll(QLatin1String(kAskLoginArgument));
    if (askLogin)
        out << QLatin1String(kAskLoginArgument);
    return out;
}

bool LoginAsked(const QStringList& arguments)
{
    return arguments.contains(QLatin1String(kAskLoginArgument));
}
