#pragma once

#include <QString>

// Copies a picked picture into the maps folder. The copy gets a name of its own: the picture's
// name when free (or when the same picture lies there already), otherwise "<name>_<n>.<ext>",
// so a second picture of the same name never shows the first one. The copy is checked.
class CMapPictureCopy
{
public:
    enum Result {
        Copied,
        NotAPicture,
        CopyFailed
    };

    // On Copied, fileName is the copy's bare file name in mapsFolder.
    static Result Copy(const QString& source, const QString& mapsFolder, QString* fileName);
    // Translation key of a failure.
    static const char* ErrorKey(Result result);
};
