/*
 * Each wait is taken from the environment on its first use, so later changes to the variable have
 * no effect.
 */
#include "waitsettings.h"

#include <cstdlib>

namespace {
int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // Trailing text as in "5000ms", zero, negatives and 3600000 (an hour) or more all give the
    // fallback.
    return (end && *end == 0 && n > 0 && n < 3600000) ? int(n) : fallback;
}
} // namespace

int CWaitSettings::ReplyMs()
{
    static const int ms = EnvInt("NORVSDK_REPLY_MS", 5000);
    return ms;
}

int CWaitSettings::ConnectMs()
{
    static const int ms = EnvInt("NORVSDK_CONNECT_MS", 3000);
    return ms;
}

int CWaitSettings::MinReplyMs()
{
    static const int ms = EnvInt("NORVSDK_MIN_REPLY_MS", 0);
    return ms;
}
