#pragma once
// Inside the storage library only: finding, at open, a record table that is
// not as the store makes it, and setting the record aside (record_damage.cpp).
#include <sqlite3.h>

#include "record.h"
#include "result.h"

namespace quilvane {

// The record's tables, in the order they are renamed.
inline constexpr const char* kRecordTables[] = {"record_awards", "record_members", "record_items"};

// Compares each record table in `db` with the same table made by `schema` (the
// store's own CREATE TABLE statements) in a database of its own. When one
// differs in its columns (name, type, NOT NULL, default, key), all of the
// record's tables there are renamed "<name>_damaged_<n>" (the first n free for
// all of them) and nothing else changes: their rows refer to each other, and
// the caller makes them anew. Runs inside the caller's transaction.
Result<RecordSetAside> setAsideDamagedRecord(sqlite3* db, const char* schema);

}  // namespace quilvane
