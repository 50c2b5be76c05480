// The message vocabulary and the payload codecs: every code keeps its number, every field its
// byte position, and no source file outside the vocabulary uses a message number by value.
#include "core/innermsgcodecs.h"
#include "msgcodescan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

using namespace InnerMsgCodec;

namespace {

using Fields = QList<int>; // position, value, position, value ...

// Every position from 4 to 831 holds what the table says and 0 elsewhere.
void CheckFields(const Inner_Msg_t& m, const Fields& fields)
{
    // Starts from a default message and writes just the table's pairs, so a position the table
    // leaves out is expected to be 0 and a stray write by Encode shows up. SetIntAt() returns
    // false for a position it does not accept, which catches a mistyped table.
    Inner_Msg_t expected;
    for (int i = 0; i + 1 < fields.size(); i += 2)
        QVERIFY(expected.SetIntAt(fields.at(i), fields.at(i + 1)));
    // Adding the position to both sides does not change which values match, but a failure then
    // shows the place: 5 at position 44 is reported as 5044. The loop begins at 4 because codecs()
    // compares the code by itself.
    for (int pos = 4; pos < Inner_Msg_t::kSize; pos += 4)
        QCOMPARE(m.IntAt(pos) * 1000 + pos, expected.IntAt(pos) * 1000 + pos);
}

} // namespace

// A codec under test: the encoded message of one sample, and whether decoding gives it back.
struct Codec
{
    // Both members are std::function so that one table column can hold codecs of unrelated
    // structs. The sample lives inside the closures.
    std::function<Inner_Msg_t()> encode;
    std::function<bool(const Inner_Msg_t&)> roundTrip;
};
// Qt Test stores column values as meta types, so the type must be declared to be used in
// addColumn() and QFETCH(). The macro has to stand outside a namespace, which is why Codec and
// Refusal are not in the anonymous one above.
Q_DECLARE_METATYPE(Codec)

// A checked codec: the sample encodes, decodes and encodes again to the same bytes.
template <typename T>
Codec Checked(const T& sample)
{
    // The sample is captured by copy because the row is run after the function that built the
    // table has returned.
    return Codec{[sample] { return Encode(sample); },
                 [](const Inner_Msg_t& m) {
                     // The struct starts with its defaults and is then filled by Decode. A field
                     // that Decode forgets keeps its default, so it is noticed when the sample
                     // gives that field another value. Use values other than the defaults in new
                     // rows.
                     T d;
                     if (!Decode(m, &d))
                         return false;
                     // Comparing the encoded bytes spares the structs an equality operator. It
                     // cannot see two fields swapped in the same way by Encode and Decode; the
                     // position table that codecs() checks is there for that.
                     const Inner_Msg_t again = Encode(d);
                     return std::memcmp(&again, &m, sizeof m) == 0;
                 }};
}

// A checked decoder that must refuse a message and leave its output as it was.
using Refusal = std::function<bool(const Inner_Msg_t&)>;
// Declared for the same reason as Codec: the refusal is a column of checkedDecodeRefuses_data().
Q_DECLARE_METATYPE(Refusal)
template <typename T>
Refusal Refuses()
{
    // The output's state is compared through its encoding, before and after the call, so T needs a
    // default value, an Encode and a checked Decode. Both conditions must hold: Decode returns
    // false, and the output still encodes to the same bytes. A decoder that fills fields first and
    // tests the code afterwards fails here.
    return [](const Inner_Msg_t& m) {
        T out;
        const Inner_Msg_t untouched = Encode(out);
        const bool refused = !Decode(m, &out);
        const Inner_Msg_t after = Encode(out);
        return refused && std::memcmp(&after, &untouched, sizeof after) == 0;
    };
}

// A message whose text block is full to the end: the text lost its terminator.
Inner_Msg_t Unterminated(Inner_Msg_t m)
{
    // Overwrites the block up to its last byte, so the place of the terminator holds an x as well.
    // The message is taken by value, so the caller's copy stays whole and can serve other rows.
    std::memset(m.block1, 'x', sizeof m.block1);
    return m;
}

// A text of 255 bytes survives whole; one byte more is cut to 255.
template <typename T>
void TextFitsItsBlock(T sample, QByteArray T::*text)
{
    // The block holds 256 bytes, that is 255 of text and the terminator. The pointer to member
    // lets one template serve the text field of different structs.
    sample.*text = QByteArray(255, 'p');
    T back;
    QVERIFY(Decode(Encode(sample), &back));
    QCOMPARE(back.*text, sample.*text);
    // The added byte is a different letter, so the last comparison shows that the new byte was
    // dropped and the 255 before it were kept.
    sample.*text += 'q';
    QVERIFY(Decode(Encode(sample), &back));
    QCOMPARE(back.*text, QByteArray(255, 'p'));
}

// The tests build on one another. vocabulary() fixes the numbers, codecs() fixes the byte
// positions, and the refusal and limit tests cover what the checked decoders must turn away or
// cut. The scanner is first tried on short texts with known hit counts, and sourcesUseNames() then
// runs it over the source tree, so when both fail, look at the scanner first.
class TestInnerMsgCodecs : public QObject
{
    Q_OBJECT

private slots:
    // The numbers the modules, the router and the pages agree on.
    void vocabulary_data()
    {
        // The first column takes the value of the named constant and the second the number it must
        // have.
        QTest::addColumn<int>("name");
        QTest::addColumn<int>("number");
        using namespace InnerMsgCode;
        // The right-hand side has to stay a plain number. Writing the constant there too would
        // compare it with itself, and a renumbered code would pass.
        const QList<QPair<int, int>> codes = {
            {kDeviceDisconnected, 101},
            {kCloseWindow, 152},
            {kCloseChannel, 153},
            {kCloseDevice, 154},
            {kSwapWindows, 156},
            {kStartRecord, 157},
            {kStopRecord, 158},
            {kToggleStream, 159},
            {kOpenChannel, 160},
            {kSnapshot, 162},
            {kSoundOn, 163},
            {kSoundOff, 164},
            {kSetColor, 165},
            {kReadColor, 166},
            {kSetVolume, 167},
            {kReadVolume, 168},
            {kDrawRect, 169},
            {kZoom, 170},
            {kRealPlayCloseDevice, 171},
            {kStartReplay, 173},
            {kEndReplay, 174},
            {kPauseReplay, 175},
            {kSeekReplay, 176},
            {kLoginDevice, 202},
            {kAddRetryLogin, 203},
            {kRemoveRetryLogin, 204},
            {kRefreshLoginState, 205},
            {kLogoutDevice, 206},
            {kCloudLogin, 207},
            {kCloudRegister, 208},
            {kCloudRegisterCheck, 209},
            {kCloudForgetPassword, 210},
            {kCloudForgetPasswordCheck, 211},
            {kCloudAddDevice, 212},
            {kCloudDeleteDevice, 213},
            {kCloudEditDevice, 214},
            {kCloudShareDevice, 215},
            {kCloudDeviceState, 216},
            {kKoraImport, 217},
            {kCirrusLogin, 218},
            {kLogoutByCommand, 219},
            {kReadPresets, 252},
            {kSavePreset, 253},
            {kDeletePreset, 254},
            {kReadCruises, 255},
            {kAddCruisePoint, 256},
            {kDeleteCruisePoint, 257},
            {kClearCruise, 258},
            {kPtzMove, 259},
            {kPtzLens, 260},
            {kPtzFunction, 261},
            {kReadConfig, 262},
            {kWriteConfig, 263},
            {kReadChannelNames, 264},
            {kWriteChannelNames, 265},
            {kReadDecoderOutputs, 267},
            {kWriteDecoderOutput, 268},
            {kLinkVideoWall, 269},
            {kReadDisplayBlock, 270},
            {kSetDisplayMode, 271},
            {kProbe, 272},
            {kAlarmOutput, 273},
            {kNetworkChangeWithLogin, 274},
            {kNetworkChangeOverNet, 275},
            {kMouseClick, 276},
            {kUpgrade, 277},
            {kSyncClock, 278},
            {kLanSearch, 279},
            {kStartTalk, 352},
            {kStopTalk, 353},
            {kTalkCloseDevice, 354},
            {kPlaybackQuery, 402},
            {kPlaybackOpen, 403},
            {kPlaybackClose, 404},
            {kPlaybackPause, 405},
            {kPlaybackSeek, 406},
            {kPlaybackSpeed, 407},
            {NOTIFY_OPEN_RESULT, 3},
            {NOTIFY_PLAYBACK_EVENT, 9},
            {NOTIFY_CLOUD_LOGIN_RESULT, 19},
            {NOTIFY_CLOUD_SHARE_DEVICE_RESULT, 27},
            {NOTIFY_REPLAY_STARTED, 29},
            {NOTIFY_REPLAY_ENDED, 30},
            {NOTIFY_REPLAY_NO_FILE, 31},
            {NOTIFY_REPLAY_PROGRESS, 32},
            {NOTIFY_CIRRUS_LOGIN_RESULT, 34},
        };
        // Rows are named by the expected number, so a failing row 160 leads straight to the
        // kOpenChannel line.
        for (const auto& c : codes)
            QTest::addRow("%d", c.second) << c.first << c.second;
    }
    void vocabulary()
    {
        QFETCH(int, name);
        QFETCH(int, number);
        QCOMPARE(name, number);
    }

