/*
 * Converts between time_t and the packed DOS date-time in local time, and formats packed values as
 * text. Every conversion passes through std::tm: PackFields and UnpackFields handle the bit
 * layout, while localtime_r and mktime handle the calendar. Years outside 1980..2099 are refused
 * by NowFileDate, which returns 0, and clamped by DosDateTimeFromTime.
 */
#include "common/dostime.h"

#include <cstdio>

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2099;

// Fields are shifted in unchecked, so callers must keep the year within 1980..2099, where
// year-1980 fits seven bits. For example, 2024-03-05 10:20:31 packs as year 44, month 3, day 5,
// hour 10, minute 20 and halfSeconds 15, and the odd second is lost.
DosDateTime PackFields(const std::tm &local)
{
    const auto year = static_cast<uint32_t>(local.tm_year + 1900 - kFirstYear);
    const auto month = static_cast<uint32_t>(local.tm_mon + 1);
    const auto day = static_cast<uint32_t>(local.tm_mday);
    const auto hour = static_cast<uint32_t>(local.tm_hour);
    const auto minute = static_cast<uint32_t>(local.tm_min);
    // A leap second (60) still fits in the 5-bit field as 30.
    const auto halfSeconds = static_cast<uint32_t>(local.tm_sec / 2);
    return year << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | halfSeconds;
}

struct DosFields {
    int year, month, day, hour, minute, second;
};

DosFields UnpackFields(DosDateTime d)
{
    // The masks take four bits for the month, five for the day and hour, six for the minute and
    // five for the half seconds, which are doubled back into seconds.
    return DosFields{
        static_cast<int>(d >> 25) + kFirstYear, static_cast<int>(d >> 21 & 0x0F), static_cast<int>(d >> 16 & 0x1F),
        static_cast<int>(d >> 11 & 0x1F),       static_cast<int>(d >> 5 & 0x3F),  static_cast<int>(d & 0x1F) * 2,
    };
}

bool LocalTime(time_t t, std::tm &local)
{
    return ::localtime_r(&t, &local) != nullptr;
}

}  // namespace

DosDateTime NowFileDate()
{
    std::tm local{};
    if (!LocalTime(::time(nullptr), local))
        return 0;
    const int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear)
        return 0;
    return PackFields(local);
}

int32_t NoAttributes()
{
    return 0;
}

DosDateTime DosDateTimeFromTime(time_t t)
{
    std::tm local{};
    // A time that localtime_r cannot convert, or one before 1980, becomes 1980-01-01 00:00:00, the
    // smallest packable stamp. A time after 2099 becomes 2099-12-31 23:59:58, the largest, because
    // the seconds must be even.
    if (!LocalTime(t, local) || local.tm_year + 1900 < kFirstYear) {
        local = std::tm{};
        local.tm_year = kFirstYear - 1900;
        local.tm_mday = 1;
    } else if (local.tm_year + 1900 > kLastYear) {
        local = std::tm{};
        local.tm_year = kLastYear - 1900;
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 58;
    }
    return PackFields(local);
}

time_t TimeFromDosDateTime(DosDateTime d)
{
    const DosFields f = UnpackFields(d);
    std::tm local{};
    local.tm_year = f.year - 1900;
    // A zero month or day (an unset stamp) counts as the first.
    local.tm_mon = (f.month < 1 ? 1 : f.month) - 1;
    local.tm_mday = f.day < 1 ? 1 : f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // With -1, mktime decides for itself whether daylight saving applies on that date.
    local.tm_isdst = -1;
    return ::mktime(&local);
}

std::string FileDateText(DosDateTime d)
{
    // Fields are printed as they were unpacked, without checks, so a zero stamp prints as
    // "1980-00-00".
    const DosFields f = UnpackFields(d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

std::string FileDateTimeText(DosDateTime d)
{
    const DosFields f = UnpackFields(d);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text;
}
