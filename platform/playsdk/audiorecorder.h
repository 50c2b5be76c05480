#pragma once
// Microphone capture for voice talk: PCM buffers of a fixed length handed to a callback on a capture
// thread. Uses Qt Multimedia's default input device; without a running Qt application or an input
// device, opening fails. For tests, LUMORA_PLAYSDK_TEST_TONE=<Hz> replaces the device by a sine tone.
#include "playsdk.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class QThread;
class CQtAudioCapture;

class CAudioRecorder
{
public:
    static CAudioRecorder& Instance();
    ~CAudioRecorder();
    bool Open(PlayApiAudioCaptureCallback callback, int bits, int rate, int bufferLength, void* user,
              std::string* error);
    bool Close();

private:
    void RunTone(int frequency);

    std::mutex m_mutex;
    bool m_open = false;
    PlayApiAudioCaptureCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_bits = 16, m_rate = 8000, m_length = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_tone;
    QThread* m_qtThread = nullptr;
    CQtAudioCapture* m_capture = nullptr;
};