    // Each code sent to the layer falls in the range of the module that handles it.
    void codesInTheirModuleRange()
    {
        using namespace InnerMsgCode;
        // Samples of one module's codes, including a Self code, are held against that module's
        // first and last number. The failing code is given as the message, because a plain QVERIFY
        // in a loop would not say which one was outside.
        for (int c : {kCloseWindow, kOpenChannel, kZoom, kSeekReplay, kRealPlaySelfReplayEnded})
            QVERIFY2(c >= kRealPlayFirst && c <= kRealPlayLast, QByteArray::number(c));
        for (int c : {kLoginDevice, kCloudLogin, kCirrusLogin, kLogoutByCommand, kLoginSelfDisconnected})
            QVERIFY2(c >= kLoginFirst && c <= kLoginLast, QByteArray::number(c));
        for (int c : {kReadPresets, kProbe, kLanSearch})
            QVERIFY2(c >= kConfigureFirst && c <= kConfigureLast, QByteArray::number(c));
        for (int c : {kStartTalk, kTalkCloseDevice})
            QVERIFY2(c >= kTalkFirst && c <= kTalkLast, QByteArray::number(c));
        for (int c : {kPlaybackQuery, kPlaybackSpeed, kPlaybackSelfPoll, kPlaybackSelfStreamLost})
            QVERIFY2(c >= kPlaybackFirst && c <= kPlaybackLast, QByteArray::number(c));
        // Requests 207..215 answer with notifications 19..27, in the same order.
        QCOMPARE(kCloudShareDevice - kCloudLogin, NOTIFY_CLOUD_LAST - NOTIFY_CLOUD_FIRST);
        // A code from the middle of the range, so that the order is checked and not just the
        // length: 214 - 207 is 7, so the edit result must be 19 + 7 = 26.
        QCOMPARE(kCloudEditDevice - kCloudLogin, NOTIFY_CLOUD_EDIT_DEVICE_RESULT - NOTIFY_CLOUD_LOGIN_RESULT);
    }

