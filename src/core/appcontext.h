#pragma once

#include <QString>

// Process-wide settings and state object. Created on first use, lives until the process ends.
class CAppContext
{
public:
    static CAppContext* GetInstance();

    // Test seam: the folder that plays the part of the program folder (bin/).
    // Must be called before the first GetInstance().
    static void SetProgramFolder(const QString& folder);
    static QString ProgramFolder();

    QString strResourceFolder; // absolute, empty when missing
    QString strQssFolder;      // absolute, empty when missing
    QString strDataFolder;     // absolute "../Organization", empty when missing

private:
    CAppContext();
};
