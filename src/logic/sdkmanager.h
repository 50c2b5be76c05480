#pragma once

#include "logic/sdkinforeader.h"

#include <QString>
#include <QStringList>

#include <map>

class CNetSdk;
class CPlaySdk;

// Owns the SDK list, one binding per loaded library under its SDK number, and the decoder table
// (which player SDK decodes the streams of which device SDK).
//
// The process-wide manager is created on first use and reads the list of the program folder's
// "SDK" folder; LoadAll, called once early in start-up on the GUI thread, loads the libraries.
// Afterwards the maps and the table are only read, from any thread. Each iteration cursor is a
// single shared value: one walk of a kind at a time.
class CSdkManager : public CSdkInfoReader
{
public:
    static CSdkManager* GetInstance();
    // Kept for the shutdown sequence; the manager lives until the process ends.
    static void ReleaseInstance() {}

    // A manager on the given program folder (its "SDK" folder holds the list and the libraries).
    // The process-wide manager follows the application's folder instead.
    explicit CSdkManager(const QString& programFolder);
    // Uninitialises SDK 0 (the only SDK that is). Libraries stay loaded.
    ~CSdkManager();
    CSdkManager(const CSdkManager&) = delete;
    CSdkManager& operator=(const CSdkManager&) = delete;

    void LoadAll();
    void RefreshPaths();
    void LoadNetSdks();
    void LoadPlaySdks();

    CNetSdk* GetNetSdk(int sdkNumber) const;
    CPlaySdk* GetPlaySdk(int sdkNumber) const;
    CNetSdk* FirstNetSdk();
    CNetSdk* NextNetSdk();
    CPlaySdk* FirstPlaySdk();
    CPlaySdk* NextPlaySdk();
    // The player SDK number that decodes device SDK `sdkNumber`, or -1 (also for numbers outside the table).
    int GetDecoderOf(int sdkNumber) const;
    int NetSdkCount() const { return static_cast<int>(m_netSdks.size()); }
    bool IsNetSdkLoaded(int sdkNumber) const { return m_netSdks.count(sdkNumber) != 0; }
    bool IsPlaySdkLoaded(int sdkNumber) const { return m_playSdks.count(sdkNumber) != 0; }

    QString SdkFolder() const { return m_sdkFolder; }
    QString ProgramFolder() const { return m_programFolder; }
    // Why libraries of the list could not be loaded; empty when all loaded.
    QStringList LoadProblems() const { return m_loadProblems; }

    // Norv_UnInitSDK through SDK 0's binding, once.
    void Shutdown();

private:
    void SetProgramFolder(const QString& folder);
    void* OpenLibrary(const char* relativePath);

    std::map<int, CNetSdk*> m_netSdks;
    std::map<int, CNetSdk*>::iterator m_netCursor;
    std::map<int, CPlaySdk*> m_playSdks;
    std::map<int, CPlaySdk*>::iterator m_playCursor;
    QString m_sdkFolder;
    QString m_programFolder;
    int m_decoders[kDecoderTableSize];
    bool m_followApplication = false;
    bool m_shutDown = false;
    QStringList m_loadProblems;
};