    // Encode writes each field at its position and nothing else; Decode gives the struct back.
    void codecs_data()
    {
        // A row gives the codec, the message code, the kind and the position table. The kind is
        // kept out of the table and added by codecs(), so the rows list payload fields alone.
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<Fields>("fields");

        // The values follow the order of the struct's members, not that of the message: 14 must
        // land at 28, 5005 at 32 and 2001 at 48. DecodeOpenChannel() returns the struct without
        // reporting a refusal, so this row compares member by member instead of using Checked().
        OpenChannel open{11, 2, 1, 3, 14, 5005, 6, 1, 2001, 8, 9};
        QTest::newRow("open channel") << Codec{
            [open] { return Encode(open); },
            [open](const Inner_Msg_t& m) {
                const OpenChannel d = DecodeOpenChannel(m);
                return d.deviceId == open.deviceId && d.channel == open.channel && d.streamType == open.streamType
                    && d.family == open.family && d.snapshotReason == open.snapshotReason && d.windowId == open.windowId
                    && d.windowKind == open.windowKind && d.snapshot == open.snapshot && d.windowCode == open.windowCode
                    && d.requester == open.requester && d.drawBack == open.drawBack;
            }} << 160 << 2 << Fields{40,   11, 16, 2,  20, 1,  24,   3,  28, 14, 32,
                                     5005, 36, 6,  44, 1,  48, 2001, 52, 8,  56, 9};

        // A negative result has to survive the trip, here -14 at position 20. The member order and
        // the positions differ: the last member, detail, lies at 24, ahead of the window code at
        // 28 and the family at 44.
        OpenResult result{12, 3, -14, 2002, 4, 7};
        QTest::newRow("open result") << Codec{[result] { return Encode(result); },
                                              [result](const Inner_Msg_t& m) {
                                                  const OpenResult d = DecodeOpenResult(m);
                                                  return d.deviceId == result.deviceId && d.channel == result.channel
                                                      && d.result == result.result && d.windowCode == result.windowCode
                                                      && d.family == result.family && d.detail == result.detail;
                                              }}
                                     << 3 << 2 << Fields{40, 12, 16, 3, 20, -14, 24, 7, 28, 2002, 44, 4};

        // Window id, window kind and window code lie at 32, 36 and 48, the same places as in the
        // open channel message above.
        StartReplay replay{13, 4, 1, 2, 5205, 7, 2005};
        QTest::newRow("start replay") << Codec{
            [replay] { return Encode(replay); },
            [replay](const Inner_Msg_t& m) {
                const StartReplay d = DecodeStartReplay(m);
                return d.deviceId == replay.deviceId && d.channel == replay.channel && d.instant == replay.instant
                    && d.recordType == replay.recordType && d.windowId == replay.windowId
                    && d.windowKind == replay.windowKind && d.windowCode == replay.windowCode;
            }} << 173 << 2 << Fields{40, 13, 16, 4, 20, 1, 28, 2, 32, 5205, 36, 7, 48, 2005};

        for (const auto& c : {QPair<int, const char*>{InnerMsgCode::kEndReplay, "end replay"},
                              QPair<int, const char*>{InnerMsgCode::kPauseReplay, "pause replay"},
                              QPair<int, const char*>{InnerMsgCode::kSeekReplay, "seek replay"}}) {
            // One struct serves three codes, so the code is a member and the decoder must give it
            // back. The value is derived from the code, 400 + 174 = 574 for the end of a replay,
            // so it differs from row to row.
            ReplayControl control{c.first, 14, 5, 400 + c.first};
            QTest::newRow(c.second) << Codec{[control] { return Encode(control); },
                                             [control](const Inner_Msg_t& m) {
                                                 const ReplayControl d = DecodeReplayControl(m);
                                                 return d.code == control.code && d.deviceId == control.deviceId
                                                     && d.channel == control.channel && d.value == control.value;
                                             }}
                                    << c.first << 2 << Fields{40, 14, 16, 5, 20, 400 + c.first};
        }

        for (int code : {NOTIFY_REPLAY_STARTED, NOTIFY_REPLAY_ENDED, NOTIFY_REPLAY_NO_FILE, NOTIFY_REPLAY_PROGRESS}) {
            // The play time is set for the progress notice alone. In the other three rows the
            // table expects 0 at position 44, and the value at 20 is 900 plus the code, 929 for
            // code 29.
            ReplayNotice notice{code, 15, 6, 900 + code, code == NOTIFY_REPLAY_PROGRESS ? 1700000000 : 0};
            QTest::addRow("replay notice %d", code) << Codec{
                [notice] { return Encode(notice); },
                [notice](const Inner_Msg_t& m) {
                    const ReplayNotice d = DecodeReplayNotice(m);
                    return d.code == notice.code && d.deviceId == notice.deviceId && d.channel == notice.channel
                        && d.value == notice.value && d.playTime == notice.playTime;
                }} << code << 2 << Fields{40, 15, 16, 6, 20, 900 + code, 44, notice.playTime};
        }

        for (int code : {402, 403, 404, 405, 406, 407}) {
            // The id is 700 plus the code, 1102 for code 402, and lies at 16. The partner is -1,
            // so a negative number at 28 is covered as well.
            PlaybackRequest request{code, 700 + code, kDownloadTime, 1, -1, 1, 31, 9, QByteArray("/tmp/a.mp4")};
            QTest::addRow("playback request %d", code)
                << Codec{[request] { return Encode(request); },
                         [request](const Inner_Msg_t& m) {
                             // Besides the members, the raw block is looked at: ten bytes of path
                             // and then a zero, so the terminator is known to be in the message
                             // and not added by the decoder.
                             const PlaybackRequest d = DecodePlaybackRequest(m);
                             return d.code == request.code && d.id == request.id && d.mode == request.mode
                                 && d.option == request.option && d.partner == request.partner && d.flag == request.flag
                                 && d.value == request.value && d.window == request.window && d.path == request.path
                                 && QByteArray(m.block1, 10) == "/tmp/a.mp4" && m.block1[10] == 0;
                         }}
                << code << 0
                << Fields{16, 700 + code, 20, 3, 24, 1, 28, -1, 40, 1, 44, 31, 48, 9,
                          // "/tmp/a.mp4" at 60, read as little-endian words
                          60, 0x706d742f, 64, 0x6d2e612f, 68, 0x3470};
        }

        for (int code : {252, 253, 254, 255}) {
            // The window goes to 828, the last word of the message, while fetch, the last member,
            // goes to 28. The name "gate" is read as one little-endian word, 0x65746167, with the
            // g in the lowest byte.
            PresetRequest preset{code, 16, 2, 7, 5, 33, QByteArray("gate"), 1003, 1};
            QTest::addRow("preset request %d", code) << Codec{
                [preset] { return Encode(preset); },
                [preset](const Inner_Msg_t& m) {
                    const PresetRequest d = DecodePresetRequest(m);
                    return d.code == preset.code && d.deviceId == preset.deviceId && d.channel == preset.channel
                        && d.speed == preset.speed && d.dwell == preset.dwell && d.preset == preset.preset
                        && d.name == preset.name && d.window == preset.window && d.fetch == preset.fetch;
                }} << code << 0 << Fields{40, 16, 16, 2, 20, 7, 24, 5, 28, 1, 44, 33, 60, 0x65746167, 828, 1003};
        }

        for (int code : {256, 257, 258}) {
            // Preset and dwell trade places compared with the preset request. There the preset
            // number is at 44 and the dwell at 24; here preset 12 is at 24 and dwell 8 at 44. Take
            // care not to carry one layout over to the other.
            CruiseRequest cruise{code, 17, 3, 4, 12, 8, 6, 2, 1004};
            QTest::addRow("cruise request %d", code) << Codec{
                [cruise] { return Encode(cruise); },
                [cruise](const Inner_Msg_t& m) {
                    const CruiseRequest d = DecodeCruiseRequest(m);
                    return d.code == cruise.code && d.deviceId == cruise.deviceId && d.channel == cruise.channel
                        && d.cruise == cruise.cruise && d.preset == cruise.preset && d.dwell == cruise.dwell
                        && d.speed == cruise.speed && d.index == cruise.index && d.window == cruise.window;
                }} << code << 0 << Fields{40, 17, 16, 3, 20, 4, 24, 12, 44, 8, 48, 6, 52, 2, 828, 1004};
        }

        for (int code : {259, 260, 261}) {
            // The stop mark lies at 48, apart from the command at 20 and its value at 24.
            PtzCommand ptz{code, 18, 1, 35, 5, 1};
            QTest::addRow("ptz command %d", code)
                << Codec{[ptz] { return Encode(ptz); },
                         [ptz](const Inner_Msg_t& m) {
                             const PtzCommand d = DecodePtzCommand(m);
                             return d.code == ptz.code && d.deviceId == ptz.deviceId && d.channel == ptz.channel
                                 && d.command == ptz.command && d.value == ptz.value && d.stop == ptz.stop;
                         }}
                << code << 0 << Fields{40, 18, 16, 1, 20, 35, 24, 5, 48, 1};
        }

        for (int code : {207, 212, 215, 216}) {
            // Three texts lie 256 bytes apart, at 60, 316 and 572. Position 40, which holds the
            // device id in the device messages above, holds the flag here.
            CloudRequest cloud{code, QByteArray("ab"), QByteArray("cd"), QByteArray("ef"), 5, 1};
            QTest::addRow("cloud request %d", code)
                << Codec{[cloud] { return Encode(cloud); },
                         [cloud](const Inner_Msg_t& m) {
                             const CloudRequest d = DecodeCloudRequest(m);
                             return d.code == cloud.code && d.first == cloud.first && d.second == cloud.second
                                 && d.third == cloud.third && d.value == cloud.value && d.flag == cloud.flag;
                         }}
                << code << 2 << Fields{16, 5, 40, 1, 60, 0x6261, 316, 0x6463, 572, 0x6665};
        }

        using namespace InnerMsgCode;
        // From here on most structs have a Decode that reports refusal, so Checked() does the
        // round trip and a row needs just a sample and its table. CloseWindowRequest has no code
        // member: its Encode sets 152 by itself.
        QTest::newRow("close window") << Checked(CloseWindowRequest{21, 3, 1005, 1, 2, 5021, 2}) << 152 << 0
                                      << Fields{40, 21, 16, 3, 20, 1005, 24, 1, 28, 2, 32, 5021, 36, 2};
        // Four codes share this struct. Its last member goes to the end of the message, at 828,
        // and not next to the others.
        for (int code : {kCloseChannel, kStartRecord, kStopRecord, kToggleStream})
            QTest::addRow("channel request %d", code) << Checked(ChannelRequest{code, 22, 4, 2003, 3004}) << code << 0
                                                      << Fields{40, 22, 16, 4, 20, 2003, 828, 3004};
        QTest::newRow("close device") << Checked(CloseDeviceRequest{23, kAfterCloseRestart, 7, 9}) << 154 << 0
                                      << Fields{40, 23, 16, 2, 20, 7, 44, 9};
        // This message concerns two windows, so position 40 holds the first window code, 1001, and
        // not a device id. The two device ids lie at 16 and 20.
        QTest::newRow("swap windows") << Checked(SwapWindowsRequest{24, 25, 1, 2, 5024, 5025, 1001, 1002}) << 156 << 0
                                      << Fields{16, 24, 20, 25, 24, 1, 28, 2, 32, 5024, 36, 5025, 40, 1001, 44, 1002};
        // The last member is left at its default, so position 28 must stay 0. The next row gives
        // it a time and expects 1700000031 there; everything else is the same in both.
        QTest::newRow("snapshot") << Checked(SnapshotRequest{26, 5, 14, 1, 2, QByteArray("ab")}) << 162 << 2
                                  << Fields{40, 26, 16, 5, 20, 14, 24, 1, 44, 2, 60, 0x6261};
        QTest::newRow("snapshot at its click")
            << Checked(SnapshotRequest{26, 5, 14, 1, 2, QByteArray("ab"), 1700000031}) << 162 << 2
            << Fields{40, 26, 16, 5, 20, 14, 24, 1, 44, 2, 28, 1700000031, 60, 0x6261};
        for (int code : {kSoundOn, kSoundOff, kSetVolume, kReadVolume})
            QTest::addRow("channel value %d", code)
                << Checked(ChannelValue{code, 27, 6, 80}) << code << 2 << Fields{40, 27, 16, 6, 20, 80};
        // The four colour values are spread out: 10 at 20, 20 at 24, 30 at 828 and 40 at 8. The
        // window colour notice further down uses 20, 24, 28 and 44 instead, so the two layouts
        // cannot share code.
        for (int code : {kSetColor, kReadColor})
            QTest::addRow("colour %d", code) << Checked(ColorRequest{code, 28, 7, 10, 20, 30, 40}) << code << 2
                                             << Fields{40, 28, 16, 7, 20, 10, 24, 20, 828, 30, 8, 40};
        // The corners are split over both blocks. The first point lies at 60 and 64, at the start
        // of block 1, and the second at 316 and 320, at the start of block 2.
        for (int code : {kDrawRect, kZoom})
            QTest::addRow("region %d", code)
                << Checked(RegionRequest{code, 29, 8, 1, 1, 5029, 2009, 3, 10, 20, 300, 400}) << code << 2
                << Fields{40, 29, 16, 8, 20, 1, 24, 1, 32, 5029, 48, 2009, 56, 3, 60, 10, 64, 20, 316, 300, 320, 400};

        // The member after the device id lands at 44 here, and position 16 holds a later one. The
        // values -3 at 12 and -14 at 20 check that negative numbers survive.
        for (int code : {NOTIFY_STREAM_BROKEN, NOTIFY_STREAM_STALLED, NOTIFY_STREAM_RESUMED})
            QTest::addRow("stream notice %d", code) << Checked(StreamNotice{code, 31, 9, -3, 1, -14, 1, 1}) << code << 2
                                                    << Fields{40, 31, 44, 9, 12, -3, 16, 1, 20, -14, 48, 1, 24, 1};
        // Two texts, one at the start of each block: "ab" at 60 and "cd" at 316. The two times lie
        // side by side at 44 and 48.
        QTest::newRow("record closed") << Checked(
            RecordClosed{32, 10, 3, 0, 1700000000, 1700000600, QByteArray("ab"), QByteArray("cd")})
                                       << 12 << 2 << Fields{40,         32, 16,         10, 20,     3,   44,
                                                            1700000000, 48, 1700000600, 60, 0x6261, 316, 0x6463};
        QTest::newRow("window volume") << Checked(WindowVolume{33, 11, 90}) << 14 << 2
                                       << Fields{40, 33, 16, 11, 20, 90};
        QTest::newRow("tip text") << Checked(TipText{34, 12, 14, -1, 1700000001, QByteArray("ef")}) << 16 << 2
                                  << Fields{40, 34, 16, 12, 20, 14, 12, -1, 44, 1700000001, 60, 0x6665};
        QTest::newRow("window colour") << Checked(WindowColor{35, 13, 1, 2, 3, 4}) << 18 << 2
                                       << Fields{40, 35, 16, 13, 20, 1, 24, 2, 28, 3, 44, 4};
        QTest::newRow("login") << Checked(LoginRequest{36, 1, 4001, 1}) << 202 << 0
                               << Fields{40, 36, 16, 1, 828, 4001, 20, 1};
        // The five codes go out with kind 2, whereas the login request in the row above has kind
        // 0. Encode sets the kind, so a caller does not choose it.
        for (int code : {kAddRetryLogin, kRemoveRetryLogin, kRefreshLoginState, kLogoutDevice, kLogoutByCommand})
            QTest::addRow("login control %d", code)
                << Checked(LoginControl{code, 37, 0x7000001, 16}) << code << 2 << Fields{40, 37, 44, 0x7000001, 20, 16};
        for (int code : {kReadConfig, kWriteConfig})
            QTest::addRow("config request %d", code) << Checked(ConfigRequest{code, 38, 5, 2, 6001, 6002, 1024}) << code
                                                     << 0 << Fields{40, 38, 16, 5, 20, 2, 32, 6001, 36, 6002, 44, 1024};
        // Reading and writing of three tables share one struct, and the -1 at 44 has to come back
        // as -1.
        for (int code :
             {kReadChannelNames, kWriteChannelNames, kReadDecoderOutputs, kWriteDecoderOutput, kReadDisplayBlock})
            QTest::addRow("table request %d", code)
                << Checked(TableRequest{code, 39, -1, 6003}) << code << 0 << Fields{40, 39, 44, -1, 32, 6003};
        QTest::newRow("video wall link") << Checked(VideoWallLink{40, 3, 41, 7}) << 269 << 0
                                         << Fields{40, 40, 44, 3, 48, 41, 52, 7};
        QTest::newRow("display mode") << Checked(DisplayModeRequest{42, 1, 31}) << 271 << 0
                                      << Fields{40, 42, 16, 1, 20, 31};
        QTest::newRow("alarm output") << Checked(AlarmOutputRequest{43, 1, 2, 1}) << 273 << 0
                                      << Fields{40, 43, 16, 1, 20, 2, 44, 1};
        QTest::newRow("mouse click") << Checked(MouseClickRequest{45, 1920, 1080, 0x201, 1}) << 276 << 2
                                     << Fields{40, 45, 16, 1920, 20, 1080, 24, 0x201, 28, 1};
        QTest::newRow("upgrade") << Checked(UpgradeRequest{46, 6005, QByteArray("ab")}) << 277 << 0
                                 << Fields{40, 46, 32, 6005, 60, 0x6261};
        QTest::newRow("sync clock") << Checked(SyncClockRequest{47}) << 278 << 2 << Fields{40, 47};
        QTest::newRow("lan search") << Checked(LanSearchRequest{0, 11}) << 279 << 2 << Fields{20, 11};
        for (int code : {kStartTalk, kStopTalk})
            QTest::addRow("talk %d", code) << Checked(TalkRequest{code, 48, 3}) << code << 0 << Fields{40, 48, 16, 3};
        // The same struct as the two rows above, but this code must be sent with kind 2 and not 0,
        // so its Encode picks the kind from the code. The channel is left at its default and
        // position 16 stays 0.
        QTest::newRow("talk device gone") << Checked(TalkRequest{kTalkCloseDevice, 49}) << 354 << 2 << Fields{40, 49};
        QTest::newRow("alarm event") << Checked(AlarmEvent{31, 5, 1, 1, 1765000000}) << 2 << 2
                                     << Fields{40, 31, 16, 5, 20, 1, 24, 1, 44, 1765000000};
        QTest::newRow("arming report") << Checked(ArmingReport{77, 1}) << 4 << 2 << Fields{16, 77, 24, 1};
        QTest::newRow("alarm log") << Checked(LogNotice{32, 6, 3, 1765000001, 1, QByteArray()}) << 5 << 2
                                   << Fields{40, 32, 16, 6, 20, 3, 44, 1765000001, 48, 1};
        // The same struct and code as the alarm log above; the type at 20 tells them apart, here
        // kOperationLog, which is 10. Device and channel are 0 and therefore absent from the
        // table, and the text "op" reads as 0x706f.
        QTest::newRow("operation log") << Checked(LogNotice{0, 0, kOperationLog, 1765000002, 0, QByteArray("op")}) << 5
                                       << 2 << Fields{20, 10, 44, 1765000002, 60, 0x706f};
        QTest::newRow("probe") << Checked(ProbeRequest{34, 2, 3005}) << 272 << 0 << Fields{40, 34, 16, 2, 828, 3005};
        for (int code : {NOTIFY_LOGIN_STATE, NOTIFY_LOGIN_INFO_CHANGED, NOTIFY_ONLINE_STATE})
            QTest::addRow("device state %d", code)
                << Checked(DeviceState{code, 35, 9001}) << code << 2 << Fields{40, 35, 44, 9001};
        QTest::newRow("lan search result")
            << Checked(LanSearchResult{-3, 12, 5}) << 11 << 2 << Fields{12, -3, 16, 12, 20, 5};
        QTest::newRow("decode password") << Checked(DecodePasswordNotice{1003, 5007, 2}) << 15 << 2
                                         << Fields{16, 1003, 32, 5007, 40, 2};
        // The result, -4, lies at 40, where device messages keep the device id.
        for (int code : {NOTIFY_CLOUD_LOGIN_RESULT, NOTIFY_CLOUD_SHARE_DEVICE_RESULT, NOTIFY_CLOUD_DEVICE_STATE,
                         NOTIFY_P2P_IMPORT_RESULT, NOTIFY_CIRRUS_LOGIN_RESULT})
            QTest::addRow("cloud result %d", code)
                << Checked(CloudResult{code, -4, 11}) << code << 2 << Fields{40, -4, 44, 11};
        QTest::newRow("replay ended") << Checked(ReplayEnded{36, 3}) << 199 << 2 << Fields{40, 36, 16, 3};
        QTest::newRow("replay query count") << Checked(ReplayQueryCount{-1}) << 198 << 2 << Fields{44, -1};
        QTest::newRow("login lost") << Checked(LoginLost{7007}) << 248 << 2 << Fields{44, 7007};
        // kTalkCloseDevice is accepted by this struct as well as by TalkRequest above. Both must
        // produce the same message, with kind 2 and the device id at 40, so a change to one
        // encoding has to be made in the other.
        for (int code : {kDeviceDisconnected, kRealPlayCloseDevice, kTalkCloseDevice})
            QTest::addRow("device gone %d", code) << Checked(DeviceGone{code, 33}) << code << 2 << Fields{40, 33};
        // The network record is copied as it stands (a byte pattern, read as words); the login record
        // lies in block 2 field by field: mark 316, row 320, SDK 324, address 328, port 348, user 352,
        // password 416.
        for (const auto& c :
             {QPair<int, int>{kNetworkChangeWithLogin, 112}, QPair<int, int>{kNetworkChangeOverNet, 144}}) {
            // A different fill byte for each record shows which one was copied.
            const char fill = c.first == kNetworkChangeWithLogin ? 0x5a : 0x6b;
            const NetworkChange change{
                c.first,         QByteArray(c.second, fill), 7, 3, 5, QByteArray("10.0.0.7"), 8000, QByteArray("ad"),
                QByteArray("pw")};
            Fields fields{316, 7,          320, 3,    324, 5,      328, 0x302e3031,
                          332, 0x372e302e, 348, 8000, 352, 0x6461, 416, 0x7770};
            // Adds one entry for each word of the record: 112 bytes make 28 words, from 60 to 168,
            // and 144 bytes make 36, up to 200. Multiplying by 0x01010101 repeats the fill byte
            // four times, so 0x5a becomes 0x5a5a5a5a. Words after the record are not listed and
            // must be 0.
            for (int pos = 60; pos < 60 + c.second; pos += 4)
                fields << pos << int(0x01010101u * quint8(fill));
            QTest::addRow("network change %d", c.first) << Checked(change) << c.first << 0 << fields;
        }
        // The session lies at 40 and the event at 16. Value and total differ, 5000 at 44 and 10000
        // at 48, so swapping them would show.
        PlaybackEvent event{kEventProgress, kDownloadFile, 812, 5000, 10000};
        QTest::newRow("playback event") << Codec{[event] { return Encode(event); },
                                                 [event](const Inner_Msg_t& m) {
                                                     const PlaybackEvent d = DecodePlaybackEvent(m);
                                                     return d.event == event.event && d.mode == event.mode
                                                         && d.session == event.session && d.value == event.value
                                                         && d.total == event.total;
                                                 }}
                                        << 9 << 2 << Fields{16, 3, 20, 2, 40, 812, 44, 5000, 48, 10000};
    }
    void codecs()
    {
        QFETCH(Codec, codec);
        QFETCH(int, code);
        QFETCH(int, kind);
        QFETCH(Fields, fields);
        const Inner_Msg_t m = codec.encode();
        QCOMPARE(m.code, code);
        // The kind is at position 4, inside the range that CheckFields() compares, so it has to be
        // in the table or the check would expect 0 there.
        Fields withKind = fields;
        withKind << 4 << kind;
        // A failed check inside the helper returns from the helper and not from this function, so
        // the round trip below still runs.
        CheckFields(m, withKind);
        QVERIFY(codec.roundTrip(m));
    }

