#pragma once
// The class record and the page's preferences, in the roster store's file and
// over its one connection (so every call here is serialised with the roster's).
//
//   record_awards   seq INTEGER PRIMARY KEY (order of saving), at_ms (UTC
//                   milliseconds of time), time (as the page gave it), class_id,
//                   class_name, kind, reason: what the entries of one save
//                   share
//   record_members  who INTEGER PRIMARY KEY, member_id, member_name (unique pair)
//   record_items    id TEXT PRIMARY KEY (WITHOUT ROWID), award (its seq), pos
//                   (order within the award), who, amount, reason (NULL: the
//                   award's), revokes (NULL unless kind is "revoke")
//   preferences     key TEXT PRIMARY KEY, value TEXT (compact JSON)
//
// The tables are created by openStore when missing, so a file written before
// the record existed opens and gains them with its roster row untouched; a
// file with the earlier one-row-per-entry record_entries has its entries moved
// into these tables (one award each) in the same transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record.h"
#include "result.h"
#include "roster.h"
#include "roster_store.h"

namespace quilvane {

// The roster document and the entries in one transaction behind the revision
// check: the roster's score and the entries that explain it are stored
// together or not at all (saveSnapshot is this with no entries). An entry the
// record already holds as it is (bar its reason) is passed over, so the page
// may send entries again until it has heard that a write carrying them was
// stored. Returns expectedRevision + 1, or the validation message (document
// first, then entries), the conflict message, "课堂记录条目编号已存在：" + id
// when the record holds another entry under that id,
// "课堂记录条目的撤销对象无效：" + id for an undo that is
// not the opposite of the award or revoke it takes back (its member's newest
// change in the class, picks aside, when the record holds one), or the
// database error.
Result<std::int64_t> saveAward(BoardStore& store, const RosterState& state,
                               std::int64_t expectedRevision,
                               const std::vector<RecordEntry>& entries);

// The class's entries, oldest first (by time, then by order of saving). A row
// that no longer reads as a valid entry (changed by hand, say) is left out and
// counted in `skipped`; it never fails the call. An item whose award row is
// gone has no class, and every class counts it.
Result<RecordList> loadRecord(BoardStore& store, std::string_view classId);

// What this run's open set aside of a damaged record, and the text that says
// so (a dated line on standard error at start).
const RecordSetAside& recordSetAside(BoardStore& store);
std::string setAsideNotice(const RecordSetAside& aside);

// Sets the reason of those entries; ids not in the record are ignored.
Status setReason(BoardStore& store, const std::vector<std::string>& entryIds,
                 std::string_view reason);

// Keys: a lower-case letter, then up to 63 of a-z, 0-9, '.' and '-'.
bool isPreferenceKey(std::string_view key);
// The stored JSON text, or nothing when the key was never saved.
Result<std::optional<std::string>> loadPreference(BoardStore& store, std::string_view key);
// `valueJson` is any JSON value up to 1 MB; it is stored compactly.
Status savePreference(BoardStore& store, std::string_view key, std::string_view valueJson);

inline constexpr const char* kEntryExists = "课堂记录条目编号已存在：";
inline constexpr const char* kUndoMismatch = "课堂记录条目的撤销对象无效：";
inline constexpr const char* kPreferenceKeyInvalid = "设置名称无效：";

}  // namespace quilvane
