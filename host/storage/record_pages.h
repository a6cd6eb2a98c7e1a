#pragma once
// The class record read as the record view shows it: one class, newest first,
// a page at a time, within a period and for one member if asked, and the net
// points per day; each read costs what it returns, not the whole record.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "record.h"
#include "result.h"
#include "roster_store.h"

namespace quilvane {

// Where a page ended: the last entry's instant, award and place in the award.
struct RecordCursor {
  std::int64_t atMs = 0, seq = 0, pos = 0;
  bool operator==(const RecordCursor&) const = default;
};

struct RecordPageQuery {
  std::string classId;
  std::optional<std::string> memberId;                             // only this member's entries
  std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();  // instants [from, to)
  std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
  std::optional<RecordCursor> before;  // the next page after this one
  std::int64_t limit = 100;
};

struct RecordPage {
  std::vector<RecordEntry> entries;  // newest first (instant, award, place)
  std::optional<RecordCursor> next;  // more may follow: ask again with `before`
  std::int64_t skipped = 0;          // rows of this page that did not decode
  bool operator==(const RecordPage&) const = default;
};

// At most `limit` rows (entries and skipped rows), newest first.
Result<RecordPage> loadRecordPage(BoardStore& store, const RecordPageQuery& query);

// Net points per day of the class within [fromMs, toMs): the day as the entry's
// own wall-clock date ("2026-12-21"), oldest first; picks change nothing and
// days without a change are left out.
struct DayTotal {
  std::string day;
  std::int64_t net = 0;
  std::int64_t entries = 0;
  bool operator==(const DayTotal&) const = default;
};
Result<std::vector<DayTotal>> loadRecordDays(BoardStore& store, const std::string& classId,
                                             std::int64_t fromMs, std::int64_t toMs);

// Each member's net points in the class before `toMs`: in the whole record and
// since each of three instants (the record view's today, week and month),
// under the name of the member's newest entry, in order of member id; and how
// many picks the class had since the first instant. The whole record's sums
// are kept as the entries are written (record_totals), so only the rows since
// the earliest instant, and those at or after `toMs`, are read.
struct RecordTotalsQuery {
  std::string classId;
  std::int64_t todayMs = 0, weekMs = 0, monthMs = 0;
  std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
};
struct MemberTotal {
  std::string memberId, memberName;
  std::int64_t today = 0, week = 0, month = 0, all = 0;
  bool operator==(const MemberTotal&) const = default;
};
struct RecordTotals {
  std::vector<MemberTotal> members;
  std::int64_t picksToday = 0;
  std::int64_t setAside = 0;  // as in RecordList: entries of a damaged table set aside at open
  bool operator==(const RecordTotals&) const = default;
};
Result<RecordTotals> loadRecordTotals(BoardStore& store, const RecordTotalsQuery& query);

inline constexpr std::int64_t kMaxRecordPage = 1000;

}  // namespace quilvane
