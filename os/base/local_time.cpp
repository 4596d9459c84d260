/*
 * Fills SYSTEMTIME from gettimeofday and localtime_r, and gives the leap-year and weekday
 * arithmetic for Gregorian dates.
 */
#include "os/base/local_time.h"

#include <sys/time.h>

#include <ctime>

namespace os {

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm parts{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &parts);
  time->wYear = static_cast<std::uint16_t>(parts.tm_year + 1900);
  time->wMonth = static_cast<std::uint16_t>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
  time->wDay = static_cast<std::uint16_t>(parts.tm_mday);
  time->wHour = static_cast<std::uint16_t>(parts.tm_hour);
  time->wMinute = static_cast<std::uint16_t>(parts.tm_min);
  time->wSecond = static_cast<std::uint16_t>(parts.tm_sec);
  // Microseconds become milliseconds, truncated: 999999 gives 999.
  time->wMilliseconds = static_cast<std::uint16_t>(now.tv_usec / 1000);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Every fourth year, except centuries not divisible by 400: 1900 has 28 February days, 2000 has
  // 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int DayOfWeek(int year, int month, int day) {
  static constexpr int kOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 1 || month > 12) return 0;
  // January and February count in the previous year so the leap day falls at its end; 2000-01-01
  // gives (1999+499-19+4+0+1)%7 = 6, Saturday.
  if (month < 3) --year;
  const int w = (year + year / 4 - year / 100 + year / 400 + kOffset[month - 1] + day) % 7;
  return w < 0 ? w + 7 : w;
}

}  // namespace os
