// A record table changed behind the store's back (by hand, by another tool)
// fails every award that touches it, and an award is stored with its roster
// in one transaction: left as it is, it would stop every save of the board.
// So the open looks at the record's tables first and sets a damaged record
// aside under other names, keeping every row, before making it anew.
#include "record_damage.h"

#include <string>
#include <tuple>
#include <vector>

#include "store_connection.h"

namespace quilvane {
namespace {

// One column as SQLite describes it: name, declared type, NOT NULL, default, key.
using Column = std::tuple<std::string, std::string, std::int64_t, std::string, std::int64_t>;

constexpr const char* kColumns =
    "SELECT name, type, \"notnull\", coalesce(dflt_value, ''), pk FROM pragma_table_info(?)";
// Indexes made by a statement (a key's own index has none and cannot be dropped).
constexpr const char* kIndexesOf =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL";
constexpr const char* kTableExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";

Result<bool> tableExists(sqlite3* db, const std::string& name) {
  Statement select(db, kTableExists);
  if (!select.prepared() || !select.bind(1, name)) return databaseError(db);
  switch (select.step()) {
    case Statement::Step::Error: return databaseError(db);
    case Statement::Step::Row: return true;
    case Statement::Step::Done: return false;
  }
  return false;
}

Result<std::vector<Column>> columns(sqlite3* db, const char* table) {
  Statement select(db, kColumns);
  if (!select.prepared() || !select.bind(1, std::string_view(table))) return databaseError(db);
  std::vector<Column> found;
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(db);
      case Statement::Step::Done: return found;
      case Statement::Step::Row:
        found.emplace_back(std::string(select.text(0)), std::string(select.text(1)),
                           select.integer(2), std::string(select.text(3)), select.integer(4));
        break;
    }
  }
}

// The tables as `schema` makes them, in a database of their own in memory.
class FreshRecord {
 public:
  explicit FreshRecord(const char* schema) {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    }
  }
  ~FreshRecord() { sqlite3_close_v2(db_); }
  FreshRecord(const FreshRecord&) = delete;
  FreshRecord& operator=(const FreshRecord&) = delete;

  const std::string& error() const { return error_; }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

Result<RecordSetAside> setAsideDamagedRecord(sqlite3* db, const char* schema) {
  FreshRecord fresh(schema);
  if (!fresh.error().empty()) return fail(fresh.error());
  std::vector<std::string> present;
  bool damaged = false;
  for (const char* table : kRecordTables) {
    Result<bool> exists = tableExists(db, table);
    if (!exists) return fail(exists.error());
    if (!exists.value()) continue;  // made by the schema, as in a file from before the record
    present.emplace_back(table);
    Result<std::vector<Column>> found = columns(db, table);
    Result<std::vector<Column>> wanted = columns(fresh.db(), table);
    if (!found) return fail(found.error());
    if (!wanted) return fail(wanted.error());
    damaged = damaged || found.value() != wanted.value();
  }
  RecordSetAside aside;
  if (!damaged) return aside;

  // One number for all of them, so the set aside tables stay together.
  std::string suffix;
  for (int n = 1; suffix.empty(); ++n) {
    bool taken = false;
    for (const std::string& table : present) {
      Result<bool> exists = tableExists(db, table + "_damaged_" + std::to_string(n));
      if (!exists) return fail(exists.error());
      taken = taken || exists.value();
    }
    if (!taken) suffix = "_damaged_" + std::to_string(n);
  }
  for (const std::string& table : present) {
    if (table == "record_items") {
      // Counted whatever its columns are: a row is an entry.
      Statement count(db, "SELECT count(*) FROM record_items");
      if (!count.prepared() || count.step() != Statement::Step::Row) return databaseError(db);
      aside.entries = count.integer(0);
    }
    const std::string rename =
        "ALTER TABLE " + quotedName(table) + " RENAME TO " + quotedName(table + suffix);
    if (sqlite3_exec(db, rename.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return databaseError(db);
    aside.tables.push_back(table + suffix);
  }
  // Their indexes went with them under their own names, which the schema is
  // about to make again for the new tables; an index holds no rows of its own.
  std::vector<std::string> indexes;
  for (const std::string& table : aside.tables) {
    Statement select(db, kIndexesOf);
    if (!select.prepared() || !select.bind(1, table)) return databaseError(db);
    for (bool more = true; more;) {
      switch (select.step()) {
        case Statement::Step::Error: return databaseError(db);
        case Statement::Step::Done: more = false; break;
        case Statement::Step::Row: indexes.emplace_back(select.text(0)); break;
      }
    }
  }
  for (const std::string& index : indexes) {
    const std::string drop = "DROP INDEX " + quotedName(index);
    if (sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      return databaseError(db);
  }
  return aside;
}

}  // namespace quilvane
