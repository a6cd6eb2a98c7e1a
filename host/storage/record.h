#pragma once
// The class record: one entry per member per award, kept beside the roster in
// the same database file. The page makes every entry (its id, its time, the
// class's and member's names at that moment); the host checks, stores, lists
// and exports them. Field order here is the key order of every entry written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

struct RecordEntry {
  // Made by the page, unique in the record: any text is accepted, but a UUID of
  // version 7 (the first 48 bits the Unix milliseconds) keeps the record's
  // index on ids growing at its end, where a random version 4 would touch one
  // index page per entry and make an award to many members markedly slower.
  std::string id;
  std::string time;  // local time with its offset, "2026-12-21T14:05:00+08:00"
  std::string classId;
  std::string className;  // the class's name when the entry was made
  std::string memberId;
  std::string memberName;              // the member's name when the entry was made
  std::int64_t amount = 0;             // the change actually made to the score
  std::string kind;                    // "award", "undo", "revoke", "pick" or "reset"
  std::string reason;                  // may be empty
  std::optional<std::string> revokes;  // only for "revoke": the id it takes back

  bool operator==(const RecordEntry&) const = default;
};

// A class's entries, oldest first, how many stored rows did not decode, and
// how many entries of the whole record were set aside at open (see below).
struct RecordList {
  std::vector<RecordEntry> entries;
  std::int64_t skipped = 0;
  std::int64_t setAside = 0;

  bool operator==(const RecordList&) const = default;
};

// What opening the store found of a record table that was not as the store
// makes it (columns missing, added or of another type): the record's tables,
// renamed with "_damaged_" and a number, nothing deleted, and how many entries
// they hold. Empty when the record was whole.
struct RecordSetAside {
  std::int64_t entries = 0;
  std::vector<std::string> tables;

  bool operator==(const RecordSetAside&) const = default;
};

}  // namespace quilvane
