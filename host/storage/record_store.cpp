#include "record_store.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "record_codec.h"
#include "record_damage.h"
#include "record_time.h"
#include "record_validation.h"
#include "roster_codec.h"
#include "roster_validation.h"
#include "store_connection.h"

namespace quilvane {
namespace {

// An award writes its shared fields once (record_awards), each member's part
// as a short row keyed by the entry's id (record_items, so the id's uniqueness
// needs no index of its own), and names a member by a number (record_members).
// Every page a save touches is journaled and synced, so fewer and smaller rows
// keep an award to many members close to the cost of the roster save alone.
constexpr const char* kRecordSetUp =
    "CREATE TABLE IF NOT EXISTS record_awards ( seq INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, "
    "time TEXT NOT NULL,"
    " class_id TEXT NOT NULL, class_name TEXT NOT NULL, kind TEXT NOT NULL, reason TEXT NOT NULL );"
    "CREATE TABLE IF NOT EXISTS record_members ( who INTEGER PRIMARY KEY, member_id TEXT NOT NULL,"
    " member_name TEXT NOT NULL, UNIQUE (member_id, member_name) );"
    "CREATE TABLE IF NOT EXISTS record_items ( id TEXT NOT NULL PRIMARY KEY, award INTEGER NOT "
    "NULL,"
    " pos INTEGER NOT NULL, who INTEGER NOT NULL, amount INTEGER NOT NULL, reason TEXT, revokes "
    "TEXT ) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS preferences ( key TEXT PRIMARY KEY, value TEXT NOT NULL );"
    // The record view reads one class newest first, a page at a time
    // (record_pages.cpp). Both keys grow at the end as awards are made (an
    // award's instant within its class, its items by its seq), so an award
    // writes one more page of each, not one per member.
    "CREATE INDEX IF NOT EXISTS record_awards_by_class ON record_awards (class_id, at_ms, seq);"
    "CREATE INDEX IF NOT EXISTS record_items_by_award ON record_items (award, pos);";

// A file from before the split keeps one row per entry in record_entries. Each
// becomes an award of its own with the same seq, so the order of the record
// (time, then order of saving) is kept; values changed by hand are copied as
// they are, so they are still skipped and counted.
constexpr const char* kHasOldEntries =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'record_entries'";
constexpr const char* kMigrateOldEntries =
    "INSERT OR IGNORE INTO record_members (member_id, member_name)"
    " SELECT member_id, member_name FROM record_entries ORDER BY seq;"
    "INSERT INTO record_awards (seq, at_ms, time, class_id, class_name, kind, reason)"
    " SELECT seq, at_ms, time, class_id, class_name, kind, reason FROM record_entries;"
    "INSERT INTO record_items (id, award, pos, who, amount, reason, revokes)"
    " SELECT e.id, e.seq, 0, m.who, e.amount, NULL, e.revokes FROM record_entries e"
    " JOIN record_members m ON m.member_id IS e.member_id AND m.member_name IS e.member_name;"
    "DROP TABLE record_entries;";

// The roster's update, with the entries of its award (none for a plain save)
// in the same transaction.
constexpr const char* kUpdateRoster =
    "UPDATE roster SET payload = ?, revision = revision + 1 WHERE id = 1 AND revision = ?";
constexpr const char* kInsertAward =
    "INSERT INTO record_awards (at_ms, time, class_id, class_name, kind, reason) VALUES (?, ?, ?, "
    "?, ?, ?)";
constexpr const char* kSelectMember =
    "SELECT who FROM record_members WHERE member_id = ? AND member_name = ?";
constexpr const char* kInsertMember =
    "INSERT INTO record_members (member_id, member_name) VALUES (?, ?)";
// What a stored entry is, bar its reason (which setReason may have changed
// since); NULL columns where its award or member row is missing.
constexpr const char* kSelectStoredItem =
    "SELECT a.time, a.class_id, a.class_name, m.member_id, m.member_name, i.amount, a.kind,"
    " i.revokes FROM record_items i LEFT JOIN record_awards a ON a.seq = i.award"
    " LEFT JOIN record_members m ON m.who = i.who WHERE i.id = ?";
constexpr const char* kDeleteAward = "DELETE FROM record_awards WHERE seq = ?";
// Each member number's net points in each class, kept as the items are
// written, so that the record view's "all" column reads a row per member
// instead of the class's whole record (record_pages.cpp). Derived from the
// record alone: made from it where missing, and made anew with it.
constexpr const char* kTotalsColumns =
    "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, ',') FROM"
    " (SELECT * FROM pragma_table_info('record_totals') ORDER BY cid)";
constexpr const char* kTotalsShape =
    "class_id TEXT 1 1,who INTEGER 1 2,net INTEGER 1 0,entries INTEGER 1 0,newest INTEGER 1 0";
constexpr const char* kMakeTotals =
    "CREATE TABLE record_totals ( class_id TEXT NOT NULL, who INTEGER NOT NULL, net INTEGER NOT"
    " NULL, entries INTEGER NOT NULL, newest INTEGER NOT NULL, PRIMARY KEY (class_id, who) )"
    " WITHOUT ROWID;"
    "INSERT INTO record_totals (class_id, who, net, entries, newest)"
    " SELECT a.class_id, i.who, sum(iif(typeof(i.amount) = 'integer', i.amount, 0)), count(*),"
    " max(a.seq) FROM record_items i JOIN record_awards a ON a.seq = i.award"
    " GROUP BY a.class_id, i.who;";
constexpr const char* kAddToTotals =
    "INSERT INTO record_totals (class_id, who, net, entries, newest) VALUES (?, ?, ?, 1, ?)"
    " ON CONFLICT (class_id, who) DO UPDATE SET net = net + excluded.net, entries = entries + 1,"
    " newest = excluded.newest";
constexpr const char* kInsertItem =
    "INSERT INTO record_items (id, award, pos, who, amount, reason, revokes) VALUES (?, ?, ?, ?, "
    "?, NULL, ?)";
// An item's own reason (set by setReason) stands before its award's. The items
// are read in one pass, each finding its award by its seq (a LEFT JOIN keeps
// that order): the whole record of a class through the class's index would be
// one more lookup per award and per item. An item whose award row is missing belongs to no class it
// could be listed in, so every class reads it, as a row that does not decode.
// The last three columns order the list (loadRecord sorts it itself, faster
// than SQLite's sorter over the whole record).
constexpr const char* kSelectClass =
    "SELECT i.id, a.time, a.class_id, a.class_name, m.member_id, m.member_name, i.amount, a.kind,"
    " coalesce(i.reason, a.reason), i.revokes, a.at_ms, a.seq, i.pos FROM record_items i"
    " LEFT JOIN record_awards a ON a.seq = i.award LEFT JOIN record_members m ON m.who = i.who"
    " WHERE a.class_id = ? OR a.seq IS NULL";
// What an undo may take back: its member's newest change in the class (a pick
// changes nothing), in order of saving. The awards are walked newest first by
// their seq (the unary + keeps SQLite off the class index, whose order is the
// instant's), so the read stops at the member's last change, which an undo
// normally follows at once; a member the record has never seen reads nothing.
constexpr const char* kSelectNewestChange =
    "SELECT a.kind, i.amount FROM record_awards a CROSS JOIN record_items i ON i.award = a.seq"
    " CROSS JOIN record_members m ON m.who = i.who"
    " WHERE EXISTS (SELECT 1 FROM record_members WHERE member_id = ?2) AND +a.class_id = ?1 AND "
    "a.kind <> 'pick' AND m.member_id = ?2"
    " ORDER BY a.seq DESC, i.pos DESC LIMIT 1";
constexpr const char* kUpdateReason = "UPDATE record_items SET reason = ? WHERE id = ?";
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

// Entries of one award that share their time, class, kind and reason share
// one award row; the page normally sends them so.
bool sameAward(const RecordEntry& a, const RecordEntry& b) {
  return a.time == b.time && a.classId == b.classId && a.className == b.className &&
         a.kind == b.kind && a.reason == b.reason;
}

// The member's number, made on first use. Numbers made in a transaction that
// is then rolled back do not exist, so the cache learns them only at commit.
Result<std::int64_t> memberNumber(
    BoardStore& store, const RecordEntry& entry,
    std::vector<std::pair<BoardStore::MemberKey, std::int64_t>>& made) {
  BoardStore::MemberKey key{entry.memberId, entry.memberName};
  if (auto known = store.recordMembers.find(key); known != store.recordMembers.end())
    return known->second;
  for (const auto& [madeKey, who] : made)
    if (madeKey == key) return who;
  Statement select(store.db, kSelectMember);
  if (!select.prepared() || !select.bind(1, entry.memberId) || !select.bind(2, entry.memberName))
    return databaseError(store.db);
  switch (select.step()) {
    case Statement::Step::Error: return databaseError(store.db);
    case Statement::Step::Row: {
      const std::int64_t who = select.integer(0);
      store.recordMembers.emplace(std::move(key), who);  // already committed
      return who;
    }
    case Statement::Step::Done: break;
  }
  Statement insert(store.db, kInsertMember);
  if (!insert.prepared() || !insert.bind(1, entry.memberId) || !insert.bind(2, entry.memberName) ||
      insert.step() != Statement::Step::Done)
    return databaseError(store.db);
  const std::int64_t who = sqlite3_last_insert_rowid(store.db);
  made.emplace_back(std::move(key), who);
  return who;
}

// An undo takes back its member's newest change in the class: where the record
// holds that change as an award or a revoke, the undo must be its exact
// opposite. Where it holds none to compare (nothing yet, or an undo, as after
// an award the store refused while the page kept its points), the undo is
// taken as it comes. Earlier entries of the same call count, in their order;
// the record is read only for an undo whose member has none before it in the
// call, and then only that member's newest change.
Status checkUndos(BoardStore& store, const std::vector<RecordEntry>& entries) {
  struct Change {
    std::string kind;
    std::optional<std::int64_t> amount;  // nothing when the row holds no integer
  };
  using Key = std::pair<std::string, std::string>;  // class id, member id
  std::map<Key, Change> newest;
  for (const RecordEntry& entry : entries) {
    if (entry.kind == "pick") continue;
    const Key key{entry.classId, entry.memberId};
    auto known = newest.find(key);
    if (known == newest.end() && entry.kind == "undo") {
      Statement select(store.db, kSelectNewestChange);
      if (!select.prepared() || !select.bind(1, entry.classId) || !select.bind(2, entry.memberId))
        return databaseError(store.db);
      Change stored;
      switch (select.step()) {
        case Statement::Step::Error: return databaseError(store.db);
        case Statement::Step::Done: break;
        case Statement::Step::Row:
          stored.kind = std::string(select.text(0));
          if (select.isInteger(1)) stored.amount = select.integer(1);
          break;
      }
      known = newest.emplace(key, std::move(stored)).first;
    }
    if (known != newest.end()) {
      const Change& last = known->second;
      if (entry.kind == "undo" && (last.kind == "award" || last.kind == "revoke") && last.amount &&
          *last.amount != -entry.amount)
        return fail(kUndoMismatch + entry.id);
    }
    newest[key] = {entry.kind, entry.amount};
  }
  return success();
}

enum class Stored { No, Same, Other };

// Whether the record holds an entry with this id, and if so whether it is
// this very entry: the page sends an entry again while it does not know it
// stored (a write whose answer it never heard), and that must cost nothing.
Result<Stored> storedAs(BoardStore& store, const RecordEntry& entry) {
  Statement select = Statement::kept(store, kSelectStoredItem);
  if (!select.prepared() || !select.bind(1, entry.id)) return databaseError(store.db);
  switch (select.step()) {
    case Statement::Step::Error: return databaseError(store.db);
    case Statement::Step::Done: return Stored::No;
    case Statement::Step::Row: break;
  }
  const bool revokesSame = entry.revokes
                               ? select.type(7) == SQLITE_TEXT && select.text(7) == *entry.revokes
                               : select.type(7) == SQLITE_NULL;
  const bool same = select.text(0) == entry.time && select.text(1) == entry.classId &&
                    select.text(2) == entry.className && select.text(3) == entry.memberId &&
                    select.text(4) == entry.memberName && select.isInteger(5) &&
                    select.integer(5) == entry.amount && select.text(6) == entry.kind &&
                    revokesSame;
  return same ? Stored::Same : Stored::Other;
}

}  // namespace

// A stored row as an entry, or nothing when its columns are not what the store
// writes or the entry they make would not pass validation.
std::optional<RecordEntry> readRecordRow(Statement& row) {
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

Result<RecordSetAside> setUpRecord(sqlite3* db) {
  // The tables, a damaged record set aside and the move of older entries
  // commit together or not at all.
  WriteTransaction transaction(db);
  if (!transaction.begun()) return databaseError(db);
  Result<RecordSetAside> aside = setAsideDamagedRecord(db, kRecordSetUp);
  if (!aside) return fail(aside.error());
  if (sqlite3_exec(db, kRecordSetUp, nullptr, nullptr, nullptr) != SQLITE_OK)
    return databaseError(db);
  bool hasOldEntries = false;
  {
    Statement select(db, kHasOldEntries);
    if (!select.prepared()) return databaseError(db);
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(db);
      case Statement::Step::Row: hasOldEntries = true; break;
      case Statement::Step::Done: break;
    }
  }
  if (hasOldEntries && sqlite3_exec(db, kMigrateOldEntries, nullptr, nullptr, nullptr) != SQLITE_OK)
    return databaseError(db);
  // The totals are made again from the record whenever they are missing, not
  // as the store makes them, or kept for a record that was just set aside.
  std::string shape;
  {
    Statement select(db, kTotalsColumns);
    if (!select.prepared() || select.step() != Statement::Step::Row) return databaseError(db);
    shape = std::string(select.text(0));
  }
  if (shape != kTotalsShape || !aside.value().tables.empty()) {
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS record_totals", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, kMakeTotals, nullptr, nullptr, nullptr) != SQLITE_OK)
      return databaseError(db);
  }
  if (!transaction.commit()) return databaseError(db);
  return aside;
}

Result<std::int64_t> saveAward(BoardStore& store, const RosterState& state,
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
    Statement update = Statement::kept(store, kUpdateRoster);
    if (!update.prepared()) return databaseError(store.db);
    if (!update.bind(1, payload) || !update.bind(2, expectedRevision))
      return databaseError(store.db);
    if (update.step() != Statement::Step::Done) return databaseError(store.db);
    if (sqlite3_changes(store.db) != 1) return fail(kConflictMessage);
  }
  if (Status undos = checkUndos(store, entries); !undos) return fail(undos.error());
  {
    std::vector<std::pair<BoardStore::MemberKey, std::int64_t>> made;
    Statement award = Statement::kept(store, kInsertAward);
    Statement item = Statement::kept(store, kInsertItem);
    Statement total = Statement::kept(store, kAddToTotals);
    if (!award.prepared() || !item.prepared() || !total.prepared()) return databaseError(store.db);
    std::int64_t awardSeq = 0, pos = 0, stored = 0;
    // An award row whose every entry was stored already goes again.
    const auto dropEmptyAward = [&]() -> Status {
      if (awardSeq == 0 || stored > 0) return success();
      Statement drop(store.db, kDeleteAward);
      if (!drop.prepared() || !drop.bind(1, awardSeq) || drop.step() != Statement::Step::Done)
        return databaseError(store.db);
      return success();
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const RecordEntry& entry = entries[i];
      if (i == 0 || !sameAward(entries[i - 1], entry)) {
        if (Status dropped = dropEmptyAward(); !dropped) return fail(dropped.error());
        if (!award.bind(1, instants[i]) || !award.bind(2, entry.time) ||
            !award.bind(3, entry.classId) || !award.bind(4, entry.className) ||
            !award.bind(5, entry.kind) || !award.bind(6, entry.reason) ||
            award.step() != Statement::Step::Done)
          return databaseError(store.db);
        award.reset();
        awardSeq = sqlite3_last_insert_rowid(store.db);
        pos = 0;
        stored = 0;
      }
      Result<std::int64_t> who = memberNumber(store, entry, made);
      if (!who) return fail(who.error());
      if (!item.bind(1, entry.id) || !item.bind(2, awardSeq) || !item.bind(3, pos++) ||
          !item.bind(4, who.value()) || !item.bind(5, entry.amount) ||
          !(entry.revokes ? item.bind(6, *entry.revokes) : item.bindNull(6)))
        return databaseError(store.db);
      if (item.step() != Statement::Step::Done) {
        // The id is in the record: an entry stored already as it is stays as
        // it is (looked up only here, so a plain award pays nothing for it);
        // another under its id is refused, since storing either one would
        // leave a score its entries do not explain.
        const int code = sqlite3_extended_errcode(store.db);
        if (code != SQLITE_CONSTRAINT_PRIMARYKEY && code != SQLITE_CONSTRAINT_UNIQUE)
          return databaseError(store.db);
        item.reset();
        Result<Stored> known = storedAs(store, entry);
        if (!known) return fail(known.error());
        if (known.value() != Stored::Same) return fail(kEntryExists + entry.id);
        continue;
      }
      item.reset();
      if (!total.bind(1, entry.classId) || !total.bind(2, who.value()) ||
          !total.bind(3, entry.amount) || !total.bind(4, awardSeq) ||
          total.step() != Statement::Step::Done)
        return databaseError(store.db);
      total.reset();
      ++stored;
    }
    if (Status dropped = dropEmptyAward(); !dropped) return fail(dropped.error());
    if (!transaction.commit()) return databaseError(store.db);
    for (auto& [key, who] : made) store.recordMembers.emplace(std::move(key), who);
  }
  return expectedRevision + 1;
}

