#include "record_time.h"

#include <chrono>
#include <ctime>

namespace quilvane {
namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian; H. Hinnant's algorithm).
std::int64_t daysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t localMillis(std::tm fields) {
  fields.tm_isdst = -1;  // let the zone say whether summer time applies
  return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

}  // namespace

std::optional<std::int64_t> parseEntryTime(std::string_view text) {
  int year, month, day, hour, minute, second = 0;
  if (!digits(text, 0, 4, year) || text.size() < 16 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute))
    return std::nullopt;
  std::size_t at = 16;
  std::int64_t millis = 0;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2, second)) return std::nullopt;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const std::size_t first = ++at;
      int digit;
      while (at < text.size() && digits(text, at, 1, digit)) {
        if (at - first < 3) millis = millis * 10 + digit;
        ++at;
      }
      if (at == first || at - first > 9) return std::nullopt;
      for (std::size_t n = at - first; n < 3; ++n) millis *= 10;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  int offsetMinutes = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else {
    int offsetHours, offsetRest;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-') ||
        !digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, offsetRest) || offsetRest > 59 ||
        offsetHours * 60 + offsetRest > 14 * 60)
      return std::nullopt;
    offsetMinutes = (text[at] == '-' ? -1 : 1) * (offsetHours * 60 + offsetRest);
    at += 6;
  }
  if (at != text.size()) return std::nullopt;
  const std::int64_t localSeconds = daysFromCivil(year, month, day) * 86400 +
                                    std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  return (localSeconds - std::int64_t{offsetMinutes} * 60) * 1000 + millis;
}

std::string wallClockText(std::string_view time) {
  if (time.size() < 16) return std::string(time);
  std::string text(time.substr(0, 16));
  text[10] = ' ';
  return text;
}

SummaryPeriods summaryPeriods(std::int64_t nowMs) {
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  std::tm day{};
#ifdef _WIN32
  localtime_s(&day, &now);
#else
  localtime_r(&now, &day);
#endif
  day.tm_hour = day.tm_min = day.tm_sec = 0;
  std::tm week = day;
  week.tm_mday -= (day.tm_wday + 6) % 7;  // back to Monday
  std::tm month = day;
  month.tm_mday = 1;

  SummaryPeriods periods{};
  periods.dayStart = localMillis(day);
  ++day.tm_mday;
  periods.dayEnd = localMillis(day);
  periods.weekStart = localMillis(week);
  week.tm_mday += 7;
  periods.weekEnd = localMillis(week);
  periods.monthStart = localMillis(month);
  ++month.tm_mon;
  periods.monthEnd = localMillis(month);
  return periods;
}

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quilvane
