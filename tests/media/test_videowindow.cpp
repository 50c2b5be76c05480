// Pictures from a decode channel through the window registry into video widgets.
#include "mediafixture.h"

#include "logic/objectregistry.h"
#include "media/decodesoftchannel.h"
#include "media/newplayer.h"
#include "media/videowidget.h"
#include "media/wndinfo.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace MediaTest;

namespace {

constexpr int kW = 320, kH = 240;

// Middle band of the picture: below the text lines, above the moving box.
QColor BarAt(const QImage& image, int bar, int bars = 8, int row = -1)
{
    const int x = (2 * bar + 1) * image.width() / (2 * bars);
    const int y = row >= 0 ? row : image.height() * 45 / 100;
    return MeanColour(image, QRect(x - 3, y - 3, 7, 7));
}

bool ShowsBars(const QImage& image, int first, int count)
{
    for (int i = 0; i < count; ++i)
        if (!Near(BarAt(image, i, count), BarColour(first + i)))
            return false;
    return true;
}

// Waits for a condition without running the GUI thread's event loop, so anything that happens
// meanwhile happened on another thread.
template <typename F>
bool WaitOffGui(F done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::yieldCurrentThread();
    return done();
}

// Hands one flat picture to the surface from a thread of its own, as a decoder does.
void PresentFromThread(const VideoSurfacePtr& surface, const std::vector<uint8_t>& i420, int w, int h,
                       QRect source = QRect())
{
    std::thread([&] {
        surface->Present(i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4, w, h, source);
    }).join();
}

void OverlayCallback(QPainter* painter, long user)
{
    painter->fillRect(QRect(0, 0, 8, 8), QColor(QRgb(user)));
}

} // namespace

class TestVideoWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    // A channel on the real player, showing the test stream in `widget`.
    struct SLive
    {
        CDecodeSoftChannel channel{5};
        CStreamFeeder feeder;
        ~SLive()
        {
            feeder.Stop();
            channel.StopPlay(0);
            channel.CloseStream(0);
        }
    };

    static bool StartLive(SLive& live, CVideoWidget& widget, int kind = 1)
    {
        live.channel.AddWindow(widget.WindowId(), 0, kind);
        return live.channel.OpenStream(0, 0, true) && live.channel.StartPlay(0)
            && live.feeder.Start(&live.channel, StreamSpec(kW, kH));
    }

    static void ShowVideo(CVideoWidget& widget, QSize size = QSize(kW, kH))
    {
        widget.resize(size);
        widget.SetVideoMode(true);
        widget.show();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(SetUpPlayers(m_root));
        NewPlayer::GetInstance();
    }

    // A stream reaches the widget: the grab shows the colour bars of the test picture.
    void streamReachesWidget()
    {
        CVideoWidget widget;
        QSignalSpy resized(&widget, &CVideoWidget::sig_VideoResize);
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget));
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->ShownCount() >= 5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 5000);
        // With its picture the window's waiting text is gone.
        QCOMPARE(widget.ShownText(), QString());
        QCOMPARE(widget.Surface()->CopiedCount(), quint64(0)); // the player's pictures, kept by reference
        QVERIFY(!resized.isEmpty());
        QCOMPARE(resized.first(), (QList<QVariant>{kW, kH}));
        QCOMPARE(live.channel.WindowCount(), 1);
    }

    void idleWindowShowsMessage()
    {
        CVideoWidget widget;
        widget.resize(200, 100);
        widget.SetMessage(QStringLiteral("No video"));
        widget.show();
        const QImage idle = widget.grab().toImage();
        QVERIFY(!Near(MeanColour(idle, QRect(0, 0, 10, 10)), QColor(0, 0, 0), 10));
        // Refresh off: the window belongs to the video (black until a picture arrives).
        widget.EnableRefresh(false);
        QVERIFY(widget.VideoMode());
        QVERIFY(widget.updatesEnabled());
        QVERIFY(Near(MeanColour(widget.grab().toImage(), QRect(0, 0, 10, 10)), QColor(0, 0, 0), 2));
        widget.EnableRefresh(true);
        QCOMPARE(widget.grab().toImage(), idle);
    }

    // A message is painted whole: in a small window (a 64-window split) in a smaller type rather
    // than with its end cut off; in a window with room in the widget's own type.
    void messageFitsItsWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("ownType");
        QTest::newRow("64-window split") << QSize(91, 47) << false;
        QTest::newRow("16-window split") << QSize(186, 119) << true;
    }
    void messageFitsItsWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, ownType);
        const QString text = QStringLiteral("Device logged out: the window plays again once it is logged in.");
        for (bool video : {false, true}) {
            CVideoWidget widget;
            widget.resize(size);
            widget.SetVideoMode(video);
            widget.SetMessage(text);
            const QFont type = widget.MessageFont();
            const QRect needed = QFontMetrics(type).boundingRect(widget.MessageRoom(),
                                                                 Qt::AlignCenter | Qt::TextWordWrap, text);
            QVERIFY2(widget.MessageRoom().contains(needed),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(widget.MessageRoom().width())
                                    .arg(widget.MessageRoom().height())));
            QCOMPARE(QFontInfo(type).pixelSize() == QFontInfo(widget.font()).pixelSize(), ownType);
            QVERIFY(QFontInfo(type).pixelSize() >= CVideoWidget::kLeastMessagePixels);
        }
    }

    // A window whose stream brings no picture (a decode password wanted, a device away) is black
    // in video mode: its message must show there too, and go when it is cleared.
    void videoWindowShowsMessage()
    {
        CVideoWidget widget;
        widget.resize(320, 180);
        widget.EnableRefresh(false);
        widget.show();
        const QRect middle(60, 70, 200, 40);
        auto lit = [&] {
            const QImage shot = widget.grab().toImage();
            int bright = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    bright += qGray(shot.pixel(x, y)) > 128 ? 1 : 0;
            return bright;
        };
        // Before its first picture the window says it waits for one.
        QCOMPARE(widget.ShownText(), CVideoWidget::WaitingText());
        QVERIFY(!CVideoWidget::WaitingText().isEmpty());
        const int waiting = lit();
        QVERIFY2(waiting > 20, "a window waiting for its first picture is silent");
        widget.SetMessage(QStringLiteral("Please input right decode password!"));
        QVERIFY(widget.VideoMode());
        QCOMPARE(widget.ShownText(), QStringLiteral("Please input right decode password!"));
        QVERIFY2(lit() > 20 && lit() != waiting, "the message is not drawn over the video");
        widget.SetMessage(QString());
        QCOMPARE(widget.ShownText(), CVideoWidget::WaitingText());
        QCOMPARE(lit(), waiting);
    }

    // Pausing holds the last picture and redraws it once a second; resuming plays on.
    void pauseAndRedraw()
    {
        CVideoWidget widget;
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget));
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->ShownCount() >= 3, 10000);
        WndInfoPtr info;
        QTRY_VERIFY(info = FindState(widget.WindowId()));

        QVERIFY(live.channel.Pause(0, true));
        QVERIFY(live.channel.Pause(0, true)); // a second pause keeps it paused
        QTRY_COMPARE(info->GetState(), int(CWndInfo::Paused));
        QTRY_VERIFY(info->TimerRunning());
        const int drawn = info->DrawCount();
        QTRY_VERIFY_WITH_TIMEOUT(info->DrawCount() >= drawn + 2, 5000);
        QVERIFY(ShowsBars(widget.grab().toImage(), 0, 8));
        // A zoom while paused shows at once on the held picture.
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(0, 48), QPoint(kW / 2, 144), true);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 4), 5000);
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(), QPoint(), false);

        QVERIFY(live.channel.Pause(0, false));
        QTRY_COMPARE(info->GetState(), int(CWndInfo::Playing));
        QTRY_VERIFY(!info->TimerRunning());
        const quint64 shown = widget.Surface()->ShownCount();
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->ShownCount() >= shown + 5, 5000);
    }

    // Zooming shows the selected part over the whole window; selecting again returns to all.
    void zoomAndBack()
    {
        CVideoWidget widget;
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 10000);
        // The left half of the picture, rows 48 to 144: the first four bars, twice as wide.
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(0, 48), QPoint(kW / 2, 144), true);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 4), 5000);
        QVERIFY(!ShowsBars(widget.grab().toImage(), 0, 8));
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(0, 48), QPoint(kW / 2, 144), true);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 5000);
        // The right half, then off.
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(kW / 2, 48), QPoint(kW, 144), true);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 4, 4), 5000);
        live.channel.SetZoomRegion(widget.WindowId(), QPoint(), QPoint(), false);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 5000);
    }

    // A zoom asked for while the window has no drawing area is ignored (no division by zero).
    void zoomWithoutArea()
    {
        CVideoWidget widget; // never shown: no drawing area
        CDecodeSoftChannel channel(6);
        channel.AddWindow(widget.WindowId(), 0, 1);
        WndInfoPtr info;
        QTRY_VERIFY(info = FindState(widget.WindowId()));
        QTRY_VERIFY(info->HasRenderer());
        channel.SetZoomRegion(widget.WindowId(), QPoint(10, 10), QPoint(100, 100), true);
        QCOMPARE(info->ZoomRegion(), QRect(QPoint(0, 0), QPoint(0, 0)));
        channel.RemoveAllWindows();
    }

    // A window that cannot be drawn into is tried again on a timer a few times, without holding up
    // the GUI thread, and then left alone.
    void rendererRetried()
    {
        CWndInfo::SetRendererRetry(20, 3);
        CDecodeSoftChannel channel(7);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be drawn into yet"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be drawn into yet"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be drawn into; pictures are dropped"));
        QElapsedTimer clock;
        clock.start();
        channel.AddWindow(999999, 0, 1); // names no window
        WndInfoPtr info;
        QTRY_VERIFY(info = FindState(999999));
        QTRY_COMPARE(info->GetState(), int(CWndInfo::Playing));
        QVERIFY(clock.elapsed() < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(info->RendererAttempts(), 3, 5000);
        QVERIFY(!info->HasRenderer());
        QVERIFY(!NewPlayer::GetInstance()->InputFrame(info->Ref(), FlatPicture(352, 288, 16, 128, 128).data(),
                                                      352 * 288 * 3 / 2, 352, 288));
        channel.RemoveAllWindows();
        CWndInfo::SetRendererRetry(5000, 12);
    }

    // The green selection rectangle and the draw callback's overlay, over the picture.
    void selectionRectangle()
    {
        CVideoWidget widget;
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 10000);
        live.channel.DrawRect(widget.WindowId(), QPoint(10, 100), QPoint(100, 150));
        auto* pair = new SDrawCallbackPair{OverlayCallback, long(qRgb(255, 0, 255))};
        live.channel.SetDrawCallback(widget.WindowId(), pair);
        const QColor green(0, 255, 0);
        QTRY_VERIFY_WITH_TIMEOUT(widget.grab().toImage().pixelColor(10, 120) == green, 5000);
        QImage shot = widget.grab().toImage();
        QCOMPARE(shot.pixelColor(55, 100), green);
        QCOMPARE(shot.pixelColor(100, 130), green);
        QCOMPARE(shot.pixelColor(55, 150), green);
        QVERIFY(shot.pixelColor(55, 125) != green);
        QVERIFY(shot.pixelColor(11, 120) != green);
        QTRY_VERIFY(Near(MeanColour(widget.grab().toImage(), QRect(1, 1, 6, 6)), QColor(255, 0, 255), 2));
        // Equal corners: no rectangle.
        live.channel.DrawRect(widget.WindowId(), QPoint(10, 100), QPoint(10, 100));
        QTRY_VERIFY_WITH_TIMEOUT(widget.grab().toImage().pixelColor(10, 120) != green, 5000);
    }

    // The window changes size, hides and is let go while pictures keep arriving.
    void resizeHideDetach()
    {
        CVideoWidget widget;
        QSignalSpy resized(&widget, &CVideoWidget::sig_VideoResize);
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget));
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 10000);

        widget.resize(160, 90);
        QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(widget.grab().toImage(), 0, 8), 5000);
        QCOMPARE(widget.grab().size(), QSize(160, 90));

        // Hidden: pictures still arrive, none is converted.
        widget.hide();
        QCoreApplication::processEvents();
        const quint64 shown = widget.Surface()->ShownCount();
        const quint64 presented = widget.Surface()->PresentedCount();
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->PresentedCount() >= presented + 10, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(widget.Surface()->ShownCount(), shown);
        widget.show();
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->ShownCount() > shown, 5000);

        // Let go: the window hears 0 x 0 and gets no more pictures.
        QCOMPARE(live.channel.RemoveWindow(widget.WindowId(), 0), 0);
        QCOMPARE(live.channel.RemoveWindow(widget.WindowId(), 0), 0);
        QTRY_COMPARE(resized.last(), (QList<QVariant>{0, 0}));
        QTRY_COMPARE(NewPlayer::GetInstance()->StateCount(), 0);
        const quint64 after = widget.Surface()->PresentedCount();
        const int sent = live.feeder.Sent();
        QTRY_VERIFY_WITH_TIMEOUT(live.feeder.Sent() >= sent + 10, 5000);
        QCOMPARE(widget.Surface()->PresentedCount(), after);
    }

    // The GUI thread only draws: a presented picture is converted to the window's size on the
    // decoding thread; a resize, a zoom or a window shown again converts the kept picture on a
    // worker; a hidden window converts nothing; a redraw of an unchanged picture converts nothing.
    void convertsOffTheGuiThread()
    {
        CVideoWidget widget;
        ShowVideo(widget, QSize(160, 120));
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const VideoSurfacePtr surface = widget.Surface();
        const qreal ratio = widget.devicePixelRatioF();
        const std::vector<uint8_t> white = FlatPicture(64, 48, 235, 128, 128);

        PresentFromThread(surface, white, 64, 48);
        QCOMPARE(surface->ConvertedCount(), quint64(1)); // done before Present returned
        QImage image;
        QVERIFY(surface->TakeNewest(image));
        QCOMPARE(image.size(), (QSizeF(160, 120) * ratio).toSize());
        QVERIFY(Near(MeanColour(image, QRect(QPoint(0, 0), image.size())), QColor(255, 255, 255), 8));

        // A resize: the worker makes the image of the new size while the GUI thread waits.
        widget.resize(80, 60);
        QVERIFY(WaitOffGui([&] { return surface->ConvertedCount() == 2; }));
        QVERIFY(surface->TakeNewest(image));
        QCOMPARE(image.size(), (QSizeF(80, 60) * ratio).toSize());

        // Left half of a picture whose left half is black: zoomed, the window turns black.
        std::vector<uint8_t> halves = white;
        for (int row = 0; row < 48; ++row)
            std::fill_n(halves.begin() + row * 64, 32, uint8_t(16));
        PresentFromThread(surface, halves, 64, 48);
        QCOMPARE(surface->ConvertedCount(), quint64(3));
        surface->Redraw(QRect(0, 0, 32, 48));
        QVERIFY(WaitOffGui([&] { return surface->ConvertedCount() == 4; }));
        QVERIFY(surface->TakeNewest(image));
        QVERIFY(Near(MeanColour(image, QRect(QPoint(0, 0), image.size())), QColor(0, 0, 0), 8));
        // Paused windows are redrawn on a timer: the same picture and part convert nothing again.
        for (int i = 0; i < 5; ++i)
            surface->Redraw(QRect(0, 0, 32, 48));
        QCOMPARE(surface->ConvertedCount(), quint64(4));

        // Hidden: pictures are kept, not converted; shown again, the newest is converted once.
        widget.hide();
        for (int i = 0; i < 10; ++i)
            PresentFromThread(surface, white, 64, 48);
        QCOMPARE(surface->ConvertedCount(), quint64(4));
        widget.show();
        QVERIFY(WaitOffGui([&] { return surface->ConvertedCount() == 5; }));
        QVERIFY(surface->TakeNewest(image));
        QVERIFY(Near(MeanColour(image, QRect(QPoint(0, 0), image.size())), QColor(255, 255, 255), 8));
        // What the window paints is what the workers made.
        PresentFromThread(surface, halves, 64, 48);
        surface->Redraw(QRect());
        QTRY_VERIFY_WITH_TIMEOUT(Near(MeanColour(widget.grab().toImage(), QRect(4, 20, 30, 20)), QColor(0, 0, 0), 8),
                                 5000);
        QVERIFY(Near(MeanColour(widget.grab().toImage(), QRect(46, 20, 30, 20)), QColor(255, 255, 255), 8));
    }

    // A picture held elsewhere is kept by reference: its planes (rows longer than the picture) are
    // read where they are, for the picture and for conversions on demand, and given back exactly
    // once when a newer picture or a clear replaces it.
    void pictureKeptByReference()
    {
        CVideoWidget widget;
        ShowVideo(widget, QSize(160, 120));
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const VideoSurfacePtr surface = widget.Surface();
        constexpr int w = 64, h = 48, pad = 16;
        // White picture, black padding: a reader that ignores the strides shows black.
        std::vector<uint8_t> y(size_t((w + pad) * h), 16), u(size_t((w + pad) / 2 * h / 2), 128),
            v(size_t((w + pad) / 2 * h / 2), 128);
        for (int row = 0; row < h; ++row)
            std::fill_n(y.begin() + row * (w + pad), w, uint8_t(235));
        const uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {w + pad, (w + pad) / 2, (w + pad) / 2};
        std::atomic<int> released{0};
        auto wrap = [&] { return CVideoPicture::Wrap(planes, strides, w, h, [&released] { ++released; }); };

        std::thread([&] { surface->Present(wrap(), QRect()); }).join();
        QCOMPARE(surface->ConvertedCount(), quint64(1));
        QImage image;
        QVERIFY(surface->TakeNewest(image));
        QVERIFY(Near(MeanColour(image, QRect(QPoint(0, 0), image.size())), QColor(255, 255, 255), 8));
        // A zoom converts the kept picture again on a worker; nothing was copied or given back.
        surface->Redraw(QRect(0, 0, 32, 24));
        QVERIFY(WaitOffGui([&] { return surface->ConvertedCount() == 2; }));
        QVERIFY(surface->TakeNewest(image));
        QVERIFY(Near(MeanColour(image, QRect(QPoint(0, 0), image.size())), QColor(255, 255, 255), 8));
        QCOMPARE(surface->CopiedCount(), quint64(0));
        QCOMPARE(released.load(), 0);

        std::thread([&] { surface->Present(wrap(), QRect()); }).join();
        QCOMPARE(released.load(), 1);
        surface->Clear();
        QCOMPARE(released.load(), 2);
        QVERIFY(!surface->TakeNewest(image));

        // A geometry that does not fit its rows is refused and given back at once.
        const int narrow[3] = {w - 2, w / 2, w / 2};
        QVERIFY(!CVideoPicture::Wrap(planes, narrow, w, h, [&released] { ++released; }));
        QVERIFY(!CVideoPicture::Wrap(planes, strides, 1, h, [&released] { ++released; }));
        QCOMPARE(released.load(), 4);
    }

    // A picture let go of (replaced by a newer one, or the window cleared) goes back to the player
    // after the surface's lock: the window paints meanwhile. The player's side here takes its
    // picture back only once the window has been served, or gives up after a few seconds.
    void pictureGivenBackOutsideTheLock_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("replaced by a newer picture") << false;
        QTest::newRow("window cleared") << true;
    }

    void pictureGivenBackOutsideTheLock()
    {
        QFETCH(bool, clear);
        const auto surface = std::make_shared<CVideoSurface>();
        constexpr int w = 64, h = 48;
        std::vector<uint8_t> i420(size_t(w * h * 3 / 2), 128);
        const uint8_t* const planes[3] = {i420.data(), i420.data() + w * h, i420.data() + w * h * 5 / 4};
        const int strides[3] = {w, w / 2, w / 2};
        std::mutex mutex;
        std::condition_variable changed;
        bool releasing = false, served = false, gaveUp = false;
        surface->Present(CVideoPicture::Wrap(planes, strides, w, h,
                                             [&] {
                                                 std::unique_lock<std::mutex> lock(mutex);
                                                 releasing = true;
                                                 changed.notify_all();
                                                 gaveUp = !changed.wait_for(lock, std::chrono::seconds(5),
                                                                            [&] { return served; });
                                             }),
                         QRect());
        std::thread decoder([&] {
            if (clear)
                surface->Clear();
            else
                surface->Present(CVideoPicture::Wrap(planes, strides, w, h, [] {}), QRect());
        });
        bool started = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            started = changed.wait_for(lock, std::chrono::seconds(10), [&] { return releasing; });
        }
        // The window's calls while the picture is being given back.
        QImage image;
        surface->TakeNewest(image);
        const QRect source = surface->Source();
        {
            std::lock_guard<std::mutex> lock(mutex);
            served = true;
        }
        changed.notify_all();
        decoder.join();
        QVERIFY2(started, "the first picture was never given back");
        QVERIFY2(!gaveUp, "the window waited for the player to take its picture back");
        QCOMPARE(source, QRect());
    }

    // Whatever the window's size (odd widths are converted into a row with a spare pixel, large
    // shrinks take the nearest pixel), the image has the window's size and shows the picture
    // unskewed and uncut: left half black, right half white, top to bottom, edge to edge.
    void windowSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("window");
        QTest::newRow("enlarged, even") << QSize(64, 48) << QSize(160, 120);
        QTest::newRow("enlarged, odd") << QSize(64, 48) << QSize(161, 121);
        QTest::newRow("shrunk a lot, odd") << QSize(704, 576) << QSize(237, 107);
        QTest::newRow("shrunk a lot, even") << QSize(1920, 1080) << QSize(316, 152);
        QTest::newRow("shrunk a little, odd") << QSize(320, 240) << QSize(239, 179);
        QTest::newRow("three pixels") << QSize(64, 48) << QSize(3, 3);
    }
    void windowSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, window);
        CVideoWidget widget;
        ShowVideo(widget, window);
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const VideoSurfacePtr surface = widget.Surface();
        const int w = picture.width(), h = picture.height();
        std::vector<uint8_t> halves = FlatPicture(w, h, 235, 128, 128);
        for (int row = 0; row < h; ++row)
            std::fill_n(halves.begin() + row * w, w / 2, uint8_t(16));
        PresentFromThread(surface, halves, w, h);
        QImage image;
        QVERIFY(surface->TakeNewest(image));
        const QSize size = (QSizeF(window) * widget.devicePixelRatioF()).toSize();
        QCOMPARE(image.size(), size);
        const int edge = std::max(1, size.width() / 4);
        for (int y : {0, size.height() / 2, size.height() - 1}) {
            QVERIFY2(Near(MeanColour(image, QRect(0, y, edge, 1)), QColor(0, 0, 0), 8), qPrintable(QString::number(y)));
            QVERIFY2(Near(MeanColour(image, QRect(size.width() - edge, y, edge, 1)), QColor(255, 255, 255), 8),
                     qPrintable(QString::number(y)));
            QVERIFY2(Near(image.pixelColor(0, y), QColor(0, 0, 0), 8), qPrintable(QString::number(y)));
            QVERIFY2(Near(image.pixelColor(size.width() - 1, y), QColor(255, 255, 255), 8),
                     qPrintable(QString::number(y)));
        }
    }

    // A window of kind 4 never hears of the picture size.
    void previewWindowGetsNoResize()
    {
        CVideoWidget widget;
        QSignalSpy resized(&widget, &CVideoWidget::sig_VideoResize);
        ShowVideo(widget);
        SLive live;
        QVERIFY(StartLive(live, widget, 4));
        QTRY_VERIFY_WITH_TIMEOUT(widget.Surface()->ShownCount() >= 3, 10000);
        live.channel.RemoveWindow(widget.WindowId(), 0);
        QCoreApplication::processEvents();
        QVERIFY(resized.isEmpty());
    }

    // Windows destroyed and registries torn down while pictures arrive do not bring the program down.
    void widgetDestroyedWhilePicturesArrive()
    {
        SLive live;
        auto* widget = new CVideoWidget;
        ShowVideo(*widget);
        QVERIFY(StartLive(live, *widget));
        QTRY_VERIFY_WITH_TIMEOUT(widget->Surface()->ShownCount() >= 3, 10000);
        const int id = widget->WindowId();
        const VideoSurfacePtr surface = widget->Surface();
        delete widget;
        QVERIFY(!CObjectRegistry::GetInstance()->Contains(id));
        const quint64 presented = surface->PresentedCount();
        QTRY_VERIFY_WITH_TIMEOUT(surface->PresentedCount() >= presented + 5, 5000); // still handed over, harmlessly
        QCOMPARE(live.channel.RemoveWindow(id, 0), 0);
    }

    // Pictures of a size the window has no buffer for are never copied; a refused size is tried
    // again with the next picture; a paused window skips pictures of another size.
    void pictureSizes()
    {
        CVideoWidget widget;
        ShowVideo(widget, QSize(64, 48));
        CFakePlayer fake;
        CDecodeSoftChannel channel(30);
        channel.AddWindow(widget.WindowId(), 0, 1);
        QVERIFY(channel.OpenStream(0, 7, true));
        QVERIFY(channel.StartPlay(0));
        WndInfoPtr info;
        QTRY_VERIFY(info = FindState(widget.WindowId()));
        QTRY_COMPARE(info->GetState(), int(CWndInfo::Playing));

        const std::vector<uint8_t> white = FlatPicture(64, 48, 235, 128, 128);
        QVERIFY(fake.Deliver(30, white, 64, 48));
        QCOMPARE(info->PictureSize(), QSize(64, 48));
        QCOMPARE(info->DrawCount(), 1);
        // Too large to hold: refused, the stored size drops to 0 x 0, nothing is drawn.
        QVERIFY(fake.Deliver(30, std::vector<uint8_t>(16), 9000, 2));
        QCOMPARE(info->PictureSize(), QSize(0, 0));
        QCOMPARE(info->DrawCount(), 1);
        // A short picture is not read past its end.
        QVERIFY(fake.Deliver(30, std::vector<uint8_t>(100, 16), 64, 48));
        QCOMPARE(info->DrawCount(), 1);
        QVERIFY(fake.Deliver(30, white, 64, 48));
        QCOMPARE(info->DrawCount(), 2);
        QCOMPARE(widget.Surface()->CopiedCount(), quint64(2)); // valid only during the call: copied

        // Paused: the buffer keeps its size and a smaller picture is skipped.
        QVERIFY(channel.Pause(0, true));
        QTRY_COMPARE(info->GetState(), int(CWndInfo::Paused));
        const std::vector<uint8_t> black = FlatPicture(32, 24, 16, 128, 128);
        QVERIFY(fake.Deliver(30, black, 32, 24));
        QCOMPARE(info->PictureSize(), QSize(64, 48));
        QCOMPARE(info->DrawCount(), 2);
        QTRY_VERIFY(Near(MeanColour(widget.grab().toImage(), QRect(10, 10, 40, 30)), QColor(255, 255, 255), 8));
        channel.StopPlay(0);
        channel.CloseStream(0);
    }

    // After a maximise every window is held for a moment without blocking the GUI thread, then
    // returns to what it was doing.
    void holdAfterMaximise()
    {
        CFakePlayer fake;
        CVideoWidget playing, paused;
        ShowVideo(playing, QSize(64, 48));
        ShowVideo(paused, QSize(64, 48));
        CDecodeSoftChannel a(31), b(32);
        a.AddWindow(playing.WindowId(), 0, 1);
        b.AddWindow(paused.WindowId(), 0, 1);
        QVERIFY(a.OpenStream(0, 7, true) && a.StartPlay(0));
        QVERIFY(b.OpenStream(0, 7, true) && b.StartPlay(0));
        WndInfoPtr ia, ib;
        QTRY_VERIFY(ia = FindState(playing.WindowId()));
        QTRY_VERIFY(ib = FindState(paused.WindowId()));
        QTRY_COMPARE(ia->GetState(), int(CWndInfo::Playing));
        QVERIFY(b.Pause(0, true));
        QTRY_COMPARE(ib->GetState(), int(CWndInfo::Paused));

        NewPlayer::GetInstance()->SetHoldDuration(300);
        QElapsedTimer clock;
        clock.start();
        NewPlayer::GetInstance()->WinMaxPauseWnd();
        QVERIFY(clock.elapsed() < 200);
        QCOMPARE(ia->GetState(), int(CWndInfo::Held));
        QCOMPARE(ib->GetState(), int(CWndInfo::Held));
        const std::vector<uint8_t> grey = FlatPicture(64, 48, 128, 128, 128);
        QVERIFY(fake.Deliver(31, grey, 64, 48));
        QCOMPARE(ia->DrawCount(), 0); // nothing is drawn while held
        QTRY_COMPARE(ia->GetState(), int(CWndInfo::Playing));
        QCOMPARE(ib->GetState(), int(CWndInfo::Paused));
        QTRY_VERIFY(ib->TimerRunning());
        QVERIFY(!ia->TimerRunning());
        QVERIFY(fake.Deliver(31, grey, 64, 48));
        QCOMPARE(ia->DrawCount(), 1);
        NewPlayer::GetInstance()->SetHoldDuration(1000);
        a.StopPlay(0);
        b.StopPlay(0);
        a.CloseStream(0);
        b.CloseStream(0);
    }

private:
    static WndInfoPtr FindState(int windowId) { return NewPlayer::GetInstance()->FindByWindow(windowId); }
};

QTEST_MAIN(TestVideoWindow)
#include "test_videowindow.moc"