    // A path longer than the block is cut on a character boundary and stays terminated.
    void playbackPathIsBounded()
    {
        PlaybackRequest request;
        request.code = InnerMsgCode::kPlaybackOpen;
        // The two-byte character would take bytes 254 and 255, but the last byte of the block
        // belongs to the terminator. Keeping its first byte would leave half a character, so the
        // whole character goes and 254 bytes remain.
        request.path = QByteArray(254, 'a') + QByteArray("\xc3\xa9") + QByteArray(10, 'b');
        const Inner_Msg_t m = Encode(request);
        QCOMPARE(m.block1[255], '\0');
        // The path given is 266 bytes long, so an unbounded copy would run on into block 2; its
        // first byte must still be 0.
        QCOMPARE(m.block2[0], '\0');
        QCOMPARE(DecodePlaybackRequest(m).path, QByteArray(254, 'a'));
    }

    // A checked decoder refuses a code of another kind and a text without its end.
    void checkedDecodeRefuses_data()
    {
        // A row pairs a decoder with a message that it must turn down. Where two structs could be
        // mistaken for each other there is often a row in each direction, because a loose code
        // check in one decoder would not show in the other.
        QTest::addColumn<Refusal>("refuses");
        QTest::addColumn<Inner_Msg_t>("message");
        using namespace InnerMsgCode;
        const Inner_Msg_t snapshot = Encode(SnapshotRequest{1, 2, 14, 1, 0, QByteArray("a.jpg")});
        // Without this refusal a decoder that looks for the end of the text would read on past the
        // block.
        QTest::newRow("snapshot path without end") << Refuses<SnapshotRequest>() << Unterminated(snapshot);
        QTest::newRow("close window given a channel close")
            << Refuses<CloseWindowRequest>() << Encode(ChannelRequest{kCloseChannel, 1, 2});
        QTest::newRow("channel request given a window close")
            << Refuses<ChannelRequest>() << Encode(CloseWindowRequest{1, 2});
        QTest::newRow("close device given no code") << Refuses<CloseDeviceRequest>() << Inner_Msg_t();
        QTest::newRow("channel value given a colour")
            << Refuses<ChannelValue>() << Encode(ColorRequest{kSetColor, 1, 2});
        QTest::newRow("colour given a volume") << Refuses<ColorRequest>() << Encode(ChannelValue{kSetVolume, 1, 2});
        QTest::newRow("region given a snapshot") << Refuses<RegionRequest>() << snapshot;
        Inner_Msg_t swap = Encode(SwapWindowsRequest{});
        // The payload is that of a swap and just the code is changed, so nothing but the code can
        // be the reason for the refusal.
        swap.code = kToggleStream;
        QTest::newRow("swap given a stream toggle") << Refuses<SwapWindowsRequest>() << swap;
        QTest::newRow("talk given a live close") << Refuses<TalkRequest>() << Encode(CloseWindowRequest{1, 2});
        QTest::newRow("alarm event given a log")
            << Refuses<AlarmEvent>() << Encode(LogNotice{1, 2, 3, 0, 0, QByteArray()});
        QTest::newRow("log given an alarm event") << Refuses<LogNotice>() << Encode(AlarmEvent{1, 2, 3, 1});
        QTest::newRow("arming report given an alarm event") << Refuses<ArmingReport>() << Encode(AlarmEvent{1, 2});
        QTest::newRow("log text without end")
            << Refuses<LogNotice>() << Unterminated(Encode(LogNotice{0, 0, kOperationLog, 1, 0, QByteArray("x")}));
        // DeviceGone does accept one talk code, kTalkCloseDevice. This row makes sure that it does
        // not take the talk start, which shares a struct with it, along with that one.
        QTest::newRow("device gone given a talk start") << Refuses<DeviceGone>() << Encode(TalkRequest{kStartTalk, 1});
        QTest::newRow("probe given an alarm output") << Refuses<ProbeRequest>() << Encode(AlarmOutputRequest{1});
        QTest::newRow("alarm output given a probe") << Refuses<AlarmOutputRequest>() << Encode(ProbeRequest{1});
        QTest::newRow("device state given an alarm") << Refuses<DeviceState>() << Encode(AlarmEvent{1});
        // Both are notifications built from default values, so the code is what has to tell them
        // apart.
        QTest::newRow("device state given a device gone") << Refuses<DeviceState>() << Encode(DeviceGone{});
        QTest::newRow("search result given a search") << Refuses<LanSearchResult>() << Encode(LanSearchRequest{});
        QTest::newRow("device gone given a close") << Refuses<DeviceGone>() << Encode(CloseDeviceRequest{1});
        QTest::newRow("decode password given a cloud result")
            << Refuses<DecodePasswordNotice>() << Encode(CloudResult{NOTIFY_P2P_IMPORT_RESULT, 1});
        QTest::newRow("cloud result given a decode password")
            << Refuses<CloudResult>() << Encode(DecodePasswordNotice{1, 2, 3});
        QTest::newRow("cloud result given a search result") << Refuses<CloudResult>() << Encode(LanSearchResult{1});
        QTest::newRow("cloud result given a device state") << Refuses<CloudResult>() << Encode(DeviceState{});
        QTest::newRow("replay ended given a query count") << Refuses<ReplayEnded>() << Encode(ReplayQueryCount{1});
        QTest::newRow("query count given a replay ended") << Refuses<ReplayQueryCount>() << Encode(ReplayEnded{1});
        QTest::newRow("login lost given a logout") << Refuses<LoginLost>() << Encode(LoginControl{kLogoutDevice, 1});
        // A complete and valid message is built once; the rows below spoil one text field of it at
        // a time.
        const Inner_Msg_t change = Encode(NetworkChange{kNetworkChangeOverNet, QByteArray(144, 'n'), 1, 2, 0,
                                                        QByteArray("10.1.1.1"), 80, QByteArray("u"), QByteArray("p")});
        QTest::newRow("network change given an upgrade") << Refuses<NetworkChange>() << Encode(UpgradeRequest{1});
        QTest::newRow("network change given a config write")
            << Refuses<NetworkChange>() << Encode(ConfigRequest{kWriteConfig, 1});
        // Name, offset in block 2 and length of each text field. Block 2 starts at position 316,
        // so the address at 328 has offset 12, the user at 352 offset 36 and the password at 416
        // offset 100.
        for (const auto& f : {std::make_tuple("address", 12, 20), std::make_tuple("user", 36, 64),
                              std::make_tuple("password", 100, 64)}) {
            // A fresh copy for each row, so the other two texts keep their terminators and the
            // refusal can come from this field alone.
            Inner_Msg_t cut = change;
            std::memset(cut.block2 + std::get<1>(f), 'z', size_t(std::get<2>(f)));
            QTest::addRow("network change %s without end", std::get<0>(f)) << Refuses<NetworkChange>() << cut;
        }
        QTest::newRow("upgrade path without end")
            << Refuses<UpgradeRequest>() << Unterminated(Encode(UpgradeRequest{1, 2, QByteArray("fw.bin")}));
        QTest::newRow("mouse click given a clock sync") << Refuses<MouseClickRequest>() << Encode(SyncClockRequest{1});
        QTest::newRow("clock sync given a search") << Refuses<SyncClockRequest>() << Encode(LanSearchRequest{});
        QTest::newRow("search given a mouse click") << Refuses<LanSearchRequest>() << Encode(MouseClickRequest{1});
        QTest::newRow("config request given names")
            << Refuses<ConfigRequest>() << Encode(TableRequest{kReadChannelNames, 1});
        QTest::newRow("table request given a config read")
            << Refuses<TableRequest>() << Encode(ConfigRequest{kReadConfig, 1});
        QTest::newRow("table request given a link") << Refuses<TableRequest>() << Encode(VideoWallLink{1});
        QTest::newRow("link given a display read")
            << Refuses<VideoWallLink>() << Encode(TableRequest{kReadDisplayBlock, 1});
        QTest::newRow("display mode given an alarm output")
            << Refuses<DisplayModeRequest>() << Encode(AlarmOutputRequest{1});
        QTest::newRow("alarm output given a mode") << Refuses<AlarmOutputRequest>() << Encode(DisplayModeRequest{1});
        QTest::newRow("login given a logout") << Refuses<LoginRequest>() << Encode(LoginControl{kLogoutDevice, 1});
        QTest::newRow("login control given a login") << Refuses<LoginControl>() << Encode(LoginRequest{1});
        QTest::newRow("login control given a cloud login")
            << Refuses<LoginControl>() << Encode(CloudRequest{kCloudLogin, QByteArray("a")});
        // The message has two texts in two blocks. Each is spoiled in a row of its own, so a
        // decoder that checks the file name and forgets the folder is caught.
        const Inner_Msg_t closed = Encode(RecordClosed{1, 2, 0, 0, 0, 0, QByteArray("f.mp4"), QByteArray("/rec")});
        QTest::newRow("record file name without end") << Refuses<RecordClosed>() << Unterminated(closed);
        Inner_Msg_t folderCut = closed;
        std::memset(folderCut.block2, 'y', sizeof folderCut.block2);
        QTest::newRow("record folder without end") << Refuses<RecordClosed>() << folderCut;
        QTest::newRow("tip text without end")
            << Refuses<TipText>() << Unterminated(Encode(TipText{1, 2, 14, 0, 0, QByteArray("p.jpg")}));
        QTest::newRow("stream notice given a volume") << Refuses<StreamNotice>() << Encode(WindowVolume{1, 2, 3});
        QTest::newRow("volume given a colour") << Refuses<WindowVolume>() << Encode(WindowColor{1, 2});
        QTest::newRow("colour given a stream notice") << Refuses<WindowColor>() << Encode(StreamNotice{});
    }
    void checkedDecodeRefuses()
    {
        QFETCH(Refusal, refuses);
        QFETCH(Inner_Msg_t, message);
        QVERIFY(refuses(message));
    }

