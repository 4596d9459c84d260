// The wall-clock time of the machine's time zone in the platform's record
// (SYSTEMTIME), and the calendar rules the date fields step by.
#pragma once
#include <cstdint>

namespace os {

struct SYSTEMTIME {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;      // 1 to 12
  std::uint16_t wDayOfWeek = 0;  // 0 Sunday
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// The host's local time (its TZ rules).
void GetLocalTime(SYSTEMTIME* time);

// 28 to 31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday, proleptic Gregorian.
int DayOfWeek(int year, int month, int day);

}  // namespace os
