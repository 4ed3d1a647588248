/*
 * Formats the session's status and clipboard texts: the elapsed time as hours, minutes and
 * seconds, a transfer rate from bytes and milliseconds, and an FTP URL built from host, port and
 * path.
 */
#include "client/session/session_texts.h"

#include <cstdio>

#include "common/texts.h"

std::string ElapsedText(int64_t milliseconds)
{
    // A negative duration shows as "00:00:00"; 3725000 ms gives 3725 s, which prints as
    // "01:02:05".
    int64_t seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string BandwidthText(int64_t bytes, int64_t elapsedMilliseconds)
{
    int64_t ms = elapsedMilliseconds < 1 ? 1 : elapsedMilliseconds;
    // Bytes times 1000 overflows only past 9 PB; divide first for such totals.
    int64_t perSecond = bytes > INT64_MAX / 1000 ? bytes / ms * 1000 : bytes * 1000 / ms;
    return SizeText(perSecond) + "/s";
}

std::string FtpUrl(const std::string &host, int port, const std::string &path)
{
    std::string server = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 21)
        server += ":" + std::to_string(port);
    return "FTP://" + server + (path.empty() || path[0] != '/' ? "/" : "") + path;
}
