/*
 * Lets media tests run decode channels without a device and judge what they show. SetUpPlayers has
 * to succeed first: CFakePlayer finds its control functions in the library that call loaded, and
 * the channels find their decoders there too. Pictures then arrive in two ways, pushed by hand
 * through the fake player or encoded and fed as a live stream by CStreamFeeder, and the colour
 * helpers compare the result with what was sent.
 */
#pragma once
// Shared set-up of the media tests: a program folder whose SDK folder holds the real player
// stand-in (player 0) and two copies of the recording fake player (players 5 and 2), a decoder
// table that maps device SDK 7 to player 5 and 2 to player 2, and helpers to drive the fake and
// to feed encoded test streams.
#include "core/appcontext.h"
#include "frameheader.h"
#include "logic/playsdkbinding.h"
#include "logic/sdkmanager.h"
#include "media/decodechannel.h"
#include "testpictureencoder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace MediaTest {

constexpr int kRealPlayer = 0;
constexpr int kFakePlayer = 5;  // decodes device SDK 7
constexpr int kFakePlayer2 = 2; // decodes device SDK 2

// The decode number of a NetSDK entry is the fac number of the PlaySDK entry that decodes it, so
// device SDK 7 leads to librecplay.so.
inline const char* SdkList()
{
    return R"(<?xml version="1.0"?>
<NetSDK><Total Number="3">
  <NetSDKName path="libnone0.so" fac="0" Info="None 0" decode="0"/>
  <NetSDKName path="libnone7.so" fac="7" Info="None 7" decode="5"/>
  <NetSDKName path="libnone2.so" fac="2" Info="None 2" decode="2"/>
</Total></NetSDK>
<PlaySDK><Total Number="3">
  <PlaySDKName path="libplaysdk.so" fac="0" Dirpath="."/>
  <PlaySDKName path="librecplay.so" fac="5" Dirpath="."/>
  <PlaySDKName path="librecplay2.so" fac="2" Dirpath="."/>
</Total></PlaySDK>
)";
}

// Builds the program folder once per process and loads the players.
inline bool SetUpPlayers(QTemporaryDir& root)
{
    const QString sdk = root.filePath(QStringLiteral("bin/SDK"));
    if (!QDir().mkpath(sdk))
        return false;
    const QString real = QStringLiteral(LUMORA_SDK_DIR "/libplaysdk.so");
    const QString fake = QStringLiteral(REC_PLAY_FIXTURE);
    // Two file names for one library make the loader keep two instances, so each player has its
    // own log and failures.
    if (!QFile::copy(real, sdk + QStringLiteral("/libplaysdk.so"))
        || !QFile::copy(fake, sdk + QStringLiteral("/librecplay.so"))
        || !QFile::copy(fake, sdk + QStringLiteral("/librecplay2.so")))
        return false;
    QFile list(sdk + QStringLiteral("/SDKInfo.xml"));
    if (!list.open(QIODevice::WriteOnly) || list.write(SdkList()) < 0)
        return false;
    // Closing flushes the list to disk before LoadAll needs it.
    list.close();
    CAppContext::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    CSdkManager::GetInstance()->LoadAll();
    // Success is judged by the three players alone, as no NetSDK library is put into the folder.
    return CSdkManager::GetInstance()->IsPlaySdkLoaded(kRealPlayer)
        && CSdkManager::GetInstance()->IsPlaySdkLoaded(kFakePlayer)
        && CSdkManager::GetInstance()->IsPlaySdkLoaded(kFakePlayer2);
}

// The recording fake player of one player number.
class CFakePlayer
{
public:
    explicit CFakePlayer(int player = kFakePlayer)
        : m_lib(CSdkManager::GetInstance()->GetPlaySdk(player)
                    ? CSdkManager::GetInstance()->GetPlaySdk(player)->Library()
                    : nullptr)
    {
    }

