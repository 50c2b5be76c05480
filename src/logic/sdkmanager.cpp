/*
 * Opens the libraries named in the SDK list and keeps one binding for each that loaded, found by
 * SDK number or walked with the First and Next methods. SetProgramFolder reads the list and
 * empties the decoder table; LoadAll then opens the libraries and fills the table, and until that
 * has happened lookups give null or -1. The process-wide manager also rereads the list when the
 * application's folder has changed. Shutdown uninitialises SDK 0 at most once, from the exit
 * handler or the destructor.
 */
#include "logic/sdkmanager.h"

#include "core/appcontext.h"
#include "core/debuglog.h"
#include "logic/netsdk.h"
#include "logic/playsdkbinding.h"
#include "logic/sdklibrary.h"

#include <QDebug>
#include <QDir>

#include <cstdlib>

namespace {

void ShutdownAtExit()
{
    CSdkManager::GetInstance()->Shutdown();
}

} // namespace

CSdkManager* CSdkManager::GetInstance()
{
    // Never deleted: SDK threads may still call back into the bindings at exit. SDK 0 is
    // uninitialised by an exit handler registered after the libraries were loaded, so it runs
    // before their own static objects go away.
    static CSdkManager* instance = [] {
        auto* manager = new CSdkManager(CAppContext::ProgramFolder());
        // Only this instance gets the flag, so only it follows a changed program folder and
        // registers the exit handler.
        manager->m_followApplication = true;
        return manager;
    }();
    return instance;
}

CSdkManager::CSdkManager(const QString& programFolder)
{
    // With the cursors at the end, a Next call before any First gives null instead of using an
    // unset iterator.
    m_netCursor = m_netSdks.end();
    m_playCursor = m_playSdks.end();
    SetProgramFolder(programFolder);
}

CSdkManager::~CSdkManager()
{
    // Must come before the deletes, because it calls through the binding of SDK 0.
    Shutdown();
    // Only managers other than the process-wide one are destroyed; their libraries stay loaded.
    for (auto& entry : m_netSdks)
        delete entry.second;
    for (auto& entry : m_playSdks)
        delete entry.second;
}

void CSdkManager::SetProgramFolder(const QString& folder)
{
    m_programFolder = QDir(folder).absolutePath();
    m_sdkFolder = m_programFolder + QStringLiteral("/SDK");
    Load(m_sdkFolder + QStringLiteral("/SDKInfo.xml"));
    // -1 means no decoder; it also removes the values of a list read earlier from another folder.
    for (int& entry : m_decoders)
        entry = -1;
}

void CSdkManager::LoadAll()
{
    RefreshPaths();
    LoadNetSdks();
    LoadPlaySdks();
    if (m_followApplication) {
        static bool registered = false;
        // Exit handlers run in reverse order of registration, so waiting for a loaded library puts
        // this one ahead of the clean-up registered during that load. If no device SDK loaded, a
        // later LoadAll can still register it.
        if (!registered && !m_netSdks.empty()) {
            registered = true;
            std::atexit(ShutdownAtExit);
        }
    }
}

void CSdkManager::RefreshPaths()
{
    if (!m_followApplication)
        return;
    const QString folder = QDir(CAppContext::ProgramFolder()).absolutePath();
    if (folder != m_programFolder)
        SetProgramFolder(folder);
}

void* CSdkManager::OpenLibrary(const char* relativePath)
{
    QString why;
    // The list keeps relative paths, so they are resolved again for loading. An entry without a
    // path, which the reader lets through, fails here as "empty path" and ends up among the load
    // problems.
    const QString path = CSdkLibrary::ResolveInside(m_sdkFolder, QString::fromUtf8(relativePath), &why);
    void* library = path.isEmpty() ? nullptr : CSdkLibrary::Open(path, &why);
    if (!library) {
        const QString text = QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(relativePath), why);
        qCDebug(lcLumoraDebug).noquote() << "SDK library not loaded:" << text;
        m_loadProblems << text;
    }
    return library;
}

void CSdkManager::LoadNetSdks()
{
    for (const auto& [fac, info] : NetSdkList()) {
        // The reader refuses numbers outside the table.
        m_decoders[fac] = info.decode;
        // A binding that exists is kept, so pointers already handed out stay valid and a repeated
        // call tries only what is not loaded yet. The decoder number above is refreshed either
        // way.
        if (m_netSdks.count(fac))
            continue;
        qCDebug(lcLumoraDebug).noquote() << "loading device SDK" << fac << info.path;
        if (void* library = OpenLibrary(info.path))
            m_netSdks[fac] = new CNetSdk(fac, library);
    }
    // Ends any walk in progress: Next gives null until First is called again.
    m_netCursor = m_netSdks.end();
}

void CSdkManager::LoadPlaySdks()
{
    for (const auto& [fac, info] : PlaySdkList()) {
        if (m_playSdks.count(fac))
            continue;
        if (void* library = OpenLibrary(info.path))
            m_playSdks[fac] = new CPlaySdk(fac, library);
    }
    m_playCursor = m_playSdks.end();
}

CNetSdk* CSdkManager::GetNetSdk(int sdkNumber) const
{
    const auto it = m_netSdks.find(sdkNumber);
    return it == m_netSdks.end() ? nullptr : it->second;
}

CPlaySdk* CSdkManager::GetPlaySdk(int sdkNumber) const
{
    const auto it = m_playSdks.find(sdkNumber);
    return it == m_playSdks.end() ? nullptr : it->second;
}

CNetSdk* CSdkManager::FirstNetSdk()
{
    m_netCursor = m_netSdks.begin();
    return m_netCursor == m_netSdks.end() ? nullptr : m_netCursor->second;
}

CNetSdk* CSdkManager::NextNetSdk()
{
    // The first test keeps a finished walk from advancing past the end, which would be undefined.
    if (m_netCursor == m_netSdks.end() || ++m_netCursor == m_netSdks.end())
        return nullptr;
    return m_netCursor->second;
}

CPlaySdk* CSdkManager::FirstPlaySdk()
{
    m_playCursor = m_playSdks.begin();
    return m_playCursor == m_playSdks.end() ? nullptr : m_playCursor->second;
}

CPlaySdk* CSdkManager::NextPlaySdk()
{
    if (m_playCursor == m_playSdks.end() || ++m_playCursor == m_playSdks.end())
        return nullptr;
    return m_playCursor->second;
}

int CSdkManager::GetDecoderOf(int sdkNumber) const
{
    if (sdkNumber < 0 || sdkNumber >= kDecoderTableSize)
        return -1;
    return m_decoders[sdkNumber];
}

void CSdkManager::Shutdown()
{
    if (m_shutDown)
        return;
    // Set before the call and even when SDK 0 is not loaded, so any later call returns at once.
    m_shutDown = true;
    if (CNetSdk* sdk = GetNetSdk(0); sdk && sdk->Library())
        sdk->UnInitSDK();
}
