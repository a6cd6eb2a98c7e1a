#pragma once
// Inside the storage library only: the store's one connection, its lock, the
// statement wrapper and the error helper, shared by the roster and the record
// (roster_store.cpp, record_store.cpp) so both speak to SQLite the same way.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record.h"
#include "result.h"
#include "roster_store.h"

namespace quilvane {

// The one connection and the lock that serialises every call on it: the
// connection's error text and change count belong to the last statement, so a
// statement and the questions asked about it must not interleave with another.
class BoardStore {
 public:
  explicit BoardStore(sqlite3* db) : db(db) {}
  ~BoardStore() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
  }
  BoardStore(const BoardStore&) = delete;
  BoardStore& operator=(const BoardStore&) = delete;

  sqlite3* const db;
  std::mutex lock;
  // The record's member numbers (record_members) already committed, so an
  // award looks each member up once per run of the program, not once per entry.
  using MemberKey = std::pair<std::string, std::string>;  // id, name
  std::map<MemberKey, std::int64_t> recordMembers;
  // Statements an award runs every time, prepared once (Statement::kept).
  std::map<const char*, sqlite3_stmt*> statements;
  // What the open set aside of a damaged record (setUpRecord).
  RecordSetAside recordSetAside;
  // Rows of group tables the open set aside (setUpGroups).
  std::int64_t groupsSetAside = 0;
};

// Every database error reaches the caller with SQLite's own text.
inline Error databaseError(sqlite3* db) { return fail(sqlite3_errmsg(db)); }

// A prepared statement whose step says row, done or error, so callers need one check.
class Statement {
 public:
  enum class Step { Row, Done, Error };

  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  // The store's own prepared copy of `sql` (made on first use), reset and
  // unbound again when this object goes; the caller holds the store's lock.
  static Statement kept(BoardStore& store, const char* sql) {
    Statement statement;
    sqlite3_stmt*& stmt = store.statements[sql];
    if (stmt == nullptr && sqlite3_prepare_v3(store.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                              nullptr) != SQLITE_OK)
      stmt = nullptr;
    statement.stmt_ = stmt;
    statement.kept_ = true;
    return statement;
  }
  Statement(Statement&& other) noexcept : stmt_(other.stmt_), kept_(other.kept_) {
    other.stmt_ = nullptr;
  }
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(stmt_);
    } else if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  bool bind(int index, std::string_view text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC) == SQLITE_OK;
  }
  bool bind(int index, std::int64_t value) {
    return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
  }
  bool bindNull(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }
  Step step() {
    switch (sqlite3_step(stmt_)) {
      case SQLITE_ROW: return Step::Row;
      case SQLITE_DONE: return Step::Done;
      default: return Step::Error;
    }
  }
  // Ready to bind and step again; bindings are replaced one by one.
  void reset() { sqlite3_reset(stmt_); }
  bool isInteger(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_INTEGER; }
  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string_view text(int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string_view(data,
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
  }
  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...: what the row really holds.
  int type(int column) { return sqlite3_column_type(stmt_, column); }

 private:
  Statement() = default;
  sqlite3_stmt* stmt_ = nullptr;
  bool kept_ = false;
};

// A row of the record's queries (record_store.cpp: columns 0 to 9 an entry's
// fields in its order) as an entry, or nothing when it no longer reads as one.
std::optional<RecordEntry> readRecordRow(Statement& row);

// Creates the record's and the preferences' tables when missing, after setting
// a damaged record aside (record_store.cpp, record_damage.h).
Result<RecordSetAside> setUpRecord(sqlite3* db);

// saveAward (record_store.h), with `alsoWrite` (when set) run in the same
// transaction after the roster and the entries: its failure stores nothing.
Result<std::int64_t> saveAwardWith(BoardStore& store, const RosterState& state,
                                   std::int64_t expectedRevision,
                                   const std::vector<RecordEntry>& entries,
                                   const std::function<Status()>& alsoWrite);

// Creates the groups' tables when missing, setting aside one that is not as
// the store makes it (group_store.cpp); how many rows went aside.
Result<std::int64_t> setUpGroups(sqlite3* db);

// Creates the picker's table of rounds when missing (picker_store.cpp).
Status setUpPickerRounds(sqlite3* db);

}  // namespace quilvane
