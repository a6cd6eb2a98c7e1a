#include "group_store.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "group_codec.h"
#include "roster_validation.h"
#include "store_connection.h"
#include "text_rules.h"

namespace quilvane {
namespace {

struct TableShape {
  const char* name;
  const char* columns;  // as PRAGMA table_info lists them
  const char* create;
};

constexpr TableShape kTables[] = {
    {"class_groups", "id,class_id,pos,name,color",
     "CREATE TABLE IF NOT EXISTS class_groups ( id TEXT NOT NULL PRIMARY KEY, class_id TEXT NOT"
     " NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, color TEXT NOT NULL ) WITHOUT ROWID"},
    {"group_members", "member_id,group_id",
     "CREATE TABLE IF NOT EXISTS group_members ( member_id TEXT NOT NULL PRIMARY KEY,"
     " group_id TEXT NOT NULL ) WITHOUT ROWID"},
    {"absences", "day,member_id",
     "CREATE TABLE IF NOT EXISTS absences ( day TEXT NOT NULL, member_id TEXT NOT NULL,"
     " PRIMARY KEY (day, member_id) ) WITHOUT ROWID"},
};

constexpr const char* kColumns =
    "SELECT count(*), coalesce(group_concat(name), '') FROM"
    " (SELECT name FROM pragma_table_info(?) ORDER BY cid)";

// A book's write changes only the rows that differ from the stored ones: each
// page a write touches is journaled and synced, and a book of a few hundred
// rows rewritten whole would cost an award that carries it a fifth more.
struct RowSet {
  const char* select;  // key, value: what a row holds
  const char* remove;  // by key
  const char* upsert;  // key, then the value's columns
};
constexpr RowSet kGroupRows = {
    "SELECT id, class_id || char(10) || pos || char(10) || name || char(10) || color"
    " FROM class_groups WHERE typeof(id) = 'text'",
    "DELETE FROM class_groups WHERE id = ?",
    "INSERT OR REPLACE INTO class_groups (id, class_id, pos, name, color) VALUES (?, ?, ?, ?, ?)"};
constexpr RowSet kMemberRows = {
    "SELECT member_id, group_id FROM group_members WHERE typeof(member_id) = 'text'",
    "DELETE FROM group_members WHERE member_id = ?",
    "INSERT OR REPLACE INTO group_members (member_id, group_id) VALUES (?, ?)"};
constexpr RowSet kAbsenceRows = {
    "SELECT member_id, day FROM absences WHERE day = ?1 AND typeof(member_id) = 'text'",
    "DELETE FROM absences WHERE day = ?2 AND member_id = ?1",
    "INSERT OR REPLACE INTO absences (member_id, day) VALUES (?, ?)"};

constexpr const char* kSelectGroups =
    "SELECT id, class_id, pos, name, color FROM class_groups ORDER BY pos, id";
constexpr const char* kSelectMembers = "SELECT member_id, group_id FROM group_members";
constexpr const char* kSelectDay = "SELECT member_id FROM absences WHERE day = ?";

bool execute(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The table's columns as listed, or "" when there is no such table.
Result<std::string> columnsOf(sqlite3* db, const char* table) {
  Statement select(db, kColumns);
  if (!select.prepared() || !select.bind(1, std::string_view(table)) ||
      select.step() != Statement::Step::Row)
    return databaseError(db);
  return std::string(select.text(1));
}

Result<std::int64_t> rowsOf(sqlite3* db, const std::string& table) {
  Statement count(db, ("SELECT count(*) FROM \"" + table + "\"").c_str());
  if (!count.prepared() || count.step() != Statement::Step::Row) return databaseError(db);
  return count.integer(0);
}

// Renames the table to the first free "<name>_damaged_<n>"; its row count.
Result<std::int64_t> setAside(sqlite3* db, const std::string& table) {
  Result<std::int64_t> rows = rowsOf(db, table);
  if (!rows) return rows;
  for (int n = 1;; ++n) {
    const std::string aside = table + "_damaged_" + std::to_string(n);
    Result<std::string> taken = columnsOf(db, aside.c_str());
    if (!taken) return fail(taken.error());
    if (!taken.value().empty()) continue;
    std::string rename = "ALTER TABLE \"";
    rename += table;
    rename += "\" RENAME TO \"";
    rename += aside;
    rename += "\"";
    if (!execute(db, rename)) return databaseError(db);
    return rows;
  }
}

// Steps `select` to its end, calling `take` on each row.
template <class Take>
Status eachRowOf(sqlite3* db, Statement& select, Take take) {
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(db);
      case Statement::Step::Done: return success();
      case Statement::Step::Row: take(); break;
    }
  }
}

// One wanted row: its key and the texts of its other columns.
struct Wanted {
  std::string key;
  std::vector<std::string> columns;
};

std::string joined(const std::vector<std::string>& columns) {
  std::string value;
  for (std::size_t i = 0; i < columns.size(); ++i) value += (i ? "\n" : "") + columns[i];
  return value;
}

// Makes the table's rows (those `rows.select` lists, `scope` bound as ?1 or
// ?2 where the statements name it) the wanted ones: deletes the others,
// writes those missing or different, leaves the rest untouched.
Status syncRows(BoardStore& store, const RowSet& rows, const std::vector<Wanted>& wanted,
                std::string_view scope = {}) {
  sqlite3* db = store.db;
  std::unordered_map<std::string, std::string> stored;
  {
    Statement select = Statement::kept(store, rows.select);
    if (!select.prepared() || (!scope.empty() && !select.bind(1, scope))) return databaseError(db);
    Status read = eachRowOf(db, select, [&] {
      stored.emplace(std::string(select.text(0)), std::string(select.text(1)));
    });
    if (!read) return read;
  }
  std::unordered_set<std::string_view> keep;
  for (const Wanted& row : wanted) keep.insert(row.key);
  Statement remove = Statement::kept(store, rows.remove);
  if (!remove.prepared()) return databaseError(db);
  for (const auto& [key, value] : stored) {
    if (keep.contains(key)) continue;
    if (!remove.bind(1, key) || (!scope.empty() && !remove.bind(2, scope)) ||
        remove.step() != Statement::Step::Done)
      return databaseError(db);
    remove.reset();
  }
  Statement upsert = Statement::kept(store, rows.upsert);
  if (!upsert.prepared()) return databaseError(db);
  for (const Wanted& row : wanted) {
    const auto found = stored.find(row.key);
    if (found != stored.end() && found->second == joined(row.columns)) continue;
    int index = 1;
    if (!upsert.bind(index++, row.key)) return databaseError(db);
    for (const std::string& column : row.columns)
      if (!upsert.bind(index++, column)) return databaseError(db);
    if (upsert.step() != Statement::Step::Done) return databaseError(db);
    upsert.reset();
  }
  return success();
}

Status writeGroups(BoardStore& store, const GroupBook& book) {
  std::vector<Wanted> groups, members, absent;
  for (std::size_t pos = 0; pos < book.groups.size(); ++pos) {
    const Group& group = book.groups[pos];
    groups.push_back({group.id, {group.classId, std::to_string(pos), group.name, group.color}});
    for (const std::string& id : group.members) members.push_back({id, {group.id}});
  }
  for (const std::string& id : book.absent.members) absent.push_back({id, {book.absent.day}});
  if (Status written = syncRows(store, kGroupRows, groups); !written) return written;
  if (Status written = syncRows(store, kMemberRows, members); !written) return written;
  return syncRows(store, kAbsenceRows, absent, book.absent.day);
}

bool textColumns(Statement& row, std::initializer_list<int> columns) {
  for (int column : columns)
    if (row.type(column) != SQLITE_TEXT) return false;
  return true;
}

}  // namespace

