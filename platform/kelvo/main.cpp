// Kelvo3 <user name> TimeRecord|NoTimeRecord
// The backup program of the client: records the channels of the backup plan of the data folder
// beside the program folder (../Organization) and takes the client's commands over a local socket.
#include "kelvo.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[2] != QLatin1String("TimeRecord") && args[2] != QLatin1String("NoTimeRecord"))) {
        std::fprintf(stderr, "usage: Kelvo3 <user name> TimeRecord|NoTimeRecord\n");
        return 2;
    }
    // Tests point the program at a data folder of their own.
    QString dataFolder = qEnvironmentVariable("LUMORA_KELVO_DATA");
    if (dataFolder.isEmpty())
        dataFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../Organization");
    dataFolder = QDir(dataFolder).absolutePath();
    if (!QDir(dataFolder).exists()) {
        std::fprintf(stderr, "kelvo: no data folder %s\n", qPrintable(dataFolder));
        return 1;
    }

    CKelvo kelvo(dataFolder, args[2] == QLatin1String("TimeRecord"), args[1]);
    QString error;
    if (!kelvo.Begin(&error)) {
        std::fprintf(stderr, "kelvo: %s\n", qPrintable(error));
        return 1;
    }
    // SIGTERM, SIGHUP (a desktop logout) and SIGINT end the program like a quit command: files
    // closed and indexed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &kelvo, &CKelvo::Finish);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGHUP, OnSignal);
    }
    std::fprintf(stderr, "kelvo: serving %s for %s, recording into %s\n", qPrintable(dataFolder), qPrintable(args[1]),
                 qPrintable(kelvo.RecordFolder()));
    return app.exec();
}
