// Takes the data folder's lock as a client does and holds it until its standard input ends;
// says "held" once it holds it, "refused <kind>" when it cannot. Copied under the program's name,
// it stands for a running client.
// Steps named after the folder ("Created", "Opened", "Locked", "Removing") hold the attempt the
// first time it reaches each: it says "at <step>" and goes on once a line comes on its input.
#include "core/datafolderlock.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>

namespace {
const char* NameOf(CDataFolderLock::Step step)
{
    switch (step) {
    case CDataFolderLock::Step::Created: return "Created";
    case CDataFolderLock::Step::Opened: return "Opened";
    case CDataFolderLock::Step::Locked: return "Locked";
    case CDataFolderLock::Step::Removing: return "Removing";
    }
    return "";
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QSet<QByteArray> pauses;
    for (int i = 2; i < argc; ++i)
        pauses.insert(argv[i]);
    CDataFolderLock lock;
    lock.SetStepHook([&pauses](CDataFolderLock::Step step) {
        if (!pauses.remove(NameOf(step)))
            return;
        std::printf("at %s\n", NameOf(step));
        std::fflush(stdout);
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') {}
    });
    if (!lock.TryLock(QString::fromLocal8Bit(argv[1]))) {
        std::printf("refused %d\n", int(lock.LastRefusal()));
        std::fflush(stdout);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    return 0;
}
