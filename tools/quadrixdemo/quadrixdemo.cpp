// quadrix_demo: a live grid of test streams for looking at the grid by eye. The moving test pictures
// of the device simulator are encoded once, then fed in real time through the player stand-in and
// the decode channels into the grid's video windows.
//   quadrix_demo [--windows N] [--seconds S] [--width W --height H] [--grab FILE]
// --seconds ends the demo by itself (0: runs until the window is closed); --grab saves a picture of
// the grid just before.
#include "quadrix/quadrix.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/startup.h"
#include "logic/sdkmanager.h"
#include "media/decodechannel.h"
#include "media/decodechannelpool.h"
#include "media/newplayer.h"
#include "media/videowidget.h"
#include "widgets/quadrixhost.h"
#include "testpictureencoder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct SFeed
{
    CDecodeChannel* channel = nullptr;
    int port = -1;
    std::vector<SMediaFrame> frames;
};

// Sends every stream's next picture each 1/25 s, looping, with rising sequence numbers and times.
void FeedLoop(std::vector<SFeed>& feeds, const std::atomic<bool>& stop)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    // Live streams carry wall-clock times.
    const int64_t t0 = QDateTime::currentMSecsSinceEpoch();
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; !stop.load(); ++i) {
        for (SFeed& feed : feeds) {
            SMediaFrame frame = feed.frames[i % feed.frames.size()];
            frame.header.seq = i;
            frame.header.timestampMs = t0 + int64_t(i) * 40;
            bytes.clear();
            AppendFrame(bytes, frame);
            feed.channel->InputData(0, bytes.data(), int(bytes.size()), 2);
        }
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption windowsOption(QStringLiteral("windows"), QStringLiteral("Windows with video (1-16)."),
                                     QStringLiteral("n"), QStringLiteral("9"));
    QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                     QStringLiteral("Stop after this many seconds (0: never)."), QStringLiteral("s"),
                                     QStringLiteral("0"));
    QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Picture width."), QStringLiteral("w"),
                                   QStringLiteral("704"));
    QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Picture height."), QStringLiteral("h"),
                                    QStringLiteral("576"));
    QCommandLineOption skinOption(QStringLiteral("skin"),
                                  QStringLiteral("1 dark, 2 light (default: as Config.ini says, else dark)."),
                                  QStringLiteral("n"));
    QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Save a picture of the grid at the end."),
                                  QStringLiteral("file"));
    parser.addOptions({windowsOption, secondsOption, widthOption, heightOption, skinOption, grabOption});
    parser.process(app);
    const int windows = qBound(1, parser.value(windowsOption).toInt(), 16);
    const int seconds = qMax(0, parser.value(secondsOption).toInt());

    // The program's own folders: skins, language and the SDK list of the run-time tree.
    CAppContext::SetProgramFolder(QCoreApplication::applicationDirPath());
    CAppContext* context = CAppContext::GetInstance();
    const int skin = parser.isSet(skinOption) ? parser.value(skinOption).toInt()
                                              : (context->nStyle ? context->nStyle : 1);
    const QString skinFolder = QDir(QCoreApplication::applicationDirPath()
                                    + (skin == 2 ? QStringLiteral("/../ResourcesWhite")
                                                 : QStringLiteral("/../ResourcesBlank")))
                                   .absolutePath();
    context->nStyle = skin == 2 ? 2 : 1;
    context->strResourceFolder = skinFolder;
    context->strQssFolder = skinFolder + QStringLiteral("/Qss");
    app.setStyleSheet(LoadStyleSheet(context->strQssFolder, context->strResourceFolder));
    CInitLanguage::GetInstance()->Init(QCoreApplication::applicationDirPath());
    CInitLanguage::GetInstance()->SelectLanguage();
    CQuadrix::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
    CQuadrixHost::Install();
    CSdkManager::GetInstance()->LoadAll();
    if (!CSdkManager::GetInstance()->IsPlaySdkLoaded(0)) {
        std::fprintf(stderr, "quadrix_demo: the player stand-in is not in %s/SDK\n",
                     qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    NewPlayer::GetInstance();
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    pool->CreateChannels(CDecodeChannelPool::kMaxChannels);

    CQuadrix grid(nullptr, WND_TYPE_LIVE, 16);
    grid.setWindowTitle(QStringLiteral("quadrix_demo"));
    grid.SetShowWndNo(windows);
    grid.resize(1280, 800);

    const std::string cache = (QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                               + QStringLiteral("/quadrix_demo"))
                                  .toStdString();
    QDir().mkpath(QString::fromStdString(cache));
    std::vector<SFeed> feeds;
    for (int w = 0; w < windows; ++w) {
        STestStreamSpec spec;
        spec.deviceName = "DEMO";
        spec.channel = w + 1;
        spec.width = parser.value(widthOption).toInt();
        spec.height = parser.value(heightOption).toInt();
        SFeed feed;
        std::string error;
        if (!CTestPictureEncoder::EncodeLoop(spec, cache, feed.frames, &error) || feed.frames.empty()) {
            std::fprintf(stderr, "quadrix_demo: cannot encode the test stream: %s\n", error.c_str());
            return 1;
        }
        auto* video = qobject_cast<CVideoWidget*>(grid.GetHWND(w));
        feed.port = pool->AcquirePort();
        feed.channel = feed.port >= 0 ? pool->GetChannel(feed.port) : nullptr;
        if (!video || !feed.channel) {
            std::fprintf(stderr, "quadrix_demo: no decode channel for window %d\n", w);
            return 1;
        }
        feed.channel->AddWindow(video->WindowId(), 0, 1);
        if (!feed.channel->OpenStream(0, 0, true) || !feed.channel->StartPlay(0)) {
            std::fprintf(stderr, "quadrix_demo: cannot open decode channel %d\n", feed.port);
            return 1;
        }
        grid.EnableRefresh(w, false);
        grid.SetTitle(w, QStringLiteral("DEMO:%1").arg(w + 1));
        grid.SetToolBtnEnable(true, true);
        feeds.push_back(std::move(feed));
    }
    for (int w = windows; w < 16; ++w)
        grid.SetMessage(w, QStringLiteral("No video"));
    grid.show();

    std::atomic<bool> stop{false};
    std::thread sender([&] { FeedLoop(feeds, stop); });
    if (seconds > 0) {
        QTimer::singleShot(seconds * 1000, &app, [&] {
            if (parser.isSet(grabOption) && !grid.grab().save(parser.value(grabOption)))
                std::fprintf(stderr, "quadrix_demo: cannot write %s\n", qPrintable(parser.value(grabOption)));
            QCoreApplication::quit();
        });
    }
    const int result = app.exec();
    stop = true;
    sender.join();
    for (SFeed& feed : feeds) {
        feed.channel->StopPlay(0);
        feed.channel->CloseStream(0);
        pool->ReleasePort(feed.port);
    }
    CDecodeChannelPool::DestroyInstance();
    return result;
}
