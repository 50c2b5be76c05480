/*
 * Filters addresses and search answers and works out the search time limit from arguments alone,
 * with no widget or store. The caller owns the listed set and passes it to each call, so an
 * address listed once stays out of later groups too.
 */
#include "pages/devices/devicesearchrules.h"

#include <cstring>

QStringList CDeviceSearchRules::LocalAddresses(const QList<QHostAddress>& all)
{
    QStringList out;
    for (const QHostAddress& a : all) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback())
            continue;
        const QString text = a.toString();
        if (!out.contains(text))
            out << text;
    }
    return out;
}

// With 0 expected the bound makes it 1 and the limit is 10000 ms; 3 gives 20000 ms, and above 64
// it stays at 325000 ms.
int CDeviceSearchRules::TimeoutMs(int expected)
{
    return qBound(1, expected, 64) * kPerSdkMs + kSpareMs;
}

QString CDeviceSearchRules::AddressOf(const SEARCH_DEVICE_RESULT& answer)
{
    return QString::fromUtf8(answer.Address, int(qstrnlen(answer.Address, sizeof answer.Address)));
}

std::vector<SEARCH_DEVICE_RESULT>
CDeviceSearchRules::ToList(int group, const std::vector<SEARCH_DEVICE_RESULT>& answers, QSet<QString>* listed,
                           const std::function<bool(const QString& addressAndPort)>& registered)
{
    std::vector<SEARCH_DEVICE_RESULT> out;
    if (group < 0 || group > kHighestListedSdk)
        return out;
    for (const SEARCH_DEVICE_RESULT& a : answers) {
        const QString address = AddressOf(a);
        if (listed->contains(address))
            continue;
        if (registered && registered(QStringLiteral("%1:%2").arg(address).arg(a.Port)))
            continue;
        listed->insert(address);
        out.push_back(a);
    }
    return out;
}
