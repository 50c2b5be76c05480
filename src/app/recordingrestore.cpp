/*
 * Looks for the restore option on the command line and, when it is there, has CRecordMend::PutBack
 * work on the recording named after it, then turns the result into one message and an exit status.
 * RunIfAsked drives this; a name without a slash first goes through FindByName, which either
 * replaces it by the full path of a single match or gives the reason for refusing. Only a complete
 * success is told on standard output; usage errors and every other outcome go to standard error.
 */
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
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kLastOption = "--last";
} // namespace

// path is read and written: it is replaced only when exactly one file matches, and on failure it
// keeps the name as given while why gets the reason. The application object lives for this call
// alone, so no other may exist when it is made.
bool CRecordingRestore::FindByName(int argc, char* argv[], std::string* path, std::string* why)
{
    // The program's own folder, as the start finds its data folder from it.
    QCoreApplication core(argc, argv);
    const QString name = QFile::decodeName(path->c_str());
    QStringList folders{QDir::currentPath()};
    // Its settings only where they are: the data folder is made by a start, not here.
    if (QFileInfo(CAppContext::ProgramFolder() + QStringLiteral("/../Organization/Config.ini")).isFile()) {
        const CAppContext* context = CAppContext::GetInstance();
        // Either setting may be empty; the loop below passes over it.
        folders << context->Text(&CAppContext::strHandleRecordPath) << context->Text(&CAppContext::strPicturePath);
    }
    // Each file by its own path, a link too (never its target): the road back refuses links
    // named either way alike. A folder reached twice (the working folder is a record folder) once.
    QStringList found;
    for (const QString& folder : folders) {
        // Only the folder is resolved, so two spellings of one folder give the same file path and
        // count once. A folder that does not exist resolves to an empty string and is skipped.
        // isSymLink stands beside isFile because isFile follows links and is false for a dangling
        // one.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QFileInfo file(QDir(canonical).filePath(name));
        if (!folder.isEmpty() && !canonical.isEmpty() && (file.isFile() || file.isSymLink())
            && !found.contains(file.absoluteFilePath()))
            found << file.absoluteFilePath();
    }
    // Two different files of one name are refused, not settled by the order of the folders.
    if (found.size() == 1) {
        *path = QFile::encodeName(found.front()).toStdString();
        return true;
    }
    // Empty settings would leave blanks in the joined list. mid(1) drops the working folder, which
    // the message already names in words.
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

// The caller must look at asked before the status: 0 also comes back when the option is absent.
int CRecordingRestore::RunIfAsked(int argc, char* argv[], bool* asked)
{
    *asked = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], CRecordFolderScan::kRestoreOption) != 0)
            continue;
        *asked = true;
        // --last N: only the records of the last N mends.
        size_t last = 0;
        // The count is checked first, so argv[i + 2] exists when it is read.
        if (i + 2 < argc && std::strcmp(argv[i + 1], kLastOption) == 0) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[i + 2], &end, 10);
            // strtoul accepts a minus sign and wraps the value round, hence the test of the first
            // character. "3x" fails because end stops at the x, and "abc" because it gives 0.
            if (n == 0 || *end != '\0' || argv[i + 2][0] == '-') {
                std::fprintf(stderr, "usage: %s %s [%s <mends>] <recording>\n", argv[0],
                             CRecordFolderScan::kRestoreOption, kLastOption);
                return 2;
            }
            // last stays 0 without the option and 0 cannot be typed, so 0 means that no number was
            // given. With the restore option at 1, the number at 3 and the recording at 4, i moves
            // from 1 to 3 and argv[i + 1] is the recording in both forms.
            last = size_t(n);
            i += 2;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "usage: %s %s [%s <mends>] <recording>\n", argv[0], CRecordFolderScan::kRestoreOption,
                         kLastOption);
            return 2;
        }
        // The name as the system spells it: no text encoding in between.
        std::string path = argv[i + 1];
        std::string why;
        // Any slash skips the search, so "./name" means the file in the working folder even when a
        // record folder has one of that name.
        if (path.find('/') == std::string::npos && !FindByName(argc, argv, &path, &why)) {
            std::fprintf(stderr, "%s is not put back: %s. The recording is left as it is.\n", argv[i + 1], why.c_str());
            return 1;
        }
        const SRestore done = CRecordMend::PutBack(path, last);
        const std::string kept = CRecordMend::KeptPath(path);
        switch (done.done) {
        case SRestore::EDone::Whole:
            // The order of the tests matters: a match by size alone has its own wording, and
            // records left over come before the plain count. With records 2 and left 3 the message
            // says the last 2 of the 5 mends.
            if (done.bySizeAlone)
                std::printf("%s is put back as it was before the start mended it, from a kept file of an earlier "
                            "version, which names the file by the size its mend left: the recording has that size "
                            "and was not changed since that mend; %s is removed.\n",
                            path.c_str(), kept.c_str());
            else if (done.left)
                std::printf("%s is put back byte for byte, as it was before the last %zu of the %zu mends its kept "
                            "file holds; the earlier records stay in %s.\n",
                            path.c_str(), done.records, done.records + done.left, kept.c_str());
            else if (done.records > 1)
                std::printf("%s is put back byte for byte, as it was before the first of the %zu mends its kept "
                            "file holds; %s is removed.\n",
                            path.c_str(), done.records, kept.c_str());
            else
                std::printf("%s is put back byte for byte, as it was before the start mended it; %s is removed.\n",
                            path.c_str(), kept.c_str());
            return 0;
        // The recording is back here, yet the status is 1: a status other than 0 does not mean
        // that the recording is unchanged.
        case SRestore::EDone::KeptStays:
            std::fprintf(stderr, "%s is put back byte for byte, as it was before the start mended it, but %s.\n",
                         path.c_str(), done.why.c_str());
            return 1;
        // These two make no statement of their own about the recording's state; the reason alone
        // tells it.
        case SRestore::EDone::Elsewhere:
        case SRestore::EDone::Partly: std::fprintf(stderr, "%s: %s.\n", path.c_str(), done.why.c_str()); return 1;
        case SRestore::EDone::NoFile:
            std::fprintf(stderr, "%s is not put back: %s. Nothing is changed.\n", path.c_str(), done.why.c_str());
            return 1;
        // The one listed result that leaves the switch, for the message below and the possible
        // hint after it.
        case SRestore::EDone::Nothing: break;
        }
        std::fprintf(stderr, "%s is not put back: %s. The recording is left as it is.\n", path.c_str(),
                     done.why.c_str());
        // The hint is given only when no number was typed. With fitting 2 it tells the operator to
        // put the option and 2 before the recording.
        if (done.fitting && !last)
            std::fprintf(stderr,
                         "The records of the last %zu mends alone put it back as that start found it, and the "
                         "earlier records stay in %s: run the same command with %s %zu before the recording.\n",
                         done.fitting, kept.c_str(), kLastOption, done.fitting);
        return 1;
    }
    return 0;
}
