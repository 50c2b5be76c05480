// Writes the documents of the big start into a data folder: a viewinfo.xml of <count> view groups,
// a MonitorScheme.xml of <count> tour plans and a LastPage.xml that restores a live page.
// Usage: bench_bigstart_setup <data folder> <count>
#include "bigdocuments.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "bench_bigstart_setup: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc == 3 ? QByteArray(argv[2]).toInt() : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_bigstart_setup <data folder> <count>\n");
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    const QByteArray lastPage = "<?xml version=\"1.0\"?>\n<LastPage><Page No=\"0\" Current=\"0\" X=\"0\" Y=\"0\">"
                                "<Tab tabType=\"2\"/></Page></LastPage>\n";
    return Write(data + QStringLiteral("/viewinfo.xml"), MakeViewInfo(count))
            && Write(data + QStringLiteral("/MonitorScheme.xml"), MakeMonitorScheme(count))
            && Write(data + QStringLiteral("/LastPage.xml"), lastPage)
        ? 0
        : 1;
}
