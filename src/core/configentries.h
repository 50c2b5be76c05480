#pragma once

#include <QString>
#include <QVector>

// The entries every save of the data folder's Config.ini writes, with the value the program uses
// when one is missing. A Config.ini that lacks one of them was cut short or changed by hand: the
// start names it with that value, and the next save writes the value in its place. The login's own
// entries (the user, the password questions) are the login dialogs' and the wizard's to write.
class CConfigEntries
{
public:
    struct Entry
    {
        QString key;   // "Section/Key"
        QString value; // what the program uses when the file lacks it
    };

    // Every entry, in the order of the file's sections; folders lie in dataFolder.
    static QVector<Entry> All(const QString& dataFolder);
    // The default folder of a folder entry ("Storage/PicturePath"), empty for other keys.
    static QString DefaultFolder(const QString& dataFolder, const QString& key);
    // Whether path is a data folder's Config.ini (saves of it write the whole set).
    static bool IsConfig(const QString& path);
};
