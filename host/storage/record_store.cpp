#include "record_store.h"

#include <mutex>

#include "record_codec.h"
#include "record_time.h"
#include "record_validation.h"
#include "roster_codec.h"
#include "roster_validation.h"
#include "store_connection.h"

namespace quilvane {
namespace {

constexpr const char* kRecordSetUp =
    "CREATE TABLE IF NOT EXISTS record_entries ( seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE,"
    " at_ms INTEGER NOT NULL, time TEXT NOT NULL, class_id TEXT NOT NULL, class_name TEXT NOT NULL,"
    " member_id TEXT NOT NULL, member_name TEXT NOT NULL, amount INTEGER NOT NULL, kind TEXT NOT "
    "NULL,"
    " reason TEXT NOT NULL, revokes TEXT );"
    "CREATE INDEX IF NOT EXISTS record_entries_class_time ON record_entries (class_id, at_ms);"
    "CREATE TABLE IF NOT EXISTS preferences ( key TEXT PRIMARY KEY, value TEXT NOT NULL );";

// The roster's own update (roster_store.cpp), here inside a wider transaction.
constexpr const char* kUpdateRoster =
    "UPDATE roster SET payload = ?, revision = revision + 1 WHERE id = 1 AND revision = ?";
constexpr const char* kInsertEntry =
    "INSERT INTO record_entries (id, at_ms, time, class_id, class_name, member_id, member_name, "
    "amount, kind,"
    " reason, revokes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectClass =
    "SELECT id, time, class_id, class_name, member_id, member_name, amount, kind, reason, revokes"
    " FROM record_entries WHERE class_id = ? ORDER BY at_ms, seq";
constexpr const char* kUpdateReason = "UPDATE record_entries SET reason = ? WHERE id = ?";
constexpr const char* kSelectPreference = "SELECT value FROM preferences WHERE key = ?";
constexpr const char* kUpsertPreference =
    "INSERT INTO preferences (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
    "excluded.value";

// One write transaction, taken at once (IMMEDIATE) so that the revision read by
// the update cannot change before the commit. Whatever is not committed is
// rolled back when the object goes, on every way out.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) {
    begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteTransaction() {
    // After a failed statement SQLite may already have rolled back; then the
    // connection is in autocommit mode again and there is nothing to undo.
    if (begun_ && sqlite3_get_autocommit(db_) == 0)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool begun() const { return begun_; }
  bool commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    begun_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool begun_ = false;
};

bool bindEntry(Statement& insert, const RecordEntry& entry, std::int64_t atMs) {
  return insert.bind(1, entry.id) && insert.bind(2, atMs) && insert.bind(3, entry.time) &&
         insert.bind(4, entry.classId) && insert.bind(5, entry.className) &&
         insert.bind(6, entry.memberId) && insert.bind(7, entry.memberName) &&
         insert.bind(8, entry.amount) && insert.bind(9, entry.kind) &&
         insert.bind(10, entry.reason) &&
         (entry.revokes ? insert.bind(11, *entry.revokes) : insert.bindNull(11));
}

// A stored row as an entry, or nothing when its columns are not what the store
// writes or the entry they make would not pass validation.
std::optional<RecordEntry> readRow(Statement& row) {
  for (int column : {0, 1, 2, 3, 4, 5, 7, 8})
    if (row.type(column) != SQLITE_TEXT) return std::nullopt;
  if (row.type(6) != SQLITE_INTEGER) return std::nullopt;
  if (row.type(9) != SQLITE_TEXT && row.type(9) != SQLITE_NULL) return std::nullopt;
  RecordEntry entry{std::string(row.text(0)), std::string(row.text(1)),
                    std::string(row.text(2)), std::string(row.text(3)),
                    std::string(row.text(4)), std::string(row.text(5)),
                    row.integer(6),           std::string(row.text(7)),
                    std::string(row.text(8)), std::nullopt};
  if (row.type(9) == SQLITE_TEXT) entry.revokes = std::string(row.text(9));
  if (!validateEntry(entry)) return std::nullopt;
  return entry;
}

}  // namespace

Status setUpRecord(sqlite3* db) {
  if (sqlite3_exec(db, kRecordSetUp, nullptr, nullptr, nullptr) != SQLITE_OK)
    return databaseError(db);
  return success();
}

Result<std::int64_t> saveAward(RosterStore& store, const RosterState& state,
                               std::int64_t expectedRevision,
                               const std::vector<RecordEntry>& entries) {
  if (Status valid = validateRoster(state); !valid) return fail(valid.error());
  if (Status valid = validateEntries(entries); !valid) return fail(valid.error());
  const std::string payload = encodeCompact(state);
  std::vector<std::int64_t> instants;
  instants.reserve(entries.size());
  for (const RecordEntry& entry : entries)
    instants.push_back(*parseEntryTime(entry.time));  // validated

  std::lock_guard guard(store.lock);
  WriteTransaction transaction(store.db);
  if (!transaction.begun()) return databaseError(store.db);
  {
    Statement update(store.db, kUpdateRoster);
    if (!update.prepared()) return databaseError(store.db);
    if (!update.bind(1, payload) || !update.bind(2, expectedRevision))
      return databaseError(store.db);
    if (update.step() != Statement::Step::Done) return databaseError(store.db);
    if (sqlite3_changes(store.db) != 1) return fail(kConflictMessage);
  }
  {
    Statement insert(store.db, kInsertEntry);
    if (!insert.prepared()) return databaseError(store.db);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!bindEntry(insert, entries[i], instants[i])) return databaseError(store.db);
      if (insert.step() != Statement::Step::Done) {
        // A page that sends an id again (a retried award, say) hears it in its own words.
        if (sqlite3_extended_errcode(store.db) == SQLITE_CONSTRAINT_UNIQUE)
          return fail(kEntryExists + entries[i].id);
        return databaseError(store.db);
      }
      insert.reset();
    }
  }
  if (!transaction.commit()) return databaseError(store.db);
  return expectedRevision + 1;
}

