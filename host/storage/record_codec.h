#pragma once
// JSON of the class record as the page sends and receives it:
//   entry  {"id","time","classId","className","memberId","memberName",
//           "amount","kind","reason"[,"revokes"]}
//   list   {"entries":[entry, ...],"skipped":n}
// Keys match exactly; unknown keys are dropped; "reason" may be absent (empty),
// "revokes" absent or null (none). Shape errors are the record's own Chinese
// messages, since they refuse a whole award.
#include <string>
#include <string_view>
#include <vector>

#include "record.h"
#include "record_pages.h"
#include "result.h"

namespace quilvane {

inline constexpr const char* kRecordFormatInvalid = "课堂记录格式无效";
inline constexpr const char* kRecordQueryInvalid = "课堂记录查询无效";

// A JSON array of entries; the entries are not yet validated.
Result<std::vector<RecordEntry>> decodeEntries(std::string_view json);
// A JSON array of entry ids (texts).
Result<std::vector<std::string>> decodeEntryIds(std::string_view json);

std::string encodeEntry(const RecordEntry& entry);
std::string encodeRecordList(const RecordList& list);

// A page's query: {"classId", "memberId"?, "from"?, "to"?, "before"?, "limit"?}
// ("from" and "to" Unix milliseconds, "before" a page's "next"; each optional
// key may be null), and its answer {"entries":[entry, ...],"next","skipped"}.
// The days' query {"classId","from","to"} and {"days":[{"day","net","entries"}]}.
Result<RecordPageQuery> decodeRecordPageQuery(std::string_view json);
std::string encodeRecordPage(const RecordPage& page);
struct RecordDaysQuery {
  std::string classId;
  std::int64_t fromMs = 0, toMs = 0;
};
Result<RecordDaysQuery> decodeRecordDaysQuery(std::string_view json);
std::string encodeRecordDays(const std::vector<DayTotal>& days);
// The totals' query {"classId","today","week","month","to"?} (Unix
// milliseconds; "to" may be null or absent: no end) and its answer
// {"members":[{"memberId","memberName","today","week","month","all"}],
//  "picksToday"[,"setAside"]}.
Result<RecordTotalsQuery> decodeRecordTotalsQuery(std::string_view json);
std::string encodeRecordTotals(const RecordTotals& totals);

// Any JSON value, written back compactly; at most kMaxPreferenceBytes of input.
inline constexpr std::size_t kMaxPreferenceBytes = std::size_t{1024} * 1024;
Result<std::string> normalisePreferenceValue(std::string_view json);

}  // namespace quilvane
