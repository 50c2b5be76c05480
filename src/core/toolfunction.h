#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Shared stateless helpers.

// atoi-style number: leading blanks skipped, optional sign, then the leading decimal
// digits ("12abc" -> 12, " 7" -> 7); no digits -> 0. Clamped to the int range.
int LeadingInt(const QByteArray& text);
int LeadingInt(const QString& text); // on the UTF-8 form
// True when the text holds a leading number in the sense of LeadingInt.
bool HasLeadingInt(const QByteArray& text);
// The scanning shared by the atoi-style readers: skips leading blanks and an optional sign in
// [begin, end) and returns where the digits start; negative tells the sign was "-". What happens
// beyond the int range is the caller's rule (LeadingInt clamps, the data documents wrap).
const char* SkipToDigits(const char* begin, const char* end, bool& negative);

// Texts for the results the device logic layer reports, by message code (16 capture,
// 403 open playback channel, 9 playback/download, 3 live connection, 6 RTSP), the
// message's result field and its second payload int; empty for other codes.
QString GetSdkErrorText(int code, int result, int secondArg);
QString GetCaptureErrorText(int result);
QString GetOpenChannelErrorText(int result);
QString GetPlaybackErrorText();
QString GetRealPlayErrorText(int secondArg);
QString GetRtspErrorText(int secondArg);

// Device SDK live-stream result -> the system's live-connection code.
void MapSdkErrorCode(int sdkResult, int& out);
// Stream status: -1 for 1..6, else -2.
void MapSdkStatusCode(int status, int& out);
// Alarm type <-> device alarm event code; out unchanged for unknown values.
void MapKindToDeviceCode(int alarmType, int& out, bool flag);
void MapDeviceCodeToKind(int deviceCode, int& out);

// "host:port" at the first ":"; -1 (outputs unchanged) when empty, without ":" or
// starting with it. Further colons stay in the port.
int SplitHostPort(const QString& text, QString& host, QString& port);
// A port text: 1-65535 in decimal digits and nothing else; -1 otherwise. The one rule for every
// port the operator types or a file holds.
int ParsePort(const QString& text);
// A name as lists, logs and the login show and compare it (device, user and role names, typed or
// read from a file): tabs, line breaks and other control characters become blanks, runs of blanks
// one, blanks at either end go, and the characters that show as nothing are removed: format
// characters (direction controls, which show "\u202Enimda" as "admin", zero-width spaces and
// joiners, the byte-order mark, the soft hyphen), variation selectors, fillers and unpaired
// surrogates; "ad\u200Bmin" would be a second "admin". Empty when nothing is left.
QString CleanDisplayName(const QString& text);
// Not empty and as CleanDisplayName leaves it: the form stores take names in.
bool IsCleanDisplayName(const QString& text);
// Whether text holds a character CleanDisplayName removes (a typed name that does is refused).
bool HasInvisibleChars(const QString& text);
// text for a message: each removed or control character written out as "<U+200B>".
QString ShowHiddenChars(const QString& text);
// "width*height" (spaces ignored); outputs unchanged without "*" or when it comes first.
void ParseSizeText(const QString& text, int& width, int& height);

struct DATE_TIME_FIELDS
{
    qint32 year;
    qint32 month; // 1-12
    qint32 day;   // 1-31
    qint32 hour;  // 0-23
    qint32 minute;
    qint32 second;
};
// Local time <-> seconds since 1970-01-01 UTC.
void TimeToDateFields(DATE_TIME_FIELDS& fields, qint64 time);
qint64 DateFieldsToTime(const DATE_TIME_FIELDS& fields);

// Disk space of the file system that holds the path (an existing file or folder).
// unit 0: total size in GiB; unit 1: free space in MiB; other units give 0.
// Files of the data folder are the user's alone (they hold device passwords and records): mode
// 0600. MakeOwnerOnly sets it on an existing file; CreateOwnerOnly first creates a missing file
// empty, so a library that opens it later (SQLite) never makes it readable to others.
bool MakeOwnerOnly(const QString& path);
bool CreateOwnerOnly(const QString& path);

bool GetDiskFreeSpace(quint32& out, const QString& path, int unit);
// 0 enough space, -1 the path cannot be queried, -2 free MiB <= minimum.
int CheckDiskFreeSpace(const QString& path, int minimumMb);
// The text before the first ":" in lower case; empty when there is none (Linux paths).
QString GetDriveName(const QString& path);

// The SDKs take 8-bit text in the local code page, which is UTF-8 here: complete UTF-8
// sequences are copied, stray bytes dropped, and a sequence cut short by the end of the
// input ends the conversion. The output is never longer than the input.
QByteArray Utf8ToLocal8Bit(const QByteArray& utf8);
