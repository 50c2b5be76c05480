#include "app/recordingrestore.h"

#include "core/appcontext.h"
#include "handles/recordfolderscan.h"

#include "recordmend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <string>

bool CRecordingRestore::FindByName(int argc, char* argv[], std::string* path, std::string* why)
{
    // The program's own folder, as the start finds its data folder from it.
    QCoreApplication core(argc, argv);
    const QString name = QFile::decodeName(path->c_str());
    QStringList folders{QDir::currentPath()};
    // Its settings only where they are: the data folder is made by a start, not here.
    if (QFileInfo(CAppContext::ProgramFolder() + QStringLiteral("/../Organization/Config.ini")).isFile()) {
        const CAppContext* context = CAppContext::GetInstance();
        folders << context->Text(&CAppContext::strHandleRecordPath) << context->Text(&CAppContext::strPicturePath);
    }
    QStringList found;
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (!folder.isEmpty() && file.isFile() && !found.contains(file.canonicalFilePath()))
            found << file.canonicalFilePath();
    }
    if (found.size() == 1) {
        *path = QFile::encodeName(found.front()).toStdString();
        return true;
    }
    folders.removeAll(QString());
    if (found.isEmpty())
        *why = "no file of that name in the working folder nor in the record folders ("
            + QFile::encodeName(QDir::toNativeSeparators(folders.mid(1).join(QStringLiteral(", ")))).toStdString()
            + ")";
    else
        *why = "several recordings have that name (" + QFile::encodeName(found.join(QStringLiteral(", "))).toStdString()
            + "); name the one meant by its path";
    return false;
}

int CRecordingRestore::RunIfAsked(int argc, char* argv[], bool* asked)
{
    *asked = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], CRecordFolderScan::kRestoreOption) != 0)
            continue;
        *asked = true;
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "usage: %s %s <recording>\n", argv[0], CRecordFolderScan::kRestoreOption);
            return 2;
        }
        // The name as the system spells it: no text encoding in between.
        std::string path = argv[i + 1];
        std::string why;
        if (path.find('/') == std::string::npos && !FindByName(argc, argv, &path, &why)) {
            std::fprintf(stderr, "%s is not put back: %s. The recording is left as it is.\n", argv[i + 1], why.c_str());
            return 1;
        }
        bool bySize = false;
        if (!CRecordMend::Restore(path, &why, &bySize)) {
            const bool partly = why.find("partly put back") != std::string::npos;
            const bool gone = why.rfind("there is no file", 0) == 0;
            std::fprintf(stderr, "%s is not put back: %s%s\n", path.c_str(), why.c_str(),
                         partly     ? "."
                             : gone ? ". Nothing is changed."
                                    : ". The recording is left as it is.");
            return 1;
        }
        if (bySize)
            std::printf("%s is put back as it was before the start mended it, from a kept file of an earlier "
                        "version, which names the file by the size its mend left alone: the recording had that "
                        "size; %s is removed.\n",
                        path.c_str(), CRecordMend::KeptPath(path).c_str());
        else
            std::printf("%s is put back byte for byte, as it was before the start mended it; %s is removed.\n",
                        path.c_str(), CRecordMend::KeptPath(path).c_str());
        return 0;
    }
    return 0;
}