Result<RecordList> loadRecord(RosterStore& store, std::string_view classId) {
  RecordList list;
  std::lock_guard guard(store.lock);
  Statement select(store.db, kSelectClass);
  if (!select.prepared() || !select.bind(1, classId)) return databaseError(store.db);
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return list;
      case Statement::Step::Row:
        if (std::optional<RecordEntry> entry = readRow(select)) {
          list.entries.push_back(std::move(*entry));
        } else {
          ++list.skipped;
        }
        break;
    }
  }
}

Status setReason(RosterStore& store, const std::vector<std::string>& entryIds,
                 std::string_view reason) {
  if (Status valid = validateReason(reason); !valid) return valid;
  if (entryIds.empty()) return success();
  std::lock_guard guard(store.lock);
  WriteTransaction transaction(store.db);
  if (!transaction.begun()) return databaseError(store.db);
  Statement update(store.db, kUpdateReason);
  if (!update.prepared() || !update.bind(1, reason)) return databaseError(store.db);
  for (const std::string& id : entryIds) {
    if (!update.bind(2, id) || update.step() != Statement::Step::Done)
      return databaseError(store.db);
    update.reset();
  }
  if (!transaction.commit()) return databaseError(store.db);
  return success();
}

bool isPreferenceKey(std::string_view key) {
  if (key.empty() || key.size() > 64 || key[0] < 'a' || key[0] > 'z') return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

Result<std::optional<std::string>> loadPreference(RosterStore& store, std::string_view key) {
  if (!isPreferenceKey(key)) return fail(kPreferenceKeyInvalid + std::string(key));
  std::string stored;
  {
    std::lock_guard guard(store.lock);
    Statement select(store.db, kSelectPreference);
    if (!select.prepared() || !select.bind(1, key)) return databaseError(store.db);
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return std::optional<std::string>();
      case Statement::Step::Row: stored = select.text(0); break;
    }
  }
  // A value damaged behind the store's back reads as never saved.
  Result<std::string> value = normalisePreferenceValue(stored);
  if (!value) return std::optional<std::string>();
  return std::optional<std::string>(std::move(value).value());
}

Status savePreference(RosterStore& store, std::string_view key, std::string_view valueJson) {
  if (!isPreferenceKey(key)) return fail(kPreferenceKeyInvalid + std::string(key));
  Result<std::string> value = normalisePreferenceValue(valueJson);
  if (!value) return fail(value.error());
  std::lock_guard guard(store.lock);
  Statement upsert(store.db, kUpsertPreference);
  if (!upsert.prepared() || !upsert.bind(1, key) || !upsert.bind(2, value.value()))
    return databaseError(store.db);
  if (upsert.step() != Statement::Step::Done) return databaseError(store.db);
  return success();
}

}  // namespace quilvane