    // A display answer fills the count into the reply and keeps the request's other fields.
    void displayAnswerFillsTheReply()
    {
        // An answer is written into the request it belongs to, so the test begins with an encoded
        // request. The sequence number is set afterwards, to show that filling in the answer
        // leaves it alone.
        Inner_Msg_t reply = Encode(TableRequest{InnerMsgCode::kReadDisplayBlock, 44, 0, 6004});
        reply.seqId = 12;
        Encode(DisplayAnswer{InnerMsgCode::kReadDisplayBlock, 44, 9}, &reply);
        DisplayAnswer answer;
        QVERIFY(Decode(reply, &answer));
        QCOMPARE(answer.count, 9);
        // The count starts at 5 and must still be 5 after the refusal, so Decode may not touch its
        // output before it has accepted the code.
        DisplayAnswer untouched{InnerMsgCode::kReadDisplayBlock, 0, 5};
        QVERIFY(!Decode(Encode(DisplayModeRequest{44, 1, 9}), &untouched));
        QCOMPARE(untouched.count, 5);
        // Code, sequence number and device id are unchanged, and so is the 6004 that the table
        // request put at position 32.
        QCOMPARE(QList<int>({reply.code, reply.seqId, reply.deviceId, reply.IntAt(32)}),
                 QList<int>({InnerMsgCode::kReadDisplayBlock, 12, 44, 6004}));
    }

