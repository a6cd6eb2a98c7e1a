#pragma once
// The record of one class as an XLSX workbook: sheet "记录" (every entry,
// newest first) and sheet "汇总" (per member: today, this week from Monday,
// this month and all time, in the host's local time zone at `nowMs`).
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "record.h"
#include "result.h"

namespace quilvane {

// `entries` oldest first, as loadRecord gives them. `current`: the ids of the
// class's members now; the summary marks any other member "（已移除）" (a
// class no longer in the roster has none).
Status writeRecord(const std::string& path, const std::vector<RecordEntry>& entries,
                   std::int64_t nowMs, const std::unordered_set<std::string>& current);

// One line of the summary sheet.
struct MemberTotals {
  std::string memberId;
  std::string name;  // the name of the member's newest entry
  std::int64_t today = 0, week = 0, month = 0, all = 0;

  bool operator==(const MemberTotals&) const = default;
};
inline constexpr const char* kRemovedMark = "（已移除）";

// Members in the order they first appear; picks add nothing.
std::vector<MemberTotals> summarise(const std::vector<RecordEntry>& entries, std::int64_t nowMs);

}  // namespace quilvane
