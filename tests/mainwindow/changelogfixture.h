#pragma once
// A data folder of many IP devices for the operation-log tests, and what its log database holds.
#include "../data/helddatabase.h"
#include "core/appcontext.h"
#include "data/organizationdata.h"
#include "data/processinfodb.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <limits>
#include <vector>

namespace changelogfixture {

constexpr int kFirstId = 100;

inline QByteArray Address(int i)
{
    return "10.8." + QByteArray::number(i / 256) + "." + QByteArray::number(i % 256);
}

// data.xml: groups Root (0), Site (1) with Floor (2) below it; count devices in Site, the
// last half of them in Floor, ids from kFirstId.
inline QByteArray Data(int count)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\""
        + QByteArray::number(kFirstId + count) + "\"/>\n<OrgInfo>\n"
        + "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">\n"
        + "        <Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\">\n"
        + "            <Org ID=\"2\" OrgID=\"1\" OrgName=\"Floor\" OrgType=\"0\"/>\n"
        + "        </Org>\n    </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < count; ++i)
        text += "    <Device ID=\"" + QByteArray::number(kFirstId + i) + "\" bIp=\"0\" MAC=\"\" DevName=\"Cam "
            + QByteArray::number(i) + "\" Adress=\"" + Address(i)
            + "\" Port=\"8000\" UserName=\"admin\" PassWord=\"pw\" TotalChannel=\"1\" DigitChannel=\"0\" "
              "AlarmChannel=\"0\" DevFac=\"0\" DevType=\"2\" OrgID=\""
            + (i < count / 2 ? "1" : "2") + "\"/>\n";
    return text + "</DeviceInfo>\n";
}

// Writes the folder's data.xml (and nothing else: the log database starts empty, with no records
// waiting beside it).
inline bool Prepare(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/ProcessInfo.db"));
    QFile::remove(folder + QStringLiteral("/ProcessInfo.waiting"));
    QFile f(folder + QStringLiteral("/data.xml"));
    const QByteArray text = Data(count);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The process-wide store over folder, logged in as admin; null when it does not load.
inline COrganizationData* Load(const QString& folder)
{
    COrganizationData::DestroyInstance();
    CAppContext::GetInstance()->strDataFolder = folder;
    COrganizationData* store = COrganizationData::GetInstance();
    store->SetCurrentUserName(QStringLiteral("admin"));
    return store->LoadAll() == 0 ? store : nullptr;
}

// The operation records of the store's log database, oldest first (at most most + 1).
inline QStringList Records(COrganizationData* store, int most)
{
    std::vector<OPERATION_ENTRY> entries(size_t(most) + 1);
    const int n = store->ProcessInfoDb().QueryOperations(QString(), 0, std::numeric_limits<qint32>::max(),
                                                         entries.data(), most + 1);
    QStringList out;
    for (int i = n - 1; i >= 0; --i)
        out << QString::fromUtf8(entries[size_t(i)].description);
    return out;
}

// The addresses data.xml lists.
inline QList<QByteArray> FileAddresses(const QString& folder)
{
    QFile f(folder + QStringLiteral("/data.xml"));
    QList<QByteArray> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int at = line.indexOf("Adress=\"");
        if (line.contains("<Device ") && at >= 0)
            out << line.mid(at + 8, line.indexOf('"', at + 8) - at - 8);
    }
    return out;
}

// The folder's log database held by another connection.
using ::HeldDatabase;

// Whether data.xml holds text.
inline bool FileHas(const QString& folder, const QByteArray& text)
{
    QFile f(folder + QStringLiteral("/data.xml"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

} // namespace changelogfixture