    // A query answer writes the result over the query id and keeps the rest of the request; an
    // answer is read from query replies only.
    void queryAnswerFillsTheReply_data()
    {
        // The result is -1 in one query row and 0 in the other, and both must be readable as
        // answers. The open and close rows use the same payload but another code, so Decode must
        // refuse them.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("read");
        QTest::newRow("query failed") << int(InnerMsgCode::kPlaybackQuery) << -1 << true;
        QTest::newRow("query found") << int(InnerMsgCode::kPlaybackQuery) << 0 << true;
        QTest::newRow("open reply") << int(InnerMsgCode::kPlaybackOpen) << -1 << false;
        QTest::newRow("close reply") << int(InnerMsgCode::kPlaybackClose) << 0 << false;
    }
    void queryAnswerFillsTheReply()
    {
        QFETCH(int, code);
        QFETCH(int, result);
        QFETCH(bool, read);
        // The query id, 77, lies at position 16, which is also where the answer's result goes.
        Inner_Msg_t reply = Encode(PlaybackRequest{code, 77, kRemoteTime, 0, 0, 1, 9, 6});
        reply.seqId = 13;
        Encode(PlaybackQueryAnswer{result}, &reply);
        // 55 is neither of the results used, so if it is still there after a refusal, the output
        // was left alone.
        PlaybackQueryAnswer answer{55};
        QCOMPARE(Decode(reply, &answer), read);
        QCOMPARE(answer.result, read ? result : 55);
        const PlaybackRequest rest = DecodePlaybackRequest(reply);
        // Position 16 holds the result in the open and close rows too: writing an answer does not
        // look at the code, only reading does. The other request members come back as they were
        // sent.
        QCOMPARE(QList<int>({reply.seqId, reply.IntAt(16), rest.mode, rest.flag, rest.value, rest.window}),
                 QList<int>({13, result, kRemoteTime, 1, 9, 6}));
    }

