#include "roster_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "record_store.h"
#include "roster_codec.h"
#include "store_connection.h"

namespace quilvane {

void BoardStoreDeleter::operator()(BoardStore* store) const { delete store; }

namespace {

constexpr const char* kSetUp =
    "PRAGMA busy_timeout = 4000;"
    "PRAGMA journal_mode = DELETE;"
    "PRAGMA synchronous = FULL;"
    "CREATE TABLE IF NOT EXISTS roster ( id INTEGER PRIMARY KEY CHECK (id = 1),"
    " revision INTEGER NOT NULL, payload TEXT NOT NULL );"
    "INSERT OR IGNORE INTO roster VALUES (1, 0, 'null');";

// Changes the row in a transaction that is then rolled back: SQLite creates
// the rollback journal beside the file only when a page really changes (a
// value written over by itself changes none), so this finds a folder where no
// journal can be made (read-only, or another user's) at open rather than at
// the first save. Nothing reaches the database file itself.
constexpr const char* kWriteProbe =
    "BEGIN IMMEDIATE; UPDATE roster SET revision = revision + 1 WHERE id = 1;";

constexpr const char* kSelect = "SELECT revision, payload FROM roster WHERE id = 1";

}  // namespace

Result<BoardStorePtr> openStore(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned from here on, so every failure below closes the connection.
  BoardStorePtr store(new BoardStore(db));
  if (db == nullptr) return fail(sqlite3_errstr(opened));
  if (opened != SQLITE_OK) return databaseError(db);
  // exec runs the script statement by statement and stops at the first failure.
  if (sqlite3_exec(db, kSetUp, nullptr, nullptr, nullptr) != SQLITE_OK) return databaseError(db);
  if (sqlite3_db_readonly(db, "main") == 1) return fail(sqlite3_errstr(SQLITE_READONLY));
  const bool writable = sqlite3_exec(db, kWriteProbe, nullptr, nullptr, nullptr) == SQLITE_OK;
  Error probeError = writable ? Error{} : databaseError(db);
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (!writable) return probeError;
  // An older file gains the record's tables here; the roster row is untouched.
  Result<RecordSetAside> record = setUpRecord(db);
  if (!record) return fail(record.error());
  store->recordSetAside = std::move(record).value();
  if (Status rounds = setUpPickerRounds(db); !rounds) return fail(rounds.error());
  Result<std::int64_t> groups = setUpGroups(db);
  if (!groups) return fail(groups.error());
  store->groupsSetAside = groups.value();
  return store;
}

Result<Snapshot> loadSnapshot(BoardStore& store) {
  std::string payload;
  Snapshot snapshot;
  {
    std::lock_guard guard(store.lock);
    Statement select(store.db, kSelect);
    if (!select.prepared()) return databaseError(store.db);
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return fail("roster row 1 is missing");
      case Statement::Step::Row: break;
    }
    // The update compares the stored revision with an integer, which text, a
    // real or a blob never equals; read as an integer anyway ('5x' gives 5),
    // such a row would hand the page a revision no save could ever match.
    if (!select.isInteger(0)) return fail("the stored revision is not an integer");
    snapshot.revision = select.integer(0);
    payload = select.text(1);
  }
  Result<std::optional<RosterState>> state = decodeRoster(payload);
  if (!state) return fail(state.error());
  snapshot.state = std::move(state).value();
  return snapshot;
}

// An award without entries: one way through validation, the revision check
// and the conflict, whichever method the page called.
Result<std::int64_t> saveSnapshot(BoardStore& store, const RosterState& state,
                                  std::int64_t expectedRevision) {
  return saveAward(store, state, expectedRevision, {});
}

}  // namespace quilvane
