#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// RefusedLogins.json of the data folder: the logins devices refused, kept over restarts (the login
// module's memory of them). Read here, not only by the module, so that the start's look at the data
// folder keeps a damaged file aside and names it with every other damaged document, and what can
// still be read of it goes on being honoured.
class CRefusedLoginsFile
{
public:
    static constexpr const char* kName = "RefusedLogins.json";
    static constexpr int kSaltBytes = 16;
    static constexpr int kDigestBytes = 32;

    struct Entry
    {
        int device = 0;
        int onlineState = 0;
        int lockedAnswers = 0;
        QByteArray salt;
        QByteArray fingerprint;
    };
    struct Reading
    {
        std::vector<Entry> entries; // every whole, valid entry found, damaged file or not
        bool damaged = false;       // the file is there but is not a whole document of entries
        QString why;                // what is wrong, for the log and the start's notice
    };

    // A missing file reads as empty and sound. A file cut short, with damaged bytes or entries
    // that are not what a refusal can be is damaged; the entries that still read whole are given.
    static Reading Read(const QString& path);
    static QByteArray Encode(const std::vector<Entry>& entries);
    // Written through a temporary file, owner-only; false with the reason in why.
    static bool Write(const QString& path, const std::vector<Entry>& entries, QString* why);

    // The start's look: a damaged file is copied aside ("<name>.bad") and written again with the
    // entries that could be read, so the login module starts from them. copy: the copy (empty when
    // none could be made: the file then stays as it is). False when the file was not damaged.
    static bool Settle(const QString& path, QString* copy, QString* why);
};
