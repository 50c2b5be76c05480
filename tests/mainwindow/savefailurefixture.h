#pragma once

#include "mainwindowfixture.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "pages/devices/deviceswidget.h"
#include "widgets/cpuandram.h"
#include "widgets/porttable.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

// What the tests of writes the main window cannot make stand on.

// While it lives a folder stands in place of the file, so every write of it fails (root
// included); the file comes back as it was.
class BlockedFile
{
public:
    explicit BlockedFile(const QString& path) : m_path(path), m_kept(m_path + QStringLiteral(".kept"))
    {
        QFile::remove(m_kept);
        m_had = QFile::rename(m_path, m_kept);
        m_blocked = QDir().mkdir(m_path);
    }
    ~BlockedFile() { Release(); }
    BlockedFile(const BlockedFile&) = delete;
    BlockedFile& operator=(const BlockedFile&) = delete;
    bool IsBlocked() const { return m_blocked; }
    void Release()
    {
        if (!m_blocked)
            return;
        m_blocked = false;
        QDir().rmdir(m_path);
        if (m_had)
            QFile::rename(m_kept, m_path);
    }

private:
    QString m_path;
    QString m_kept;
    bool m_had = false;
    bool m_blocked = false;
};

inline QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// The row of a device in a table of the Devices page; -1 when it has none.
inline int RowOf(CPortTable* table, int deviceId)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1) && table->item(row, 1)->data(CDevicesWidget::kIdRole).toLongLong() == deviceId)
            return row;
    return -1;
}

// Whether the process-wide store holds the device.
inline bool Held(int deviceId)
{
    return CDeviceRef(COrganizationData::GetInstance()->GetDevice(deviceId)).get() != nullptr;
}

// A main window whose message boxes go to inform, without SDKs, backup client or meter.
inline std::unique_ptr<FatherTabWidget> SaveFailureWindow(std::function<void(const QString& text)> inform)
{
    FatherTabWidget::Services services;
    services.loadSdks = [] {};
    services.backup = std::make_shared<mwfixture::FakeBackup>();
    services.ask = [](const QString&) { return 1; };
    services.inform = std::move(inform);
    services.exitLoop = [](int) {};
    services.lockScreen = [] {};
    services.makeMeter = [] { return std::unique_ptr<CPUandRAM>(); };
    return std::make_unique<FatherTabWidget>(nullptr, services);
}

// The Devices page over the main window, shown; every question answered OK, its own message
// boxes to tell.
inline std::unique_ptr<CDevicesWidget> SaveFailureDevicesPage(std::function<void(const QString& text)> tell)
{
    CDevicesEnv env;
    env.ask = [](const QString&) { return true; };
    env.tell = std::move(tell);
    auto page = std::make_unique<CDevicesWidget>(nullptr, env);
    page->resize(1000, 600);
    page->show();
    return page;
}
