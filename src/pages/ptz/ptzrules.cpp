/*
 * Holds the PTZ panel's rules as static functions without state: list texts, bounded names, the
 * mapping from a stored mode to a toggle, and the request messages. Each request function fills a
 * codec struct and returns it encoded, leaving the posting to the caller. Out-of-range input is
 * clamped, skipped or answered with an empty result.
 */
#include "pages/ptz/ptzrules.h"

#include "core/innermsgcodecs.h"

QByteArray CPtzRules::ChannelKey(int device, int channel)
{
    // The colon keeps pairs apart that would otherwise read alike: device 1, channel 23 gives 1:23
    // and device 12, channel 3 gives 12:3.
    return QStringLiteral("%1:%2").arg(device).arg(channel).toLatin1();
}

QByteArray CPtzRules::BoundName(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    if (utf8.size() <= kNameBytes)
        return utf8;
    // Byte 31 is the first one that no longer fits. With 30 ASCII letters and a two-byte character
    // (32 bytes), byte 31 is a continuation byte, so cut steps back to 30 and the whole character
    // goes.
    int cut = kNameBytes;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}

QString CPtzRules::ItemName(const QString& itemText)
{
    const int blank = itemText.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : itemText.mid(blank + 1);
}

QString CPtzRules::ItemText(int number, const QString& name)
{
    // Both values go into one arg() call, so a name that itself contains %1 is not expanded.
    return name.isEmpty() ? QString::number(number) : QStringLiteral("%1 %2").arg(QString::number(number), name);
}

CPtzRules::Toggle CPtzRules::ToggleOfMode(int mode)
{
    switch (mode) {
    case kToggleScan:
    case kTogglePattern:
    case kToggleCruise:
    case kTogglePan: return Toggle(mode);
    default: return kToggleNone;
    }
}

bool CPtzRules::RefreshesToggles(const Inner_Msg_t& request)
{
    // Checked before decoding, since only a function request carries a PTZ command.
    if (request.code != InnerMsgCode::kPtzFunction)
        return false;
    switch (InnerMsgCodec::DecodePtzCommand(request).command) {
    case PTZ_RUN_CRUISE:
    case PTZ_PAN_START:
    case PTZ_PAN_STOP:
    case PTZ_SCAN_START:
    case PTZ_SCAN_STOP:
    case PTZ_PATTERN_RUN_START:
    case PTZ_PATTERN_RUN_STOP: return true;
    default: return false;
    }
}

Inner_Msg_t CPtzRules::SavePreset(int device, int channel, int preset, const QString& name, int speed, int window)
{
    InnerMsgCodec::PresetRequest p;
    p.code = InnerMsgCode::kSavePreset;
    p.deviceId = device;
    p.channel = channel;
    p.speed = speed;
    p.dwell = kPresetStay;
    p.preset = preset;
    // An empty name is sent as the preset's number, so preset 7 is stored as "7".
    p.name = name.isEmpty() ? QByteArray::number(preset) : BoundName(name);
    p.window = window;
    return InnerMsgCodec::Encode(p);
}

Inner_Msg_t CPtzRules::DeletePreset(int device, int channel, int preset, const QString& name, int window)
{
    InnerMsgCodec::PresetRequest p;
    p.code = InnerMsgCode::kDeletePreset;
    p.deviceId = device;
    p.channel = channel;
    p.preset = preset;
    p.name = name.isEmpty() ? QByteArray::number(preset) : BoundName(name);
    p.window = window;
    return InnerMsgCodec::Encode(p);
}

Inner_Msg_t CPtzRules::QueryPresets(int device, int channel, bool fetch)
{
    InnerMsgCodec::PresetRequest p;
    p.code = InnerMsgCode::kReadPresets;
    p.deviceId = device;
    p.channel = channel;
    p.fetch = fetch ? 1 : 0;
    return InnerMsgCodec::Encode(p);
}

Inner_Msg_t CPtzRules::QueryCruises(int device, int channel, int window)
{
    InnerMsgCodec::PresetRequest p;
    p.code = InnerMsgCode::kReadCruises;
    p.deviceId = device;
    p.channel = channel;
    p.window = window;
    return InnerMsgCodec::Encode(p);
}

int CPtzRules::ClampStay(int seconds)
{
    return qBound(kMinStay, seconds, kMaxStay);
}

QVector<Inner_Msg_t> CPtzRules::RewriteCruise(int device, int channel, int track, const QVector<CruiseRow>& rows,
                                              int speed, int window)
{
    QVector<Inner_Msg_t> out;
    // A track outside 1..8 yields no messages at all, not even the clear.
    if (track < 1 || track > kCruises)
        return out;
    InnerMsgCodec::CruiseRequest clear;
    clear.code = InnerMsgCode::kClearCruise;
    clear.deviceId = device;
    clear.channel = channel;
    clear.cruise = track;
    clear.window = window;
    out.append(InnerMsgCodec::Encode(clear));
    int point = 0;
    for (const CruiseRow& row : rows) {
        if (point >= kMaxCruisePoints)
            break;
        // A skipped row uses up no index. Rows with presets 3, 0, 5 and stays 2, 10, 300 give a
        // clear, then preset 3 at index 1 with stay 5 and preset 5 at index 2 with stay 255. If no
        // row is valid, the clear alone empties the track.
        if (row.preset < 1 || row.preset > kPresets)
            continue;
        // Copying the clear request carries over device, channel, track and window.
        InnerMsgCodec::CruiseRequest add = clear;
        add.code = InnerMsgCode::kAddCruisePoint;
        add.preset = row.preset;
        add.dwell = ClampStay(row.stay);
        add.speed = qBound(1, speed, kSpeeds);
        add.index = ++point;
        out.append(InnerMsgCodec::Encode(add));
    }
    return out;
}
