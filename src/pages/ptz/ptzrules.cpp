#include "pages/ptz/ptzrules.h"

namespace {

Inner_Msg_t Request(qint32 code, int device, int channel)
{
    Inner_Msg_t m;
    m.code = code;
    m.kind = MSG_KIND_REQUEST;
    m.arg1 = channel;
    m.deviceId = device;
    return m;
}

} // namespace

QByteArray CPtzRules::ChannelKey(int device, int channel)
{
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
    return name.isEmpty() ? QString::number(number) : QStringLiteral("%1 %2").arg(QString::number(number), name);
}

CPtzRules::Toggle CPtzRules::ToggleOfMode(int mode)
{
    switch (mode) {
    case kToggleScan:
    case kTogglePattern:
    case kToggleCruise:
    case kTogglePan:
        return Toggle(mode);
    default:
        return kToggleNone;
    }
}

bool CPtzRules::RefreshesToggles(const Inner_Msg_t& request)
{
    if (request.code != InnerMsgCode::kPtzFunction)
        return false;
    switch (request.arg2) {
    case kCruise:
    case kPan:
    case kPanStop:
    case kScan:
    case kScanStop:
    case kPattern:
    case kPatternStop:
        return true;
    default:
        return false;
    }
}

Inner_Msg_t CPtzRules::SavePreset(int device, int channel, int preset, const QString& name, int speed, int window)
{
    Inner_Msg_t m = Request(InnerMsgCode::kSavePreset, device, channel);
    m.arg2 = speed;
    m.arg3 = kPresetStay;
    m.value = preset;
    Inner_Msg_t::SetBlockText(m.block1, name.isEmpty() ? QByteArray::number(preset) : BoundName(name));
    m.contextId = window;
    return m;
}

Inner_Msg_t CPtzRules::DeletePreset(int device, int channel, int preset, const QString& name, int window)
{
    Inner_Msg_t m = Request(InnerMsgCode::kDeletePreset, device, channel);
    m.value = preset;
    Inner_Msg_t::SetBlockText(m.block1, name.isEmpty() ? QByteArray::number(preset) : BoundName(name));
    m.contextId = window;
    return m;
}

Inner_Msg_t CPtzRules::QueryPresets(int device, int channel)
{
    return Request(InnerMsgCode::kReadPresets, device, channel);
}

Inner_Msg_t CPtzRules::QueryCruises(int device, int channel, int window)
{
    Inner_Msg_t m = Request(InnerMsgCode::kReadCruises, device, channel);
    m.contextId = window;
    return m;
}

int CPtzRules::ClampStay(int seconds)
{
    return qBound(kMinStay, seconds, kMaxStay);
}

QVector<Inner_Msg_t> CPtzRules::RewriteCruise(int device, int channel, int track, const QVector<CruiseRow>& rows,
                                              int speed, int window)
{
    QVector<Inner_Msg_t> out;
    if (track < 1 || track > kCruises)
        return out;
    Inner_Msg_t clear = Request(InnerMsgCode::kClearCruise, device, channel);
    clear.arg2 = track;
    clear.contextId = window;
    out.append(clear);
    int point = 0;
    for (const CruiseRow& row : rows) {
        if (point >= kMaxCruisePoints)
            break;
        if (row.preset < 1 || row.preset > kPresets)
            continue;
        Inner_Msg_t m = Request(InnerMsgCode::kAddCruisePoint, device, channel);
        m.arg2 = track;
        m.arg3 = row.preset;
        m.value = ClampStay(row.stay);
        m.wndCode = qBound(1, speed, kSpeeds);
        m.arg7 = ++point;
        m.contextId = window;
        out.append(m);
    }
    return out;
}