    // The recorded state lives in the library, not in this object, so temporaries of one player
    // number share it.
    void Reset() { Call<void (*)()>("Rec_Reset")(); }
    void FailOn(const char* name) { Call<void (*)(const char*)>("Rec_FailOn")(name); }
    // Every open takes this long after it took effect (0: none).
    void SlowOpen(int microseconds) { Call<void (*)(int)>("Rec_SlowOpen")(microseconds); }
    QString Log()
    {
        char buffer[16384];
        Call<void (*)(char*, int)>("Rec_Log")(buffer, int(sizeof(buffer)));
        return QString::fromLatin1(buffer);
    }
    // The picture is handed over on the calling thread, so a test picks the thread by where it
    // calls this.
    bool Deliver(int port, const std::vector<uint8_t>& picture, int width, int height)
    {
        return Call<int (*)(int, const unsigned char*, int, int, int)>("Rec_Deliver")(
            port, picture.data(), int(picture.size()), width, height);
    }
    bool RaisePassword(int port, int value) { return Call<int (*)(int, int)>("Rec_RaisePassword")(port, value); }
    bool RaiseFileEnd(int port) { return Call<int (*)(int)>("Rec_RaiseFileEnd")(port); }

private:
    template <typename Fn>
    Fn Call(const char* name)
    {
        // The cast is unchecked: Fn must match the exported function's signature exactly.
        return reinterpret_cast<Fn>(dlsym(m_lib, name));
    }
    // Borrowed from the SDK manager, so it is not closed here.
    void* m_lib;
};

// A flat I420 picture of one colour.
inline std::vector<uint8_t> FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    // I420 holds full-size Y, then quarter-size U and V: 64x48 gives 3072 + 768 + 768 = 4608
    // bytes. Width and height should be even.
    std::vector<uint8_t> picture(size_t(width * height * 3 / 2), y);
    std::fill(picture.begin() + width * height, picture.begin() + width * height * 5 / 4, u);
    std::fill(picture.begin() + width * height * 5 / 4, picture.end(), v);
    return picture;
}

inline STestStreamSpec StreamSpec(int width = 320, int height = 240)
{
    STestStreamSpec spec;
    spec.deviceName = "MEDIATEST";
    spec.width = width;
    spec.height = height;
    spec.fps = 25;
    spec.seconds = 1;
    spec.keyInterval = 5;
    return spec;
}

// Feeds an encoded loop into a channel in real time, from its own thread, until stopped.
class CStreamFeeder
{
public:
    ~CStreamFeeder() { Stop(); }

    // The channel must outlive the feeding, and a running feeder must be stopped before it is
    // started again.
    bool Start(CDecodeChannel* channel, const STestStreamSpec& spec)
    {
        std::string error;
        if (!CTestPictureEncoder::EncodeLoop(spec, std::string(), m_frames, &error))
            return false;
        m_stop = false;
        m_thread = std::thread([this, channel, fps = spec.fps] {
            using Clock = std::chrono::steady_clock;
            // Due times count from the start, so delays do not add up: at 25 fps frame 10 is due
            // at 400 ms.
            const Clock::time_point start = Clock::now();
            const int64_t base = 1700000000000;
            // Ends by itself after 3000 frames, two minutes at 25 fps.
            for (int i = 0; !m_stop && i < 25 * 120; ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / fps));
                // A copy, because the header is rewritten. Time and sequence run on when the loop
                // repeats, so the channel sees one continuous stream.
                SMediaFrame frame = m_frames[size_t(i) % m_frames.size()];
                frame.header.timestampMs = base + int64_t(i) * 1000 / fps;
                frame.header.seq = uint32_t(i);
                std::vector<uint8_t> bytes;
                AppendFrame(bytes, frame);
                channel->InputData(0, bytes.data(), int(bytes.size()), 2);
                // Counts frames handed over, whether or not the channel took them.
                ++m_sent;
            }
        });
        return true;
    }

    // May be called repeatedly; it waits for the frame in hand, including its sleep.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    int Sent() const { return m_sent.load(); }

private:
    std::vector<SMediaFrame> m_frames;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
};

// The area is clipped to the image; if nothing is left the colour is invalid.
inline QColor MeanColour(const QImage& image, const QRect& area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Each component is compared alone: 191 against 151 passes, against 150 fails. An invalid colour
// reads as black.
inline bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The 75 % colour bars of the test picture, left to right, in RGB.
inline QColor BarColour(int bar)
{
    // The index must be 0 to 7; it is not checked.
    static const QColor kBars[8] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                                    QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),   QColor(0, 33, 76)};
    return kBars[bar];
}

} // namespace MediaTest
