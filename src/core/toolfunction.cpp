/*
 * Stateless helpers that mostly turn one representation into another: result numbers into
 * translated messages, text into numbers or clean names, seconds into date fields and back; a few
 * deal with file modes and disk space. The message functions look a number up in a small table and
 * pass the key through CInitLanguage, with GetSdkErrorText choosing the function by notification
 * code. The display name functions share one character walk and one test for invisible characters,
 * so they agree on what is hidden. Several converters leave their outputs untouched on input they
 * do not accept, so an output needs a meaningful value before the call.
 */
#include "core/toolfunction.h"

#include "core/initlanguage.h"
#include "core/innermsg.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <sys/statvfs.h>

#include <climits>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

struct KeyRow
{
    int value;
    const char* key;
};

// Linear search, first match wins. The callers pass count by hand: it has to follow when a row is
// added, or the new row is never found; a count above the table's length would read past it.
QString FromTable(const KeyRow* rows, int count, int value, const char* fallback)
{
    for (int i = 0; i < count; ++i) {
        if (rows[i].value == value)
            return Tr(rows[i].key);
    }
    return Tr(fallback);
}

const char* const kUnknownError = LANG_KEY("toolFuction.Unknown error!");
} // namespace

// Skips what C's isspace takes in the "C" locale (space and \t to \r), then at most one sign. The
// result may equal end or point at a non-digit, so callers check both before reading.
const char* SkipToDigits(const char* begin, const char* end, bool& negative)
{
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    return begin;
}

// Tells a real "0" from text without a number, for which LeadingInt returns 0 too.
bool HasLeadingInt(const QByteArray& text)
{
    bool negative = false;
    const char* end = text.constData() + text.size();
    const char* p = SkipToDigits(text.constData(), end, negative);
    return p < end && *p >= '0' && *p <= '9';
}

