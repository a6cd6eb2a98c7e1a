#pragma once
// The record of one class as an XLSX workbook: sheet "记录" (every entry,
// newest first) and sheet "汇总" (per member: today, this week from Monday,
// this month and all time, in the host's local time zone at `nowMs`).
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "result.h"

namespace quilvane {

// `entries` oldest first, as loadRecord gives them.
Status writeRecord(const std::string& path, const std::vector<RecordEntry>& entries,
                   std::int64_t nowMs);

// One line of the summary sheet.
struct MemberTotals {
  std::string memberId;
  std::string name;  // the name of the member's newest entry
  std::int64_t today = 0, week = 0, month = 0, all = 0;

  bool operator==(const MemberTotals&) const = default;
};
// Members in the order they first appear; picks add nothing.
std::vector<MemberTotals> summarise(const std::vector<RecordEntry>& entries, std::int64_t nowMs);

}  // namespace quilvane