Result<RecordList> loadRecord(BoardStore& store, std::string_view classId) {
  // Oldest first: by instant, then by award (order of saving), then within it.
  // An instant changed by hand into something else sorts after every number.
  struct Keyed {
    bool atIsNumber;
    std::int64_t atMs, seq, pos;
    RecordEntry entry;
  };
  std::vector<Keyed> rows;
  RecordList list;
  list.setAside = store.recordSetAside.entries;
  {
    std::lock_guard guard(store.lock);
    Statement select(store.db, kSelectClass);
    if (!select.prepared() || !select.bind(1, classId)) return databaseError(store.db);
    for (bool more = true; more;) {
      switch (select.step()) {
        case Statement::Step::Error: return databaseError(store.db);
        case Statement::Step::Done: more = false; break;
        case Statement::Step::Row:
          if (std::optional<RecordEntry> entry = readRecordRow(select)) {
            rows.push_back({select.isInteger(10), select.integer(10), select.integer(11),
                            select.integer(12), std::move(*entry)});
          } else {
            ++list.skipped;
          }
          break;
      }
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
    return std::make_tuple(!a.atIsNumber, a.atMs, a.seq, a.pos) <
           std::make_tuple(!b.atIsNumber, b.atMs, b.seq, b.pos);
  });
  list.entries.reserve(rows.size());
  for (Keyed& row : rows) list.entries.push_back(std::move(row.entry));
  return list;
}

const RecordSetAside& recordSetAside(BoardStore& store) { return store.recordSetAside; }

std::string setAsideNotice(const RecordSetAside& aside) {
  std::string tables;
  for (const std::string& table : aside.tables) tables += (tables.empty() ? "" : "、") + table;
  return "课堂记录的数据表已损坏：已把其中 " + std::to_string(aside.entries) +
         " 条记录连同原表改名为 " + tables + " 保留（未删除），并重新建立课堂记录";
}

Status setReason(BoardStore& store, const std::vector<std::string>& entryIds,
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

Result<std::optional<std::string>> loadPreference(BoardStore& store, std::string_view key) {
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

Status savePreference(BoardStore& store, std::string_view key, std::string_view valueJson) {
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
