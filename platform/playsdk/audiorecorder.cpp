/*
 * Captures mono audio and hands it to a callback in blocks of a fixed byte length. The sound comes
 * from the default input device through Qt, or from a generated sine tone when a test variable is
 * set. Open checks the format and starts one of the two sources on its own thread, and Close stops
 * it and waits for that thread. The callback runs there, so it must not call Close itself. One
 * capture can be open at a time, and m_mutex keeps Open and Close apart.
 */
#include "audiorecorder.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

// Lives on its own thread with an event loop; chops what the device delivers into buffers.
class CQtAudioCapture : public QObject
{
public:
    CQtAudioCapture(PlayApiAudioCaptureCallback cb, void* user, int length) : m_cb(cb), m_user(user), m_length(length)
    {
    }

    bool Start(const QAudioFormat& format)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !device.isFormatSupported(format))
            return false;
        // Created here and not in the constructor, because Start runs on the capture thread and
        // the source must belong to it.
        m_source = new QAudioSource(device, format, this);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            delete m_source;
            m_source = nullptr;
            return false;
        }
        QObject::connect(m_io, &QIODevice::readyRead, this, [this] { OnReady(); });
        return true;
    }

    void Stop()
    {
        if (m_source) {
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
        }
    }

private:
    void OnReady()
    {
        m_buffer.append(m_io->readAll());
        qsizetype at = 0;
        // Only full blocks go out and the rest waits for more data: with m_length 640 and 1500
        // bytes buffered, two blocks are delivered and 220 bytes stay.
        while (m_buffer.size() - at >= m_length) {
            m_cb(m_buffer.constData() + at, m_length, m_user);
            at += m_length;
        }
        m_buffer.remove(0, at);
    }

    PlayApiAudioCaptureCallback m_cb;
    void* m_user;
    int m_length;
    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    QByteArray m_buffer;
};

CAudioRecorder& CAudioRecorder::Instance()
{
    static CAudioRecorder recorder;
    return recorder;
}

CAudioRecorder::~CAudioRecorder()
{
    // A tone still running at exit is stopped; a Qt capture cannot be stopped this late (its
    // application may be gone) and ends with the process.
    m_stop = true;
    if (m_tone.joinable())
        m_tone.join();
}

bool CAudioRecorder::Open(PlayApiAudioCaptureCallback callback, int bits, int rate, int length, void* user,
                          std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_open)
        return fail("capture already open");
    // Accepts 8 or 16 bits, 8000 to 48000 Hz and blocks of up to 1 MiB (1048576 bytes).
    if (!callback || (bits != 8 && bits != 16) || rate < 8000 || rate > 48000 || length <= 0 || length > (1 << 20))
        return fail("bad capture format");
    m_callback = callback;
    m_user = user;
    m_bits = bits;
    m_rate = rate;
    m_length = length;
    m_stop = false;
    if (const char* tone = std::getenv("LUMORA_PLAYSDK_TEST_TONE")) {
        const int frequency = std::atoi(tone);
        // A tone must lie below half the sample rate to be representable: at 8000 Hz, 1 to 3999
        // are accepted. Text that is not a number becomes 0 and is refused.
        if (frequency <= 0 || frequency >= rate / 2)
            return fail("bad test tone frequency");
        m_tone = std::thread([this, frequency] { RunTone(frequency); });
        m_open = true;
        return true;
    }
    if (!QCoreApplication::instance())
        return fail("no application for audio capture");
    if (QMediaDevices::audioInputs().isEmpty())
        return fail("no audio input device");
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    auto* capture = new CQtAudioCapture(callback, user, length);
    auto* thread = new QThread;
    // Moved before any work is done, so that Start and the readyRead handling run in the new
    // thread's event loop.
    capture->moveToThread(thread);
    thread->start();
    bool ok = false;
    // The blocking call returns after Start has finished, which keeps the captured references
    // valid and sets ok in time.
    QMetaObject::invokeMethod(
        capture, [&] { ok = capture->Start(format); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        // The object is deleted on its own thread, and before quit, because the queued call needs
        // a running event loop.
        QMetaObject::invokeMethod(
            capture, [capture] { delete capture; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
        return fail("the audio input device cannot be opened");
    }
    m_capture = capture;
    m_qtThread = thread;
    m_open = true;
    return true;
}

bool CAudioRecorder::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    // RunTone looks at the flag once per block, so the join below can take about one block's
    // duration.
    m_stop = true;
    if (m_tone.joinable())
        m_tone.join();
    if (m_capture) {
        CQtAudioCapture* capture = m_capture;
        // The source is stopped and deleted on the thread that made it; the call has to finish
        // before quit ends the event loop.
        QMetaObject::invokeMethod(
            capture,
            [capture] {
                capture->Stop();
                delete capture;
            },
            Qt::BlockingQueuedConnection);
        m_qtThread->quit();
        m_qtThread->wait();
        delete m_qtThread;
        m_capture = nullptr;
        m_qtThread = nullptr;
    }
    m_open = false;
    return true;
}

void CAudioRecorder::RunTone(int frequency)
{
    const int bytesPerSample = m_bits / 8;
    const int samples = m_length / bytesPerSample;
    std::vector<uint8_t> buffer(size_t(m_length), 0);
    // Duration of one block: 640 bytes at 16 bits are 320 samples, which at 8000 Hz last 40000
    // microseconds.
    const auto period = std::chrono::microseconds(int64_t(samples) * 1000000 / m_rate);
    auto next = std::chrono::steady_clock::now();
    // Counts samples across blocks, so the sine continues without a jump at block borders.
    int64_t n = 0;
    while (!m_stop) {
        for (int i = 0; i < samples; ++i, ++n) {
            // Half of full scale, so 16-bit samples stay within 16383 either side of zero.
            const double v = std::sin(2.0 * M_PI * frequency * double(n) / m_rate) * 0.5;
            if (bytesPerSample == 2) {
                const int16_t s = int16_t(v * 32767);
                buffer[size_t(i) * 2] = uint8_t(s & 0xff);
                buffer[size_t(i) * 2 + 1] = uint8_t((s >> 8) & 0xff);
            } else {
                // 8-bit samples are unsigned with silence at 128, so the values stay between 64
                // and 191.
                buffer[size_t(i)] = uint8_t(128 + v * 127);
            }
        }
        m_callback(buffer.data(), m_length, m_user);
        // The wake-up time advances by whole periods from the start, so time spent in the callback
        // does not add up to a drift.
        next += period;
        std::this_thread::sleep_until(next);
    }
}
