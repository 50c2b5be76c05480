// G.711 coding of the talk session against known codes and the ITU-T reference, and the talk
// packets built from captured buffers.
#include "logic/g711encoder.h"
#include "logic/talksession.h"

#include "g711.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// The samples as raw bytes in the machine's byte order, which is how the encoders take captured
// audio: 1000 (0x03E8) becomes E8 03 on a little-endian machine.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

} // namespace

class TestG711Encoder : public QObject
{
    Q_OBJECT

private slots:
    void knownCodes_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("alaw");
        QTest::addColumn<int>("ulaw");
        QTest::newRow("0") << 0 << 0xD5 << 0xFF;
        // The sign is bit 7 of the code, set for non-negative samples: -1 gives the codes of 0
        // without it, 0xD5 to 0x55 and 0xFF to 0x7F.
        QTest::newRow("-1") << -1 << 0x55 << 0x7F;
        QTest::newRow("3 (below the mu-law table)") << 3 << 0xD5 << 0xFF;
        // The step from 3 to 4 changes the mu-law code but not the A-law one, whose first step is
        // wider.
        QTest::newRow("4") << 4 << 0xD5 << 0xFE;
        QTest::newRow("1000") << 1000 << 0xFA << 0xCE;
        QTest::newRow("-1000") << -1000 << 0x7A << 0x4E;
        QTest::newRow("32767") << 32767 << 0xAA << 0x80;
        QTest::newRow("-32767") << -32767 << 0x2A << 0x00;
        // The one value whose magnitude does not fit 16 bits: coded as -32767.
        QTest::newRow("-32768") << -32768 << 0x2A << 0x00;
    }
    void knownCodes()
    {
        QFETCH(int, sample);
        QFETCH(int, alaw);
        QFETCH(int, ulaw);
        QCOMPARE(int(CG711Encoder::ALaw(int16_t(sample))), alaw);
        QCOMPARE(int(CG711Encoder::ULaw(int16_t(sample))), ulaw);
    }

    // Every non-negative sample codes as the ITU-T reference does; a negative one as its
    // magnitude with bit 7 cleared.
    void matchesTheReference()
    {
        // The counter is an int because an int16_t could not pass 32767 to end the loop. -32768 is
        // not reached here; knownCodes covers it.
        for (int s = 0; s <= 32767; ++s) {
            if (CG711Encoder::ALaw(int16_t(s)) != CG711::LinearToAlaw(int16_t(s))
                || CG711Encoder::ULaw(int16_t(s)) != CG711::LinearToUlaw(int16_t(s)))
                QFAIL(qPrintable(QStringLiteral("sample %1").arg(s)));
            // Zero is left out, having no negative: its own code keeps bit 7 set and would fail
            // the comparison. For 1000 in A-law the check is 0xFA & 0x7F = 0x7A.
            if (s > 0
                && (CG711Encoder::ALaw(int16_t(-s)) != (CG711Encoder::ALaw(int16_t(s)) & 0x7F)
                    || CG711Encoder::ULaw(int16_t(-s)) != (CG711Encoder::ULaw(int16_t(s)) & 0x7F)))
                QFAIL(qPrintable(QStringLiteral("sample -%1").arg(s)));
        }
    }

    void bufferEncoders()
    {
        const std::vector<uint8_t> in = Bytes({0, -1, 1000, -32768, 7});
        uint8_t out[8];
        // The filler makes a write past the end visible: 9 input bytes hold 4 whole samples, so
        // the fifth output byte must still be 0xEE.
        std::memset(out, 0xEE, sizeof out);
        int n = -1;
        QVERIFY(CG711Encoder::EncodeALaw(in.data(), int(in.size()) - 1, out, &n)); // odd length: whole samples
        QCOMPARE(n, 4);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 5), QByteArray("\xD5\x55\xFA\x2A\xEE", 5));
        QVERIFY(CG711Encoder::EncodeULaw(in.data(), int(in.size()), out, &n));
        QCOMPARE(n, 5);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 2), QByteArray("\xFF\x7F", 2));
    }

    void talkPackets_data()
    {
        QTest::addColumn<int>("audioType");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("captured");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("packet");
        // A packet is an 8-byte header plus the payload. PCM keeps its size, 1024 + 8 = 1032,
        // while G.711 halves it, 960 / 2 + 8 = 488. PCM has codec 12 at 16 bits and 7 at any other
        // width tried here.
        QTest::newRow("PCM 8-bit") << 0 << 8 << 1024 << 7 << 1032;
        QTest::newRow("PCM 16-bit") << 1 << 16 << 1024 << 12 << 1032;
        QTest::newRow("PCM, other width") << 1 << 24 << 1024 << 7 << 1032;
        QTest::newRow("A-law") << 2 << 16 << 960 << 14 << 488;
        QTest::newRow("mu-law") << 4 << 16 << 320 << 10 << 168;
        QTest::newRow("type 3: empty") << 3 << 16 << 320 << -1 << 0;
        // The payload is cut to fit: 4096 - 8 leaves room for 4088 of the 5000 bytes.
        QTest::newRow("PCM larger than a packet") << 0 << 16 << 5000 << 12 << 4096;
    }
    void talkPackets()
    {
        QFETCH(int, audioType);
        QFETCH(int, bits);
        QFETCH(int, captured);
        QFETCH(int, codec);
        QFETCH(int, packet);
        std::vector<int16_t> samples(size_t(captured / 2));
        // The multiplier is odd, so no value repeats within a buffer. The unsigned subtraction may
        // wrap, but the cast keeps the low 16 bits: i = 0 gives -32768 and i = 1 gives -31791.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t((i * 977) % 65536 - 32768);
        const std::vector<uint8_t> in = Bytes(samples);
        std::vector<uint8_t> out(CTalkSession::kSendBufferSize, 0xEE);
        const int n = CTalkSession::BuildPacket(audioType, bits, in.data(), int(in.size()), out.data());
        QCOMPARE(n, packet);
        if (packet == 0)
            return;
        // The length is passed explicitly because the marker starts with zero bytes, which would
        // end a C string.
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out.data()), 4), QByteArray("\x00\x00\x01\xF0", 4));
        QCOMPARE(int(out[4]), codec);
        QCOMPARE(int(out[5]), 2);
        // The payload length is stored low byte first: 480 (0x01E0) is E0 in byte 6 and 01 in byte
        // 7.
        QCOMPARE(out[6] | (out[7] << 8), n - 8);
        for (int i = 0; i < n - 8; ++i) {
            uint8_t want;
            if (audioType == 2)
                want = CG711Encoder::ALaw(samples[size_t(i)]);
            else if (audioType == 4)
                want = CG711Encoder::ULaw(samples[size_t(i)]);
            else
                want = uint8_t(in[size_t(i)] + 0x80); // byte by byte, whatever the sample width
            if (out[size_t(8 + i)] != want)
                QFAIL(qPrintable(QStringLiteral("payload byte %1").arg(i)));
        }
    }

    void captureLengthsAndPorts()
    {
        // Both arrays are indexed by audio type. Types 3 and 5 have a length and a port too,
        // although type 3 yields no packet.
        const int lengths[] = {1024, 1024, 960, 320, 320, 1024};
        const int ports[] = {100, 99, 99, 99, 99, 99};
        for (int type = 0; type < 6; ++type) {
            QCOMPARE(CTalkSession::CaptureLengthOf(type), lengths[type]);
            QCOMPARE(CTalkSession::PortOf(type), ports[type]);
        }
    }
};

QTEST_GUILESS_MAIN(TestG711Encoder)
#include "test_g711encoder.moc"
