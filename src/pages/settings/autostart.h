#pragma once

#include <QString>

// The entry that starts the program when the operator's desktop session starts: an XDG autostart
// file, $XDG_CONFIG_HOME/autostart/BrennicClient.desktop (~/.config when the variable is unset or
// not absolute). The settings dialog keeps it in line with its "start with the system" box.
class CAutoStart
{
public:
    static constexpr const char* kEntryName = "BrennicClient";

    static QString EntryPath();
    // Writes the entry for the program (absolute path) or removes it. False, with the reason in
    // error, when the file could not be written or removed; removing an absent entry succeeds.
    static bool Set(bool enabled, const QString& programPath, QString* error = nullptr);
    static bool IsSet();
    // The program path the entry starts, empty when there is none or it cannot be read.
    static QString ProgramOfEntry();

    // Exec value for one program path: quoted, with the characters the desktop-entry rules
    // reserve escaped.
    static QString ExecValue(const QString& programPath);
    static QString ProgramFromExec(const QString& exec);
};
