#pragma once

#include "data/runtimetypes.h"

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Rules of the LAN search dialog that need no widgets: which local addresses are offered, which
// answers are listed, and how long a search may take before the dialog gives up waiting.
class CDeviceSearchRules
{
public:
    static constexpr int kPerSdkMs = 5000;
    static constexpr int kSpareMs = 5000;
    static constexpr int kHighestListedSdk = 16;
    static constexpr int kMaxCollected = 499;

    // Every IPv4 address of the computer that is not a loopback address, once, in the given order.
    static QStringList LocalAddresses(const QList<QHostAddress>& all);
    // How long a search of that many SDK searches may take; before the announcement, one search.
    static int TimeoutMs(int expected);
    // The address text of an answer, read only inside its field.
    static QString AddressOf(const SEARCH_DEVICE_RESULT& answer);
    // The answers of one group to list, in order: not already listed (listed grows by each one
    // taken) and not registered at that address and port. Groups above 16 list nothing.
    static std::vector<SEARCH_DEVICE_RESULT>
    ToList(int group, const std::vector<SEARCH_DEVICE_RESULT>& answers, QSet<QString>* listed,
           const std::function<bool(const QString& addressAndPort)>& registered);
};
