// Microphone capture with the test tone in place of a device.
#include "playapi.h"

#include <QtTest>

#include <atomic>
#include <cmath>

namespace {
// Filled by the capture callback through its user pointer and polled by the test; the atomics
// allow the two to run on different threads.
struct SCapture
{
    std::atomic<int> buffers{0};
    std::atomic<int> badLength{0};
    std::atomic<int> peak{0};
    static void On(const void* data, int length, void* user)
    {
        auto* c = static_cast<SCapture*>(user);
        if (length != 320)
            ++c->badLength;
        const auto* s = static_cast<const int16_t*>(data);
        int peak = 0;
        // Length counts bytes, so 320 give 160 samples; widening to int first lets -32768 become
        // 32768.
        for (int i = 0; i < length / 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        // Holds the latest buffer's peak, not the run's maximum, and is stored before the count
        // that the test waits on.
        c->peak = peak;
        ++c->buffers;
    }
};
} // namespace

class TestPlaySdkTone : public QObject
{
    Q_OBJECT
private slots:
    void toneArrivesInBuffersOfTheAskedLength()
    {
        SPlayApi api;
        QString missing;
        QVERIFY2(api.Load(&missing), qPrintable(missing));
        SCapture c;
        // The refused open must leave nothing open, or the next one would fail.
        QVERIFY(!api.OpenAudioRecord(SCapture::On, 12, 8000, 320, 0, &c)); // no such sample size
        QVERIFY(api.OpenAudioRecord(SCapture::On, 16, 8000, 320, 0, &c));
        QVERIFY(!api.OpenAudioRecord(SCapture::On, 16, 8000, 320, 0, &c)); // one capture at a time
        QTRY_VERIFY_WITH_TIMEOUT(c.buffers.load() >= 5, 10000);
        QVERIFY(api.CloseAudioRecord());
        // Taken once close has returned, so a late callback would show as a higher count below.
        const int after = c.buffers.load();
        QCOMPARE(c.badLength.load(), 0);
        QVERIFY(c.peak.load() > 8000); // a tone, not silence
        QVERIFY(!api.CloseAudioRecord());
        QCOMPARE(c.buffers.load(), after); // nothing after close
    }
};

QTEST_GUILESS_MAIN(TestPlaySdkTone)
#include "test_playsdk_tone.moc"
