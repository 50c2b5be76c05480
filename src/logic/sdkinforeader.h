#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace tinyxml2 {
class XMLElement;
}

// One device SDK entry of SDKInfo.xml.
struct SdkInfo_t
{
    int32_t fac;
    int32_t decode;
    char path[256];
    char Dirpath[256];
    char Info[256];
};

// One player SDK entry of SDKInfo.xml.
struct PlaySdkInfo_t
{
    int32_t fac;
    char path[256];
    char Dirpath[256];
};

// Reads the SDK list file SDKInfo.xml: two top-level elements, NetSDK (device SDKs) and PlaySDK
// (player SDKs). Device entries also go to the store's SDK list, from which the dialogs offer them.
class CSdkInfoReader
{
public:
    // Device SDK numbers index the decoder table, so they run from 0 to kDecoderTableSize - 1.
    // The table reaches 11 because the LAN search and the search-result rules name SDK 11.
    static constexpr int kDecoderTableSize = 12;

    // Clears the device list and reads `path` (relative paths in it are taken from its folder); the player list is kept, entries read again replace
    // those of the same number. Entries that break a rule are skipped and listed in Problems().
    void Load(const QString& path);

    const std::map<int, SdkInfo_t>& NetSdkList() const { return m_netSdkList; }
    const std::map<int, PlaySdkInfo_t>& PlaySdkList() const { return m_playSdkList; }
    QString ListFilePath() const { return m_listFile; }
    // Why the last Load skipped entries or read nothing; empty when all was well.
    QStringList Problems() const { return m_problems; }

private:
    void ReadNetSection(const tinyxml2::XMLElement* total, const QString& sdkFolder);
    void ReadPlaySection(const tinyxml2::XMLElement* total, const QString& sdkFolder);
    // Checks the entry's paths; false (and a problem noted) when the entry must be skipped.
    bool CheckPaths(const tinyxml2::XMLElement* entry, const QString& sdkFolder, const char* path, const char* dirPath,
                    const QString& what);
    void Skip(const QString& what, const QString& why);

    std::map<int, SdkInfo_t> m_netSdkList;
    std::map<int, PlaySdkInfo_t> m_playSdkList;
    QString m_listFile;
    QStringList m_problems;
};
