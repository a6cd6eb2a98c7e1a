#pragma once
// Times of the class record. An entry's time is the page's local time with its
// offset ("2026-12-21T14:05:00+08:00"); the store orders and sums by the UTC
// instant it names, and shows the wall-clock time the teacher saw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z" or "+HH:MM" / "-HH:MM"
// (offsets up to 14:00), as UTC milliseconds since 1970; nothing when the text
// is not such a time or names a day that does not exist.
std::optional<std::int64_t> parseEntryTime(std::string_view text);

// The wall-clock part of a parsed time as "2026-12-21 14:05".
std::string wallClockText(std::string_view time);

// The periods of the record's summary around `nowMs`, in the host's local time
// zone (TZ): the calendar day, the week from Monday 00:00, the calendar month.
// Each is [start, end) in UTC milliseconds.
struct SummaryPeriods {
  std::int64_t dayStart, dayEnd, weekStart, weekEnd, monthStart, monthEnd;
};
SummaryPeriods summaryPeriods(std::int64_t nowMs);

std::int64_t nowMillis();

}  // namespace quilvane