    // Fields keep their extremes; a text of 255 bytes fits whole, one byte more is cut.
    void checkedFieldsAtTheirLimits()
    {
        constexpr qint32 lo = std::numeric_limits<qint32>::min();
        constexpr qint32 hi = std::numeric_limits<qint32>::max();
        // Neighbouring members get opposite extremes, so a value that slips by one place or loses
        // its sign differs from what is expected.
        RegionRequest region{InnerMsgCode::kZoom, hi, lo, hi, lo, hi, lo, hi, lo, hi, lo, hi};
        RegionRequest back;
        QVERIFY(Decode(Encode(region), &back));
        QCOMPARE(QList<qint32>({back.deviceId, back.channel, back.x1, back.y1, back.x2, back.y2}),
                 QList<qint32>({hi, lo, lo, hi, lo, hi}));

        AlarmEvent alarm{hi, lo, hi, lo, lo};
        AlarmEvent alarmBack;
        QVERIFY(Decode(Encode(alarm), &alarmBack));
        QCOMPARE(
            QList<qint32>({alarmBack.deviceId, alarmBack.channel, alarmBack.type, alarmBack.state, alarmBack.time}),
            QList<qint32>({hi, lo, hi, lo, lo}));
        // One struct whose text is a path and one whose text is a log line go through the same
        // check at 255 and 256 bytes.
        TextFitsItsBlock(SnapshotRequest{}, &SnapshotRequest::path);
        TextFitsItsBlock(LogNotice{0, 0, InnerMsgCodec::kOperationLog, hi, 0, QByteArray()}, &LogNotice::text);
    }

    // Login texts fit their fields with their end, cut on a character boundary; the network
    // record is exactly the size of its code's record, whatever the sender gave.
    void networkChangeAtItsLimits()
    {
        constexpr qint32 lo = std::numeric_limits<qint32>::min();
        constexpr qint32 hi = std::numeric_limits<qint32>::max();
        // The network record is given 200 bytes, more than the 112 this code carries. The texts
        // are as long as their fields allow: 19 bytes in a field of 20, and 63 in fields of 64.
        NetworkChange change{InnerMsgCode::kNetworkChangeWithLogin,
                             QByteArray(200, 'w'),
                             lo,
                             hi,
                             lo,
                             QByteArray(19, 'a'),
                             hi,
                             QByteArray(63, 'u'),
                             QByteArray(63, 'p')};
        Inner_Msg_t m = Encode(change);
        // Block 1 has 256 bytes and the record takes 112. The other 144 must be 0, so the surplus
        // of the 200 bytes given was not copied.
        QCOMPARE(QByteArray(m.block1 + 112, 144), QByteArray(144, '\0'));
        NetworkChange back;
        QVERIFY(Decode(m, &back));
        QCOMPARE(QList<qint32>({back.token, back.row, back.sdkNo, back.port}), QList<qint32>({lo, hi, lo, hi}));
        QCOMPARE(back.network, QByteArray(112, 'w'));
        QCOMPARE(QList<QByteArray>({back.address, back.userName, back.password}),
                 QList<QByteArray>({change.address, change.userName, change.password}));

        // The other code has a record of 144 bytes. Here just 10 are given, and the decoder
        // returns the full size with 134 zero bytes at the end, so the length does not tell how
        // much the sender supplied.
        change.code = InnerMsgCode::kNetworkChangeOverNet;
        change.network = QByteArray(10, 'v');
        // 18 letters and a two-byte character make 20 bytes, one more than fits beside the
        // terminator. The character is dropped whole and 18 bytes remain. User and password are
        // one byte too long as well and are cut back to 63.
        change.address = QByteArray(18, 'a') + QByteArray("\xc3\xa9");
        change.userName += 'U';
        change.password += 'P';
        QVERIFY(Decode(Encode(change), &back));
        QCOMPARE(back.network, QByteArray(10, 'v') + QByteArray(134, '\0'));
        QCOMPARE(QList<QByteArray>({back.address, back.userName, back.password}),
                 QList<QByteArray>({QByteArray(18, 'a'), QByteArray(63, 'u'), QByteArray(63, 'p')}));
    }

    // The scanner finds message numbers used by value and leaves other numbers alone.
    void scannerFindsLiterals_data()
    {
        // A row holds a piece of source text and the number of places the scanner must report in
        // it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hits");
        QTest::newRow("assignment") << "m.code = 158;\n" << 1;
        QTest::newRow("comparison") << "if (reply.code == 262)\n" << 1;
        // Two numbers on one line count as a single hit.
        QTest::newRow("range on one line") << "if (m.code >= 207 && m.code <= 218)\n" << 1;
        QTest::newRow("helper call") << "PostDeviceRequest(203, MSG_KIND_NOTIFY, id);\n" << 1;
        // A case label counts when the switch is over a code. Both labels are found, although
        // other lines lie between them.
        QTest::newRow("case of a code switch") << "switch (msg.code) {\ncase 12:\n    break;\ncase 403:\n}\n" << 2;
        QTest::newRow("named") << "m.code = InnerMsgCode::kStopRecord;\nswitch (code) {\ncase NOTIFY_TIP_TEXT:\n}\n"
                               << 0;
        QTest::newRow("other switch") << "switch (speed) {\ncase 256:\n    break;\n}\n" << 0;
        // The scanner has to notice where the switch over the code ends; otherwise the 256 of the
        // next switch would count.
        QTest::newRow("after a code switch") << "switch (code) {\ncase X:\n}\nswitch (n) {\ncase 256:\n}\n" << 0;
        QTest::newRow("negative test") << "if (code < 0)\n    return;\n" << 0;
        // Zero is not a message number, so a helper called with 0 is left alone.
        QTest::newRow("placeholder") << "Inner_Msg_t m = Message(0, MSG_KIND_REQUEST, d);\n" << 0;
        QTest::newRow("comment") << "// requests 262 and code == 263\n" << 0;
        // The member calls named Message take an index here and not a code, although a helper of
        // the same name exists in the row above.
        QTest::newRow("member of a helper's name") << "QCOMPARE(grid->Message(1), w.Message(2));\n" << 0;
        // The assignment inside the string is skipped and the real one after it counts. The rows
        // of these tables depend on this, since they are string literals in a source file that
        // sourcesUseNames() scans as well.
        QTest::newRow("inside a text") << "qDebug(\"m.code = 158;\"); m.code = 159;\n" << 1;
    }
    void scannerFindsLiterals()
    {
        QFETCH(QString, text);
        QFETCH(int, hits);
        QCOMPARE(MsgCodeScan::Find(text).size(), hits);
    }

