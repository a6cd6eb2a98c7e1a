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
     "CREATE TABLE IF NOT EXISTS class_groups ( id TEXT PRIMARY KEY, class_id TEXT NOT NULL,"
     " pos INTEGER NOT NULL, name TEXT NOT NULL, color TEXT NOT NULL )"},
    {"group_members", "member_id,group_id",
     "CREATE TABLE IF NOT EXISTS group_members ( member_id TEXT PRIMARY KEY,"
     " group_id TEXT NOT NULL )"},
    {"absences", "day,member_id",
     "CREATE TABLE IF NOT EXISTS absences ( day TEXT NOT NULL, member_id TEXT NOT NULL,"
     " PRIMARY KEY (day, member_id) ) WITHOUT ROWID"},
};

constexpr const char* kColumns =
    "SELECT count(*), coalesce(group_concat(name), '') FROM"
    " (SELECT name FROM pragma_table_info(?) ORDER BY cid)";

constexpr const char* kDeleteGroups = "DELETE FROM class_groups";
constexpr const char* kDeleteMembers = "DELETE FROM group_members";
constexpr const char* kDeleteDay = "DELETE FROM absences WHERE day = ?";
constexpr const char* kInsertGroup =
    "INSERT INTO class_groups (id, class_id, pos, name, color) VALUES (?, ?, ?, ?, ?)";
constexpr const char* kInsertMember =
    "INSERT INTO group_members (member_id, group_id) VALUES (?, ?)";
constexpr const char* kInsertAbsence = "INSERT INTO absences (day, member_id) VALUES (?, ?)";

constexpr const char* kSelectGroups =
    "SELECT id, class_id, pos, name, color FROM class_groups ORDER BY pos, rowid";
constexpr const char* kSelectMembers =
    "SELECT member_id, group_id FROM group_members ORDER BY rowid";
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
    if (!execute(db, "ALTER TABLE \"" + table + "\" RENAME TO \"" + aside + "\""))
      return databaseError(db);
    return rows;
  }
}

Status bindAll(Statement& statement, std::initializer_list<std::string_view> texts) {
  int index = 1;
  for (std::string_view text : texts)
    if (!statement.bind(index++, text)) return fail("bind");
  return success();
}

Status writeGroups(BoardStore& store, const GroupBook& book) {
  sqlite3* db = store.db;
  for (const char* sql : {kDeleteGroups, kDeleteMembers}) {
    Statement clear = Statement::kept(store, sql);
    if (!clear.prepared() || clear.step() != Statement::Step::Done) return databaseError(db);
  }
  {
    Statement clearDay = Statement::kept(store, kDeleteDay);
    if (!clearDay.prepared() || !clearDay.bind(1, book.absent.day) ||
        clearDay.step() != Statement::Step::Done)
      return databaseError(db);
  }
  Statement group = Statement::kept(store, kInsertGroup);
  Statement member = Statement::kept(store, kInsertMember);
  Statement absence = Statement::kept(store, kInsertAbsence);
  if (!group.prepared() || !member.prepared() || !absence.prepared()) return databaseError(db);
  std::int64_t pos = 0;
  for (const Group& item : book.groups) {
    if (!bindAll(group, {item.id, item.classId}) || !group.bind(3, pos++) ||
        !group.bind(4, item.name) || !group.bind(5, item.color) ||
        group.step() != Statement::Step::Done)
      return databaseError(db);
    group.reset();
    for (const std::string& id : item.members) {
      if (!bindAll(member, {id, item.id}) || member.step() != Statement::Step::Done)
        return databaseError(db);
      member.reset();
    }
  }
  for (const std::string& id : book.absent.members) {
    if (!bindAll(absence, {book.absent.day, id}) || absence.step() != Statement::Step::Done)
      return databaseError(db);
    absence.reset();
  }
  return success();
}

bool textColumns(Statement& row, std::initializer_list<int> columns) {
  for (int column : columns)
    if (row.type(column) != SQLITE_TEXT) return false;
  return true;
}

// Steps `select` to its end, calling `take` on each row.
template <class Take>
Status eachRow(sqlite3* db, Statement& select, Take take) {
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(db);
      case Statement::Step::Done: return success();
      case Statement::Step::Row: take(); break;
    }
  }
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
    Status read = eachRow(store.db, select, [&] {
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
    Status read = eachRow(store.db, select, [&] {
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
    Status read = eachRow(store.db, select, [&] {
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
