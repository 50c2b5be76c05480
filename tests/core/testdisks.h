#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

// Real disks for the tests of disks that come and go: small ext4 images on loop devices and tmpfs
// mounted on folders. Whatever is still mounted when it goes is unmounted (and its loop device
// freed), also when the test failed half way. Root only: WhyNot says why not, for a QSKIP.
class CTestDisks
{
public:
    CTestDisks() = default;
    CTestDisks(const CTestDisks&) = delete;
    CTestDisks& operator=(const CTestDisks&) = delete;
    ~CTestDisks()
    {
        while (!m_mounts.isEmpty())
            Unmount(QString(m_mounts.constLast().folder));
    }

    // Empty when disks can be mounted here.
    static QString WhyNot()
    {
        if (geteuid() != 0)
            return QStringLiteral("mounting disks needs root");
        if (!Run(QStringLiteral("losetup"), {QStringLiteral("--version")}))
            return QStringLiteral("losetup is not there");
        return QString();
    }

    // An empty ext4 file system of mb MiB in the file path.
    static bool MakeImage(const QString& path, int mb)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mb) * 1024 * 1024))
            return false;
        file.close();
        return Run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), path});
    }

    // The image on a loop device (loop, when given: that one, so its device number is the one a
    // disk had before) mounted at folder; the device in *used.
    bool MountImage(const QString& image, const QString& folder, const QString& loop = QString(),
                    QString* used = nullptr)
    {
        QString device = loop;
        if (device.isEmpty()) {
            QProcess p;
            p.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
            if (!p.waitForFinished(30000) || p.exitCode() != 0)
                return false;
            device = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        } else if (!Run(QStringLiteral("losetup"), {device, image})) {
            return false;
        }
        if (!Run(QStringLiteral("mount"), {device, folder})) {
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
            return false;
        }
        m_mounts.append({folder, device});
        if (used)
            *used = device;
        return true;
    }

    bool MountTmpfs(const QString& folder, int mb = 8)
    {
        if (!Run(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=%1m").arg(mb), QStringLiteral("tmpfs"), folder}))
            return false;
        m_mounts.append({folder, QString()});
        return true;
    }

    // The last disk mounted at folder goes (lazily when a file on it is still open).
    bool Unmount(const QString folder)
    {
        for (int i = int(m_mounts.size()) - 1; i >= 0; --i) {
            if (m_mounts[i].folder != folder)
                continue;
            const Mount mount = m_mounts.takeAt(i);
            const bool gone = Run(QStringLiteral("umount"), {folder})
                || Run(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
            if (!mount.loop.isEmpty())
                Run(QStringLiteral("losetup"), {QStringLiteral("-d"), mount.loop});
            return gone;
        }
        return false;
    }

private:
    struct Mount
    {
        QString folder;
        QString loop;
    };
    static bool Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QList<Mount> m_mounts;
};
