#pragma once

#include <QString>
#include <QStringList>

// Pieces of the program's start-up, kept apart from main so they can be tested.

// Window title: the executable's file name up to its last "." ("client.2014.exe" ->
// "client.2014"); a name without "." is taken whole.
QString WindowTitleFromPath(const QString& executablePath);

// Every ".*?" (case-sensitive) in the style sheet stands for the resource folder.
QString SubstituteResourceFolder(const QString& styleSheet, const QString& resourceFolder);
// Reads qssFolder + "/" + fileName (UTF-8) with the substitution; empty when missing.
QString LoadStyleSheet(const QString& qssFolder, const QString& resourceFolder,
                       const QString& fileName = QStringLiteral("mystylesheet.qss"));

enum class EntryStep {
    Wizard,
    Login,
    MainWindow,
    Quit
};
// The first dialog: the wizard while no user exists (whatever [Login] First says, so that it
// can neither be skipped on a new installation nor run again over existing users).
EntryStep FirstEntryStep(bool usersExist);
// After the wizard: not accepted or a new instance already started -> Quit; login
// asked for -> Login; otherwise straight to the main window.
EntryStep StepAfterWizard(int wizardResult, bool restartAfterWizard, bool loginAfterWizard);
// After the login dialog: accepted (1) -> MainWindow, otherwise Quit.
EntryStep StepAfterLogin(int loginResult);

// The argument a restart passes when the new instance must show the login window whatever
// Config.ini says (a user switch whose automatic login could not be turned off).
inline constexpr char kAskLoginArgument[] = "--ask-login";
// The new instance's arguments: this one's (without the program) minus a previous
// kAskLoginArgument, plus it when askLogin.
QStringList RestartArguments(const QStringList& arguments, bool askLogin);
bool LoginAsked(const QStringList& arguments);
