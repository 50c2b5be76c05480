/*
 * Replaces audio hardware with state that a test can switch and read. Opening a capture stores the
 * callback and its user pointer, Capture() then feeds buffers through them, and closing clears
 * both. In the other direction, audio is accepted only for ports that are open and is stored with
 * its port number. One mutex guards the callback, the ports and the received audio.
 */
#pragma once
// Stands in for the decode channel pool's microphone capture and talk port: the test plays the
// capture thread, and the device's audio fed into the port is kept for checking.
#include "logic/talkaudioservice.h"

#include <QByteArray>
#include <QVector>

#include <mutex>
#include <thread>
#include <vector>

class CFakeTalkAudio : public CTalkAudioService
{
public:
    struct CaptureParams
    {
        int bits = 0, rate = 0, length = 0, sdk = -1;
    };

    bool OpenAudioCapture(CaptureCallback callback, int bitsPerSample, int sampleRate, int bufferLength, int,
                          void* user, int sdkNumber) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the check, so refused attempts are included.
        ++m_captureOpens;
        if (!m_captureWorks)
            return false;
        m_callback = callback;
        m_user = user;
        m_capture = {bitsPerSample, sampleRate, bufferLength, sdkNumber};
        return true;
    }
    void CloseAudioCapture(int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Closing when nothing is open changes nothing and is not counted.
        if (m_callback)
            ++m_captureCloses;
        m_callback = nullptr;
        m_user = nullptr;
    }
    bool OpenTalkAudioPort(int port, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_portWorks)
            return false;
        m_openPorts.append(port);
        return true;
    }
    void CloseTalkAudioPort(int port, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removes a single entry, so a port opened twice stays open until its second close.
        m_openPorts.removeOne(port);
    }
    bool InputTalkAudio(int port, int, const void* data, int length, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_openPorts.contains(port))
            return false;
        // The bytes are copied, so the caller may reuse its buffer after the call.
        m_received.append({port, QByteArray(static_cast<const char*>(data), length)});
        return true;
    }

    // Plays the capture thread: hands each buffer to the capture callback, from another thread.
    // Hands the buffers to the capture callback on a thread of its own; how many reached one.
    int Capture(const QVector<QByteArray>& buffers)
    {
        int delivered = 0;
        std::thread capture([&] {
            for (const QByteArray& b : buffers) {
                // The mutex stays held during the callback, so once CloseAudioCapture() has
                // returned no callback is running. The callback must not call the locking methods
                // of this object, or it would block on itself. The lock is taken per buffer, so a
                // close can fall between two: of three buffers with a close after the first, one
                // is delivered.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_callback) {
                    m_callback(b.constData(), int(b.size()), m_user);
                    ++delivered;
                }
            }
        });
        // Joining first makes reading the count safe without a lock of its own.
        capture.join();
        return delivered;
    }

    void SetCaptureWorks(bool on) { m_captureWorks = on; }
    void SetPortWorks(bool on) { m_portWorks = on; }
    bool Capturing()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callback != nullptr;
    }
    CaptureParams LastCapture()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capture;
    }
    QVector<int> OpenPorts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_openPorts;
    }
    QVector<QPair<int, QByteArray>> Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    void ClearReceived()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
    }

private:
    std::mutex m_mutex;
    CaptureCallback m_callback = nullptr;
    void* m_user = nullptr;
    CaptureParams m_capture;
    bool m_captureWorks = true;
    bool m_portWorks = true;
    int m_captureOpens = 0;
    int m_captureCloses = 0;
    QVector<int> m_openPorts;
    QVector<QPair<int, QByteArray>> m_received;
};
