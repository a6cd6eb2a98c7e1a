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
#include "result.h"

namespace quilvane {

inline constexpr const char* kRecordFormatInvalid = "课堂记录格式无效";

// A JSON array of entries; the entries are not yet validated.
Result<std::vector<RecordEntry>> decodeEntries(std::string_view json);
// A JSON array of entry ids (texts).
Result<std::vector<std::string>> decodeEntryIds(std::string_view json);

std::string encodeEntry(const RecordEntry& entry);
std::string encodeRecordList(const RecordList& list);

// Any JSON value, written back compactly; at most kMaxPreferenceBytes of input.
inline constexpr std::size_t kMaxPreferenceBytes = std::size_t{1024} * 1024;
Result<std::string> normalisePreferenceValue(std::string_view json);

}  // namespace quilvane
