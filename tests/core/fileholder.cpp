// Holds a file as the client's player does (CFilesInUse::Hold) until its standard input ends; says
// "held" once it holds the file's lock, "unlocked" when it could not take it.
#include "core/filesinuse.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const CFilesInUse::Hold hold(QString::fromLocal8Bit(argv[1]));
    std::printf(hold.Locked() ? "held\n" : "unlocked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    return 0;
}
