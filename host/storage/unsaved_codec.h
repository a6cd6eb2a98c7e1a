#pragma once
// What a closing window could not store: the roster document the page wanted
// stored and the record entries no stored write carried. The host keeps it in
// a file beside the database, never in it (the database may be what refuses),
// and the next start offers it back. Its JSON:
//   {"version":1,"savedAt":ms,"revision":n,"awards":n,"roster":{document},"entries":[entry, ...]}
// "savedAt" in Unix milliseconds, "revision" the store's revision the page had
// last heard of, "awards" how many awards the entries hold (the page counts
// them: entries of one award share their time with awards made in the same
// second), the entries oldest first as the record codec writes them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record.h"
#include "result.h"
#include "roster.h"

namespace quilvane {

inline constexpr std::int64_t kUnsavedVersion = 1;

struct UnsavedChanges {
  std::int64_t savedAtMs = 0;
  std::int64_t revision = 0;
  std::int64_t awards = 0;
  RosterState roster;
  std::vector<RecordEntry> entries;

  bool operator==(const UnsavedChanges&) const = default;
};

std::string encodeUnsaved(const UnsavedChanges& changes);

// Any bytes give the changes or one of these, which say what is wrong with the
// file (its content is never shown to the teacher):
inline constexpr const char* kUnsavedNotJson = "不是完整的 JSON（可能写到一半）";
inline constexpr const char* kUnsavedUnknownVersion = "版本不明";
inline constexpr const char* kUnsavedBadShape = "内容不完整";
Result<UnsavedChanges> decodeUnsaved(std::string_view text);

}  // namespace quilvane
