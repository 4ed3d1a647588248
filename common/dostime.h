#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// DOS date-time: the 32-bit packed FAT date and time of local time
// (year-1980 in bits 25..31, month, day, hour, minute, seconds/2).
using DosDateTime = uint32_t;

DosDateTime NowFileDate();  // 0 for a year outside 1980..2099
int32_t NoAttributes();  // 0
DosDateTime DosDateTimeFromTime(time_t t);  // local time; years clamped to 1980..2099
time_t TimeFromDosDateTime(DosDateTime d);  // local time
std::string FileDateText(DosDateTime d);  // "2026-12-12"
std::string FileDateTimeText(DosDateTime d);  // "2026-12-12 12:41:35"
