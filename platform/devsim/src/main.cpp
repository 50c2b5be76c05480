// devsim: serves the simulated devices of a roster file on loopback addresses.
#include "roster.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <csignal>
#include <cstdio>

// Returns 2 for a missing or unreadable roster and 3 when the simulator cannot start; otherwise
// the result of the event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devsim"));
    // Writing to a connection the peer has closed would otherwise end the whole process; now the
    // write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Device simulator for the Norv device SDK"));
    p.addHelpOption();
    QCommandLineOption roster(QStringLiteral("roster"), QStringLiteral("Roster file (XML)."), QStringLiteral("file"));
    QCommandLineOption service(QStringLiteral("service-port"), QStringLiteral("Service port (overrides the roster)."),
                               QStringLiteral("port"));
    QCommandLineOption control(QStringLiteral("control-port"), QStringLiteral("Control port (overrides the roster)."),
                               QStringLiteral("port"));
    QCommandLineOption keepAlive(QStringLiteral("keepalive-ms"), QStringLiteral("Keep-alive interval."),
                                 QStringLiteral("ms"));
    QCommandLineOption command(QStringLiteral("command"),
                               QStringLiteral("Control command to run after start (repeatable)."),
                               QStringLiteral("line"));
    QCommandLineOption cache(
        QStringLiteral("cache-dir"),
        QStringLiteral("Folder of the encoded stream loops (default: devsim-cache beside the roster)."),
        QStringLiteral("folder"));
    p.addOptions({roster, service, control, keepAlive, command, cache});
    // Exits by itself on --help and on unknown options.
    p.process(app);

    if (!p.isSet(roster)) {
        std::fprintf(stderr, "devsim: --roster <file> is required\n");
        return 2;
    }
    Roster r;
    QString error;
    if (!r.Load(p.value(roster), error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 2;
    }
    // Command line values replace those of the roster, so they come after Load and before the
    // simulator is built from it.
    if (p.isSet(service))
        r.servicePort = p.value(service).toInt();
    if (p.isSet(control))
        r.controlPort = p.value(control).toInt();
    if (p.isSet(cache))
        r.mediaCache = p.value(cache);
    // Text that is no number reads as 0 and ends up as 50, like every value below that.
    if (p.isSet(keepAlive))
        r.keepAliveMs = qBound(50, p.value(keepAlive).toInt(), 600000);

    CSimulator sim(r);
    if (!sim.Start(error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 3;
    }
    // Runs in the given order before the event loop starts, so anything a command posts to the
    // loop happens after the ready line. A failed command is printed and does not stop the start.
    for (const QString& c : p.values(command))
        std::fprintf(stderr, "devsim: %s\n", qPrintable(sim.Execute(c)));
    std::printf("devsim: ready (%d devices)\n", int(sim.Devices().size()));
    // Output into a pipe is buffered; without the flush a script waiting for the ready line would
    // hang.
    std::fflush(stdout);
    return app.exec();
}