// Reads like atoi but with defined overflow: " -12ab" gives -12, "abc" gives 0, and numbers out of
// range end at INT_MIN or INT_MAX.
int LeadingInt(const QByteArray& text)
{
    bool negative = false;
    const char* end = text.constData() + text.size();
    const char* p = SkipToDigits(text.constData(), end, negative);
    qint64 value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capped inside the loop so that a long row of digits cannot overflow qint64. The cap is
        // one above INT_MAX because -2147483648 needs that magnitude; a positive value at the cap
        // is brought down to INT_MAX below.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int LeadingInt(const QString& text)
{
    return LeadingInt(text.toUtf8());
}

QString GetCaptureErrorText(int result)
{
    static const KeyRow rows[] = {
        {-8, LANG_KEY("toolFuction.Capture error:No power!")},
        {-7, LANG_KEY("toolFuction.Capture error:The device is removed!")},
        {-6, LANG_KEY("toolFuction.Capture error:Login device failed!")},
        {-2, LANG_KEY("toolFuction.Capture error:Disk full!")},
    };
    return FromTable(rows, 4, result, LANG_KEY("toolFuction.Capture error:Unknown error!"));
}

QString GetOpenChannelErrorText(int result)
{
    static const KeyRow rows[] = {
        {-10, LANG_KEY("toolFuction.The channel is opened!")},
        {-9, LANG_KEY("toolFuction.Open file failed!")},
        {-8, LANG_KEY("toolFuction.No power!")},
        {-7, LANG_KEY("toolFuction.The device is removed!")},
    };
    return FromTable(rows, 4, result, kUnknownError);
}

QString GetPlaybackErrorText()
{
    return Tr(LANG_KEY("toolFuction.Playback or download error!"));
}

QString GetRealPlayErrorText(int secondArg)
{
    static const KeyRow rows[] = {
        {0, LANG_KEY("toolFuction.Success!")},
        {-1, LANG_KEY("toolFuction.Unknown error!")},
        {-3, LANG_KEY("toolFuction.The device is not online!")},
        {-5, LANG_KEY("toolFuction.Network time out")},
        {-7, LANG_KEY("toolFuction.Can't find the device!")},
        {-11, LANG_KEY("toolFuction.Error Happens When Open Channel")},
        {-12, LANG_KEY("toolFuction.Connect Camera Failed!")},
        {-13, LANG_KEY("toolFuction.The digi channel has not connected!")},
        {-14, LANG_KEY("toolFuction.Camera Is Opened")},
    };
    return FromTable(rows, 9, secondArg, kUnknownError);
}

QString GetRtspErrorText(int secondArg)
{
    return secondArg == -1 ? Tr(LANG_KEY("toolFuction.Rtsp error!")) : Tr(kUnknownError);
}

// A code without a case gives an empty string, while an unlisted detail under a known code still
// gives an error text.
QString GetSdkErrorText(int code, int result, int secondArg)
{
    switch (code) {
    case NOTIFY_TIP_TEXT: return GetCaptureErrorText(result);
    case InnerMsgCode::kPlaybackOpen: return GetOpenChannelErrorText(result);
    case NOTIFY_PLAYBACK_EVENT: return GetPlaybackErrorText();
    // A failed open whose detail is missing is told by its result: never "Success." for a failure.
    case NOTIFY_OPEN_RESULT: return GetRealPlayErrorText(result != 0 && secondArg == 0 ? result : secondArg);
    case NOTIFY_STREAM_BROKEN: return GetRtspErrorText(secondArg);
    default: return QString();
    }
}

// The mapped values are row numbers of GetRealPlayErrorText: -10005 becomes -5, which reads as the
// network time-out. Whatever is not listed becomes -1, the unknown error.
void MapSdkErrorCode(int sdkResult, int& out)
{
    switch (sdkResult) {
    case 0: out = 0; break;
    case -10005: out = -5; break;
    case -11200: out = -11; break;
    case -11202: out = -12; break;
    case -11204: out = -13; break;
    default: out = -1; break; // -10009 included
    }
}

void MapSdkStatusCode(int status, int& out)
{
    out = (status >= 1 && status <= 6) ? -1 : -2;
}

// With flag set, kinds 0 to 3 become 11, 12, 17 and 16; without it only 0 and 1 are mapped, to 1
// and 2. For other kinds out keeps its value. MapDeviceCodeToKind reverses both forms, so the two
// have to change together.
void MapKindToDeviceCode(int alarmType, int& out, bool flag)
{
    if (flag) {
        static const int codes[] = {11, 12, 17, 16};
        if (alarmType >= 0 && alarmType <= 3)
            out = codes[alarmType];
    } else if (alarmType == 0 || alarmType == 1) {
        out = alarmType + 1;
    }
}

void MapDeviceCodeToKind(int deviceCode, int& out)
{
    switch (deviceCode) {
    case 1:
    case 11: out = 0; break;
    case 2:
    case 12: out = 1; break;
    case 17: out = 2; break;
    case 16: out = 3; break;
    default: break;
    }
}

// Splits at the first colon: "host:80" gives "host" and "80". Without a colon, or with nothing
// before it, the result is -1 and both outputs keep their values. The port may come back empty and
// is not checked here; ParsePort does that.
int SplitHostPort(const QString& text, QString& host, QString& port)
{
    const int pos = text.indexOf(QLatin1Char(':'));
    if (text.isEmpty() || pos <= 0)
        return -1;
    host = text.left(pos);
    port = text.mid(pos + 1);
    return 0;
}

namespace {
// What Unicode says to draw as nothing where a font has no glyph for it (Default_Ignorable_Code_Point),
// listed here so the rule does not hang on the Unicode tables of the Qt at hand.
constexpr char32_t kIgnorable[][2] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The category test catches format characters and unpaired surrogates. The table adds characters
// of other categories, such as U+3164, which counts as a letter, and U+FE0F, which counts as a
// mark.
bool Invisible(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Format || category == QChar::Other_Surrogate)
        return true;
    for (const auto& range : kIgnorable)
        if (c >= range[0] && c <= range[1])
            return true;
    return false;
}

// Calls f(code point, its UTF-16 text) for each character; a surrogate without its pair is one
// character of its own.
template <class F>
void ForEachCharacter(const QString& text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // goes to the other branch as a character of its own.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)), QStringView(text).mid(i, 2));
            ++i;
        } else {
            f(char32_t(c.unicode()), QStringView(text).mid(i, 1));
        }
    }
}
} // namespace

// Invisible characters vanish, but control characters become spaces so that the words around them
// stay apart: "a\tb" gives "a b". simplified() runs last because dropping an invisible character
// can bring two spaces together. A name made only of such characters ends up empty.
QString CleanDisplayName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    ForEachCharacter(text, [&](char32_t c, QStringView piece) {
        if (Invisible(c))
            return;
        if (QChar::category(c) == QChar::Other_Control)
            out.append(QLatin1Char(' '));
        else
            out.append(piece);
    });
    return out.simplified();
}

bool IsCleanDisplayName(const QString& text)
{
    return !text.isEmpty() && CleanDisplayName(text) == text;
}

bool HasInvisibleChars(const QString& text)
{
    bool found = false;
    ForEachCharacter(text, [&](char32_t c, QStringView) { found = found || Invisible(c); });
    return found;
}

// Makes visible what CleanDisplayName would drop or blank out: U+200B appears as "<U+200B>" and a
// tab as "<U+0009>", padded to at least four hex digits.
QString ShowHiddenChars(const QString& text)
{
    QString out;
    ForEachCharacter(text, [&](char32_t c, QStringView piece) {
        if (Invisible(c) || QChar::category(c) == QChar::Other_Control)
            out += QStringLiteral("<U+%1>").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += piece;
    });
    return out;
}