Result<std::int64_t> setUpGroups(sqlite3* db) {
  std::int64_t setAsideRows = 0;
  if (!execute(db, "BEGIN IMMEDIATE")) return databaseError(db);
  const auto rollback = [db](Error error) {
    if (!sqlite3_get_autocommit(db)) execute(db, "ROLLBACK");
    return error;
  };
  for (const TableShape& table : kTables) {
    Result<std::string> columns = columnsOf(db, table.name);
    if (!columns) return rollback(fail(columns.error()));
    if (!columns.value().empty() && columns.value() != table.columns) {
      Result<std::int64_t> rows = setAside(db, table.name);
      if (!rows) return rollback(fail(rows.error()));
      setAsideRows += rows.value();
    }
    if (!execute(db, table.create)) return rollback(databaseError(db));
  }
  if (!execute(db, "COMMIT")) return rollback(databaseError(db));
  return setAsideRows;
}

Result<std::int64_t> saveBoard(BoardStore& store, const RosterState& state,
                               std::int64_t expectedRevision,
                               const std::vector<RecordEntry>& entries, const GroupBook& book) {
  // The document's own messages come before the book's, as they would alone.
  if (Status valid = validateRoster(state); !valid) return fail(valid.error());
  if (Status valid = validateGroupBook(book, state); !valid) return fail(valid.error());
  return saveAwardWith(store, state, expectedRevision, entries,
                       [&store, &book] { return writeGroups(store, book); });
}

