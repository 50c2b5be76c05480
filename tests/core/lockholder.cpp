// Takes the data folder's lock as a client does and holds it until its standard input ends;
// says "held" once it holds it. Copied under the program's name, it stands for a running client.
#include "core/datafolderlock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    CDataFolderLock lock;
    if (!lock.TryLock(QString::fromLocal8Bit(argv[1]))) {
        std::printf("refused\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {}
    return 0;
}
