/*
 * Tests conversions of FAT packed date-times. They cover the text forms, the round trip through
 * local time_t, clamping to the years 1980 to 2099, and reading the current time.
 */
#include "common/dostime.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Packs the fields the way FAT stores them.
DosDateTime Pack(int year, int month, int day, int hour, int minute, int second)
{
    // Year minus 1980 goes in bits 25 to 31, month in 21 to 24, day in 16 to 20, hour in 11 to 15,
    // minute in 5 to 10 and seconds halved in 0 to 4; 35 seconds store as 17 and read back as 34.
    return static_cast<DosDateTime>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 |
                                    second / 2);
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving applies.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(DosTime, TextsShowTheStoredFields)
{
    const DosDateTime d = Pack(2026, 12, 12, 12, 41, 35);
    EXPECT_EQ(FileDateText(d), "2026-12-12");
    EXPECT_EQ(FileDateTimeText(d), "2026-12-12 12:41:34");  // two-second steps
    EXPECT_EQ(FileDateTimeText(Pack(1980, 1, 1, 0, 0, 0)), "1980-01-01 00:00:00");
    EXPECT_EQ(FileDateTimeText(Pack(2099, 12, 31, 23, 59, 58)), "2099-12-31 23:59:58");
}

TEST(DosTime, RoundTripThroughLocalTime)
{
    const time_t t = LocalTime(2003, 7, 15, 9, 30, 20);
    const DosDateTime d = DosDateTimeFromTime(t);
    EXPECT_EQ(d, Pack(2003, 7, 15, 9, 30, 20));
    EXPECT_EQ(TimeFromDosDateTime(d), t);
    EXPECT_EQ(DosDateTimeFromTime(t + 1), d);  // odd seconds round down
}

TEST(DosTime, YearsOutsideTheRangeAreClamped)
{
    // Times before 1980 clamp to the earliest packed value and times after 2099 to the latest.
    EXPECT_EQ(DosDateTimeFromTime(LocalTime(1970, 6, 1, 12, 0, 0)), Pack(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(DosDateTimeFromTime(LocalTime(2150, 6, 1, 12, 0, 0)), Pack(2099, 12, 31, 23, 59, 58));
    // The all-zero packed value reads as the start of 1980.
    EXPECT_EQ(TimeFromDosDateTime(0), LocalTime(1980, 1, 1, 0, 0, 0));
}

TEST(DosTime, NowFileDateIsTheCurrentLocalTime)
{
    const time_t before = std::time(nullptr);
    const DosDateTime now = NowFileDate();
    const time_t after = std::time(nullptr);
    ASSERT_NE(now, 0u);
    // The packed time may trail the earlier clock reading by up to two seconds because of the
    // two-second steps.
    EXPECT_GE(TimeFromDosDateTime(now), before - 2);
    EXPECT_LE(TimeFromDosDateTime(now), after);
}

}  // namespace