// Five digits at most keep toInt() within range, and the digit test refuses the signs and spaces
// it would accept. "00080" gives 80; "0" and "65536" give -1.
int ParsePort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return -1;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : -1;
}

// "1920 * 1080" gives 1920 and 1080. Without a "*", or with nothing before it, both outputs stay
// as they were; a side that is no number becomes 0.
void ParseSizeText(const QString& text, int& width, int& height)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    const int pos = s.indexOf(QLatin1Char('*'));
    if (s.isEmpty() || pos <= 0)
        return;
    width = s.left(pos).toInt();
    height = s.mid(pos + 1).toInt();
}

void TimeToDateFields(DATE_TIME_FIELDS& f, qint64 time)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(time, QTimeZone::systemTimeZone());
    f.year = dt.date().year();
    f.month = dt.date().month();
    f.day = dt.date().day();
    f.hour = dt.time().hour();
    f.minute = dt.time().minute();
    f.second = dt.time().second();
}

// Reads the fields in the system time zone, as TimeToDateFields writes them. The fields carry no
// offset, so in the hour that repeats when clocks go back they fit two moments.
qint64 DateFieldsToTime(const DATE_TIME_FIELDS& f)
{
    const QDateTime dt(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), QTimeZone::systemTimeZone());
    return dt.toSecsSinceEpoch();
}

bool MakeOwnerOnly(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// An existing file keeps its content and only has its mode changed. NewOnly makes the open fail if
// the file appeared after the exists() test.
bool CreateOwnerOnly(const QString& path)
{
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return MakeOwnerOnly(path);
}

// Unit 0 gives the total size in GiB, unit 1 the space open to unprivileged users in MiB; another
// unit returns true with out at 0. On failure out is 0 as well, so only the return value tells a
// full disk from an unreadable path.
bool GetDiskFreeSpace(quint32& out, const QString& path, int unit)
{
    out = 0;
    struct statvfs st;
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // statvfs counts blocks in f_frsize units; f_bsize serves only where that is reported as 0.
    const quint64 block = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (unit == 0)
        out = static_cast<quint32>((quint64(st.f_blocks) * block) >> 30);
    else if (unit == 1)
        out = static_cast<quint32>((quint64(st.f_bavail) * block) >> 20);
    return true;
}

// Returns -1 when the space cannot be read, -2 when it is too small and 0 otherwise. Exactly the
// minimum is too small: 500 MB free with a minimum of 500 gives -2. A negative minimum switches
// the comparison off.
int CheckDiskFreeSpace(const QString& path, int minimumMb)
{
    quint32 freeMb = 0;
    if (!GetDiskFreeSpace(freeMb, path, 1))
        return -1;
    if (minimumMb >= 0 && quint32(minimumMb) >= freeMb)
        return -2;
    return 0;
}

// "C:/data" gives "c"; a path without a colon gives an empty string.
QString GetDriveName(const QString& path)
{
    const int pos = path.indexOf(QLatin1Char(':'));
    if (pos < 0)
        return QString();
    return path.left(pos).toLower();
}

// The output stays UTF-8: whole sequences are copied byte for byte, and broken ones are dropped.
// The bytes C3 41 lose C3 and keep 41, because scanning resumes right after the lead byte. Copying
// ends at the first NUL or at a sequence cut short by the end.
QByteArray Utf8ToLocal8Bit(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    int i = 0;
    const int n = in.size();
    while (i < n && in[i] != '\0') {
        const auto lead = static_cast<unsigned char>(in[i]);
        int len = 0;
        if (lead < 0x80)
            len = 1;
        else if (lead >= 0xC0 && lead <= 0xDF)
            len = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            len = 3;
        else if (lead >= 0xF0 && lead <= 0xF7)
            len = 4;
        else if (lead >= 0xF8 && lead <= 0xFB)
            len = 5;
        else if (lead >= 0xFC && lead <= 0xFD)
            len = 6;
        if (len == 0) { // stray continuation byte or 0xFE/0xFF
            ++i;
            continue;
        }
        bool complete = true;
        bool broken = false;
        for (int k = 1; k < len; ++k) {
            if (i + k >= n || in[i + k] == '\0') {
                complete = false;
                break;
            }
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) {
                broken = true;
                break;
            }
        }
        if (!complete)
            break; // cut short: stop at the terminator, never read past it
        if (broken) {
            ++i; // the lead byte has no continuation: drop it, go on with the next byte
            continue;
        }
        out.append(in.constData() + i, len);
        i += len;
    }
    return out;
}