Result<GroupList> loadGroups(BoardStore& store, std::string_view day) {
  if (!isGroupDay(day)) return fail(kAbsentDayInvalid + std::string(day));
  GroupList list;
  list.book.absent.day = std::string(day);
  list.setAside = store.groupsSetAside;
  std::lock_guard guard(store.lock);
  std::unordered_map<std::string, std::size_t> groupAt;  // id -> place in list
  std::unordered_map<std::string, std::size_t> perClass;
  std::unordered_set<std::string> names;  // class id + '\n' + name
  {
    Statement select(store.db, kSelectGroups);
    if (!select.prepared()) return databaseError(store.db);
    Status read = eachRowOf(store.db, select, [&] {
      Group group;
      if (textColumns(select, {0, 1, 3, 4}) && select.type(2) == SQLITE_INTEGER) {
        group = {std::string(select.text(0)),
                 std::string(select.text(1)),
                 std::string(select.text(3)),
                 std::string(select.text(4)),
                 {}};
      }
      const bool usable = !isBlankText(group.id) && codePoints(group.id) <= kMaxGroupIdLength &&
                          !isBlankText(group.classId) && !isBlankText(group.name) &&
                          codePoints(group.name) <= kMaxGroupName && isGroupColor(group.color) &&
                          perClass[group.classId] < kMaxClassGroups &&
                          !names.contains(group.classId + '\n' + group.name);
      if (!usable) {
        ++list.skipped;
        return;
      }
      ++perClass[group.classId];
      names.insert(group.classId + '\n' + group.name);
      groupAt.emplace(group.id, list.book.groups.size());
      list.book.groups.push_back(std::move(group));
    });
    if (!read) return fail(read.error());
  }
  {
    Statement select(store.db, kSelectMembers);
    if (!select.prepared()) return databaseError(store.db);
    Status read = eachRowOf(store.db, select, [&] {
      const auto found = textColumns(select, {0, 1}) && !isBlankText(select.text(0))
                             ? groupAt.find(std::string(select.text(1)))
                             : groupAt.end();
      if (found == groupAt.end()) {
        ++list.skipped;
        return;
      }
      list.book.groups[found->second].members.emplace_back(select.text(0));
    });
    if (!read) return fail(read.error());
  }
  {
    Statement select(store.db, kSelectDay);
    if (!select.prepared() || !select.bind(1, day)) return databaseError(store.db);
    Status read = eachRowOf(store.db, select, [&] {
      if (!textColumns(select, {0}) || isBlankText(select.text(0))) {
        ++list.skipped;
        return;
      }
      list.book.absent.members.emplace_back(select.text(0));
    });
    if (!read) return fail(read.error());
  }
  return list;
}

}  // namespace quilvane
