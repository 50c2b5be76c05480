/*
 * Fixes the address and port of each simulated device while the roster text is built, and reads
 * the process figures from /proc/self, so it needs Linux.
 */
#pragma once
// What the login reliability test and the soak benchmark share: a roster of many simulated devices
// on loopback addresses, and the process's thread, descriptor and memory figures.
#include "simdevices.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

namespace SoakProbe {

// Appends one endpoint per device in roster order, so entry i belongs to device R(i + 1). Each
// third octet covers 200 devices: i = 250 gives 127.91.1.51.
inline QString Roster(int count, QList<QPair<QString, int>>* endpoints)
{
    QString text = QStringLiteral("<Roster>\n  <Service address=\"127.0.0.1\" port=\"@SERVICE@\"/>\n"
                                  "  <Control address=\"127.0.0.1\" port=\"@CONTROL@\"/>\n");
    for (int i = 0; i < count; ++i) {
        const QString address = QStringLiteral("127.91.%1.%2").arg(i / 200).arg(i % 200 + 1);
        const int port = CSimDevices::FreePort(address);
        endpoints->append({address, port});
        text += QStringLiteral("  <Device id=\"R%1\" type=\"1\" sdk=\"0\" address=\"%2\" port=\"%3\" channels=\"4\">"
                               "<User name=\"admin\" password=\"Adm1n-pass\"/></Device>\n")
                    .arg(i + 1)
                    .arg(address)
                    .arg(port);
    }
    return text + QStringLiteral("</Roster>\n");
}

inline int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// System is part of the filter so that sockets and pipes count as well as plain files.
inline int Descriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size());
}

// A line with 5120 kB gives 5120; an unreadable file or a missing VmRSS line gives 0.
inline qint64 ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace SoakProbe
