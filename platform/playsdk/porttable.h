#pragma once
// The ports of the library: settings that outlive an open stream (callbacks, colour, volume, sound,
// decode key, picture form) and the session of the stream or file open on the port, if any.
#include "playsdk.h"
#include "streamcipher.h"

#include <atomic>
#include <memory>
#include <mutex>

class CPlaySession;

struct SPortSettings
{
    std::mutex mutex; // guards the callbacks and the key
    PlayApiFileEndCallback fileEnd = nullptr;
    void* fileEndUser = nullptr;
    PlayApiDecodePasswordCallback password = nullptr;
    void* passwordUser = nullptr;
    SStreamKey key;
    std::atomic<int> brightness{PLAYAPI_COLOR_NEUTRAL};
    std::atomic<int> contrast{PLAYAPI_COLOR_NEUTRAL};
    std::atomic<int> saturation{PLAYAPI_COLOR_NEUTRAL};
    std::atomic<int> hue{PLAYAPI_COLOR_NEUTRAL};
    std::atomic<int> volume{0xFFFF};
    std::atomic<bool> sound{false};
    std::atomic<int> openMode{PLAYAPI_MODE_REALTIME};
    std::atomic<int> displayBuffers{1};
    std::atomic<int> displayMode{0};
    std::atomic<bool> pictureByReference{false}; // PLAYAPI_FRAME_PICTURE instead of a contiguous copy
};

class CPortTable
{
public:
    static CPortTable& Instance();
    static bool ValidPort(int port) { return port >= 0 && port < PLAYAPI_MAX_PORTS; }

    SPortSettings* Settings(int port) { return ValidPort(port) ? &m_settings[port] : nullptr; }
    std::shared_ptr<CPlaySession> Session(int port);
    // Installs a session on a free port; false when the port is taken or invalid.
    bool Install(int port, const std::shared_ptr<CPlaySession>& session);
    // Takes the session off the port (null when none); the caller shuts it down.
    std::shared_ptr<CPlaySession> Remove(int port);
    void StopAllSound();

private:
    std::mutex m_mutex;
    SPortSettings m_settings[PLAYAPI_MAX_PORTS];
    std::shared_ptr<CPlaySession> m_sessions[PLAYAPI_MAX_PORTS];
};