    // Tests and benchmarks are held to more: no literal through a helper of their own that takes
    // a code (declared in the file or in a header it includes), no message field written by hand.
    void scannerFindsTestForms_data()
    {
        QTest::addColumn<QString>("header"); // a header the text includes, for its helpers
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hits");
        // The name must match as a whole: arg12 is not taken for arg1, so the two lines give one
        // hit.
        QTest::newRow("field by hand") << QString() << "m.arg2 = 5;\nm.arg12 = 1;\n" << 1;
        QTest::newRow("field through a pointer") << QString() << "msg->arg7 = 1;\n" << 1;
        QTest::newRow("field added to") << QString() << "m.arg1 += 2;\n" << 1;
        QTest::newRow("field read") << QString() << "QCOMPARE(m.arg2, 5);\nif (m.arg1 == 3)\nint a = m.arg3;\n" << 0;
        QTest::newRow("field in a comment") << QString() << "// m.arg2 = 5;\n" << 0;
        QTest::newRow("helper of the file") << QString() << "Inner_Msg_t Call(int code, int device);\nCall(352, 1);\n"
                                            << 1;
        // The helper is recognised when called through an object and through a pointer, which
        // makes the two hits.
        QTest::newRow("member helper") << QString()
                                       << "QVector<Inner_Msg_t> Codes(int code) const;\nQCOMPARE(w.Codes(160).size(), "
                                          "1);\nf->Codes(157);\n"
                                       << 2;
        QTest::newRow("lambda helper") << QString() << "auto reply = [&](int code, int result) {};\nreply(264, 0);\n"
                                       << 1;
        QTest::newRow("helper of a header") << "void PostNotify(qint32 code, int device);\n"
                                            << "h.PostNotify(203, id);\n"
                                            << 1;
        QTest::newRow("helper with a name") << QString() << "int Count(int code);\nCount(InnerMsgCode::kStopRecord);\n"
                                            << 0;
        QTest::newRow("code outside the range") << QString() << "int Count(int code);\nCount(500);\n" << 0;
        QTest::newRow("other first parameter") << QString() << "void At(int hour);\nAt(160);\n" << 0;
        // The loop header looks like a function with a code parameter. It must not turn "for" into
        // a helper, nor make for_each a match.
        QTest::newRow("loop over codes") << QString() << "for (int code : list)\n    for_each(160, 2);\n" << 0;
        // The position of the code parameter matters. It is the second one here, so 207 in second
        // place is a hit, while the second call names its code and is not.
        QTest::newRow("code further on") << QString()
                                         << "static void Send(Harness& h, int code,\n    const QByteArray& a = {});\n"
                                            "Send(h, 207, \"x\");\nSend(h, InnerMsgCode::kCloudLogin);\n"
                                         << 1;
        QTest::newRow("call over lines")
            << QString() << "Inner_Msg_t Call(int code, int d);\nQCOMPARE(Call(\n    352, 1).result, 0);\n"
            << 1;
        // 352 is a valid message number, but in the first call it stands in the place of d, and in
        // the second it belongs to the inner call, whose parameters are unknown.
        QTest::newRow("number in another place") << QString()
                                                 << "Inner_Msg_t Call(int code, int d);\nCall(kStartTalk, 352);\n"
                                                    "Call(Pick(352), 1);\n"
                                                 << 0;
        // The parameter must be named code exactly; windowCode does not make a helper.
        QTest::newRow("a code of another kind")
            << QString() << "Inner_Msg_t Replay(int dev, int windowCode);\nReplay(2, 55);\n"
            << 0;
        // Declaring a vocabulary name again with a number counts as a hit, because such a copy
        // would not follow a change in the vocabulary header.
        QTest::newRow("code numbered again") << QString() << "constexpr int kOpenChannel = 160;\n" << 1;
        QTest::newRow("notification numbered again") << QString() << "enum { NOTIFY_TIP_TEXT = 16 };\n" << 1;
        // None of these lines gives a vocabulary name a number of its own: one imports the name,
        // one numbers an unrelated constant, one reads the code and one compares it.
        QTest::newRow("code taken by name") << QString()
                                            << "using InnerMsgCode::kOpenChannel;\nconstexpr int kWidth = 160;\n"
                                               "int k = kOpenChannel;\nif (kOpenChannel == 160)\n"
                                            << 0;
    }
    void scannerFindsTestForms()
    {
        QFETCH(QString, header);
        QFETCH(QString, text);
        QFETCH(int, hits);
        MsgCodeScan::Rules rules;
        rules.fieldWrites = true;
        // Helpers from the header and from the text itself are merged before the search, the same
        // way helpersOf() does it below for real files.
        rules.helpers = MsgCodeScan::Helpers(header);
        MsgCodeScan::Merge(&rules.helpers, MsgCodeScan::Helpers(text));
        // A small stand-alone vocabulary with one declaration in each of the two forms, a constant
        // and an enumerator. The size check after it makes sure that both were understood, since
        // the rows on renumbered codes rely on them.
        rules.vocabulary = MsgCodeScan::Vocabulary(
            QStringLiteral("constexpr qint32 kOpenChannel = 160;\n    NOTIFY_TIP_TEXT = 16,\n"));
        QCOMPARE(rules.vocabulary.size(), 2);
        QCOMPARE(MsgCodeScan::Find(text, rules).size(), hits);
        // The program's own rules leave these forms alone.
        QCOMPARE(MsgCodeScan::Find(text).size(), 0);
    }

    // No message number by value outside the vocabulary header: not in the program, its tests
    // or its benchmarks; and in the tests and benchmarks no message built by hand.
    void sourcesUseNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("atLeast"); // files read, so an empty walk cannot pass
        QTest::addColumn<bool>("strict"); // held to the forms of tests and benchmarks too
        QTest::newRow("program") << QStringLiteral("src") << 100 << false;
        QTest::newRow("tests") << QStringLiteral("tests") << 100 << true;
        QTest::newRow("benchmarks") << QStringLiteral("bench") << 5 << true;
    }
    // Works in three steps: read the sources and remember their headers by file name, collect for
    // a strict folder the helpers that each file can see, then scan the files and report the hits
    // together.
    void sourcesUseNames()
    {
        QFETCH(QString, folder);
        QFETCH(int, atLeast);
        QFETCH(bool, strict);
        const QString root = QStringLiteral(LUMORA_ROOT "/") + folder;
        // Fails at once if LUMORA_ROOT does not point to the source tree, instead of leaving that
        // to the file counts further down.
        QVERIFY(QFile::exists(QStringLiteral(LUMORA_ROOT "/src/core/innermsg.h")));
        QMap<QString, QString> texts;       // path -> text, of every test and benchmark source too
        QMultiMap<QString, QString> byName; // file name -> path of the tests' and benchmarks' headers
        QStringList scanned;
        // Tests and benchmarks are read whichever folder is under test, so that their headers can
        // be looked up. For those two rows the folder therefore occurs twice in the list. The text
        // is stored once, and the repeated paths in scanned are removed after the loop.
        for (const QString& walked : {folder, QStringLiteral("tests"), QStringLiteral("bench")}) {
            const QString dir = QStringLiteral(LUMORA_ROOT "/") + walked;
            QDirIterator it(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (walked == folder)
                    scanned << path;
                if (texts.contains(path)
                    || (path.endsWith(QStringLiteral("/core/innermsg.h")) && folder == QLatin1String("src")))
                    continue;
                QFile f(path);
                QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
                texts.insert(path, QString::fromUtf8(f.readAll()));
                // A multi map, because two folders may have files of the same name. An include is
                // then followed to each of them, which can add a helper too many but does not miss
                // one.
                if (walked != QLatin1String("src"))
                    byName.insert(QFileInfo(path).fileName(), path);
            }
        }
        scanned.removeDuplicates();
        // The vocabulary header is where the numbers belong, so it is not scanned.
        scanned.removeAll(QStringLiteral(LUMORA_ROOT "/src/core/innermsg.h"));
        QVERIFY(scanned.size() >= atLeast);
        QFile header(QStringLiteral(LUMORA_ROOT "/src/core/innermsg.h"));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QSet<QString> vocabulary = MsgCodeScan::Vocabulary(QString::fromUtf8(header.readAll()));
        // One name of each form must be present. With an empty vocabulary the check for renumbered
        // codes would pass without having looked for anything.
        QVERIFY(vocabulary.contains(QStringLiteral("kOpenChannel")));
        QVERIFY(vocabulary.contains(QStringLiteral("NOTIFY_TIP_TEXT")));
        // The helpers a file sees: its own and those of the headers it includes, followed through.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"(?:[^\"]*/)?([^\"/]+)\""),
                                                QRegularExpression::MultilineOption);
        // Walks the includes from the given file outwards and merges the helpers of each text on
        // the way. The seen set stops headers that include each other from being queued again and
        // again. Includes are matched by file name without their folder, and just files under
        // tests and bench are known here, so program headers are not followed.
        auto helpersOf = [&](const QString& path) {
            MsgCodeScan::HelperMap helpers;
            QSet<QString> seen{path};
            QStringList todo{path};
            while (!todo.isEmpty()) {
                const QString& text = texts[todo.takeFirst()];
                MsgCodeScan::Merge(&helpers, MsgCodeScan::Helpers(text));
                auto inc = include.globalMatch(text);
                while (inc.hasNext())
                    for (const QString& header : byName.values(inc.next().captured(1)))
                        if (!seen.contains(header)) {
                            seen.insert(header);
                            todo << header;
                        }
            }
            return helpers;
        };
        QStringList found;
        for (const QString& path : scanned) {
            MsgCodeScan::Rules rules;
            // The program's own files keep the default rules, so there a field written by hand is
            // no hit.
            if (strict) {
                rules.fieldWrites = true;
                rules.helpers = helpersOf(path);
                rules.vocabulary = vocabulary;
            }
            // Hits are gathered over the whole folder and shown in one message, each with its
            // file's path, so a single run lists everything that has to be changed.
            for (const QString& hit : MsgCodeScan::Find(texts.value(path), rules))
                found << QDir(root).relativeFilePath(path) + QLatin1Char(':') + hit;
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

// The tests need no window, so a core application is enough and they run without a display.
QTEST_GUILESS_MAIN(TestInnerMsgCodecs)
#include "test_innermsgcodecs.moc"
