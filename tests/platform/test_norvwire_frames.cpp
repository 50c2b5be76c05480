// The frame parser: whole frames in any chunking, and every kind of bad input an error.
#include "norvcodec.h"
#include "norvframe.h"

#include <QtTest>

using namespace norvwire;

// Covers three layers: EncodeFrame against FrameReader, Writer against the bounds-checked Reader,
// and the fixed-size text fields. The tests share no state.
class TestNorvwireFrames : public QObject
{
    Q_OBJECT
private slots:
    void framesSurviveAnyChunking();
    void badInput_data();
    void badInput();
    void readerBoundsChecked();
    void copyTextCutsOnCharacterBoundary();
};

void TestNorvwireFrames::framesSurviveAnyChunking()
{
    std::vector<uint8_t> stream;
    // Payloads run from 0 to 400 bytes, so the stream includes an empty frame, and type, number
    // and size differ per frame to expose a mix-up.
    for (int i = 0; i < 5; ++i) {
        const auto f = EncodeFrame(uint16_t(10 + i), uint32_t(i + 1),
                                   std::vector<uint8_t>(size_t(i * 100), uint8_t(i)));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Chunks of one byte split the stream at every possible place; the full size delivers all five
    // frames in one feed, so Next has to be drained in a loop.
    for (size_t chunk : {size_t(1), size_t(7), size_t(16), stream.size()}) {
        FrameReader r;
        int got = 0;
        for (size_t off = 0; off < stream.size(); off += chunk) {
            r.Feed(stream.data() + off, std::min(chunk, stream.size() - off));
            Frame f;
            while (r.Next(f) == FrameReader::Ready) {
                QCOMPARE(int(f.type), 10 + got);
                QCOMPARE(f.seq, uint32_t(got + 1));
                QCOMPARE(f.payload.size(), size_t(got * 100));
                ++got;
            }
        }
        // The loop also ends on an error, so this count is what shows that all frames arrived.
        QCOMPARE(got, 5);
        QCOMPARE(r.Buffered(), size_t(0));
    }
}

void TestNorvwireFrames::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QByteArray good;
    const auto f = EncodeFrame(kPing, 1, {});
    good = QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size()));
    QByteArray version = good;
    version[4] = 9;
    QByteArray huge = good;
    // Sets the length's top byte, giving 0x7f000000, about 2.1 billion. No payload follows, so the
    // reader has to refuse on the length alone.
    huge[15] = char(0x7f); // length far above the limit
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\n") << "magic";
    // A single byte must already fail: the reader may not wait for the rest of a header that
    // cannot match.
    QTest::newRow("one wrong byte") << QByteArray("X") << "magic";
    QTest::newRow("bad version") << version << "version";
    QTest::newRow("oversized") << huge << "oversized";
}

void TestNorvwireFrames::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    FrameReader r;
    r.Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    Frame f;
    QCOMPARE(r.Next(f), FrameReader::Error);
    QVERIFY2(QString::fromStdString(r.ErrorText()).contains(error), r.ErrorText().c_str());
    // The error is sticky: later good bytes do not revive the stream.
    const auto ok = EncodeFrame(kPing, 2, {});
    r.Feed(ok.data(), ok.size());
    QCOMPARE(r.Next(f), FrameReader::Error);
}

void TestNorvwireFrames::readerBoundsChecked()
{
    Writer w;
    w.I32(7).Str("abc").Blob(std::vector<uint8_t>(10, 1));
    std::vector<uint8_t> data = w.Data();
    Reader r(data);
    int32_t v;
    std::string s;
    std::vector<uint8_t> b;
    QVERIFY(r.I32(v) && v == 7);
    QVERIFY(r.Str(s) && s == "abc");
    QVERIFY(!r.Blob(b, 5)); // longer than the caller allows
    QVERIFY(!r.Ok());
    // The blob still announces 10 bytes but 7 are left, so it must fail even though the limit of
    // 100 allows it.
    data.resize(data.size() - 3); // truncated blob
    Reader t(data);
    t.I32(v);
    t.Str(s);
    QVERIFY(!t.Blob(b, 100));
    // A negative length never reads.
    Writer neg;
    // Str reads this number as its length.
    neg.I32(-5);
    Reader n(neg.Data());
    QVERIFY(!n.Str(s));
}

void TestNorvwireFrames::copyTextCutsOnCharacterBoundary()
{
    char field[6];
    // The text needs 6 bytes plus a terminator. Cutting at 5 would split the second é, so the copy
    // stops after 4.
    CopyText(field, sizeof field, "ab\xc3\xa9\xc3\xa9"); // "abéé": the second é does not fit
    QCOMPARE(QByteArray(field), QByteArray("ab\xc3\xa9"));
    CopyText(field, sizeof field, "abc");
    QCOMPARE(FieldText(field, sizeof field), std::string("abc"));
}

QTEST_GUILESS_MAIN(TestNorvwireFrames)
#include "test_norvwire_frames.moc"
