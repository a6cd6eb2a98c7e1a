// The record on real SQLite files: an award's roster save and its entries are
// one transaction; refused awards write nothing; older files gain the tables;
// rows damaged by hand are skipped and counted.
#include "record_store.h"

#include <gtest/gtest.h>

#include "record_support.h"
#include "roster_codec.h"
#include "storage_support.h"
#include "store_fixture.h"

namespace quilvane {
namespace {

using testing::awardEntry;
using testing::RawDatabase;
using testing::sampleRoster;
using testing::TempFolder;

class RecordStoreTest : public testing::StoreTest {
 protected:
  std::int64_t entryCount() { return RawDatabase(path).count("record_items"); }
  std::vector<std::string> ids(const RecordList& list) {
    std::vector<std::string> out;
    for (const RecordEntry& entry : list.entries) out.push_back(entry.id);
    return out;
  }
};

TEST_F(RecordStoreTest, AwardStoresTheRosterAndItsEntriesTogether) {
  const RosterState board = sampleRoster(2, 3);
  // Saved out of order: the record lists by instant, then by order of saving.
  const std::vector<RecordEntry> entries = {
      awardEntry("b", "m2", 1, "2026-12-21T14:06:00+08:00"),
      awardEntry("a", "m1", 1, "2026-12-21T06:05:00Z"),
      awardEntry("c", "m3", 1, "2026-12-21T14:05:00+08:00"),
      awardEntry("x", "m1", 5, "2026-12-21T14:00:00+08:00", "class-1"),
  };
  // A new file is at revision 0, which the first award must name; the save answers with the next
  // one, 1.
  Result<std::int64_t> saved = saveAward(*store, board, 0, entries);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), 1);
  // The roster row holds the new revision and the board in its compact form, read past the store.
  EXPECT_EQ(RawDatabase(path).rows(),
            (std::vector<RawDatabase::Row>{{1, 1, encodeCompact(board)}}));

  Result<RecordList> record = loadRecord(*store, "class-0");
  ASSERT_TRUE(record.ok()) << record.error();
  // Entry a is written in UTC, but 06:05 there is 14:05 at +08:00, the same instant as c. It was
  // saved before c and so comes first; b is a minute later.
  EXPECT_EQ(ids(record.value()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(record.value().entries[2], entries[0]);
  EXPECT_EQ(record.value().skipped, 0);
  EXPECT_EQ(ids(loadRecord(*store, "class-1").value()), std::vector<std::string>{"x"});
  // A class without entries gives an empty record, not an error.
  EXPECT_TRUE(loadRecord(*store, "class-9").value().entries.empty());

  // The next award names the new revision like any save; a plain save still works.
  EXPECT_EQ(saveAward(*store, board, 1, {}).value(), 2);
  EXPECT_EQ(saveSnapshot(*store, board, 2).value(), 3);
  EXPECT_EQ(entryCount(), 4);
}

TEST_F(RecordStoreTest, RefusedAwardWritesNeitherScoresNorEntries) {
  // Leaves the store at revision 1 with one entry, the state every case below must leave
  // untouched. Its id, kept, is used again by the last case.
  ASSERT_EQ(saveAward(*store, sampleRoster(1, 3), 0, {awardEntry("kept", "m1", 2)}).value(), 1);
  const std::vector<RawDatabase::Row> before = RawDatabase(path).rows();
  RosterState invalid = sampleRoster(1, 3);
  // Names a class that the roster does not have, which makes the document invalid while its
  // revision and entries are in order.
  invalid.activeClassId = "gone";
  RecordEntry badTime = awardEntry("t", "m1", 1, "2026-12-21T14:05:00");
  struct Case {
    const char* name;
    RosterState state;
    std::int64_t revision;
    std::vector<RecordEntry> entries;
    std::string message;
  };
  const Case cases[] = {
      {"stale revision", sampleRoster(1, 3, 9), 0, {awardEntry("n1", "m1", 9)}, kConflictMessage},
      {"invalid document", invalid, 1, {awardEntry("n1", "m1", 9)}, "当前班级不存在"},
      {"one bad entry among good ones",
       sampleRoster(1, 3, 9),
       1,
       {awardEntry("n1", "m1", 9), badTime},
       "课堂记录条目时间无效：2026-12-21T14:05:00"},
      // The roster's update has already run inside the transaction when the insert fails.
      {"an id already stored",
       sampleRoster(1, 3, 9),
       1,
       {awardEntry("n1", "m1", 9), awardEntry("kept", "m2", 9)},
       "课堂记录条目编号已存在：kept"},
  };
  // Each case brings a roster with other scores or a fault of its own and the entry n1, so a
  // partial write would show in the roster row or in the count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saveAward(*store, c.state, c.revision, c.entries).error(), c.message);
    EXPECT_EQ(RawDatabase(path).rows(), before);
    EXPECT_EQ(entryCount(), 1);
  }
  // The store stays usable with the same revision.
  EXPECT_EQ(saveAward(*store, sampleRoster(1, 3, 9), 1, {awardEntry("n1", "m1", 9)}).value(), 2);
  EXPECT_EQ(entryCount(), 2);
}

// The page sends an entry again until it hears that a write carrying it was
// stored; one stored already as it is costs nothing, whatever its reason now.
TEST_F(RecordStoreTest, AnEntryStoredAsItIsIsPassedOverAndAnotherUnderItsIdRefused) {
  const RecordEntry kept = awardEntry("kept", "m1", 2);
  ASSERT_EQ(saveAward(*store, sampleRoster(1, 3), 0, {kept}).value(), 1);
  ASSERT_TRUE(setReason(*store, {"kept"}, "积极发言").ok());
  const auto changed = [&kept](auto change) {
    RecordEntry entry = kept;
    change(entry);
    return entry;
  };
  struct Case {
    const char* name;
    RecordEntry again;
    bool stored;
  };
  const Case cases[] = {
      {"the same entry", kept, true},
      {"the same entry with another reason", changed([](RecordEntry& e) { e.reason = "作业认真"; }),
       true},
      {"another amount", changed([](RecordEntry& e) { e.amount = 3; }), false},
      {"another member", changed([](RecordEntry& e) { e.memberId = "m2"; }), false},
      {"another member's name", changed([](RecordEntry& e) { e.memberName = "学生2"; }), false},
      {"another time", changed([](RecordEntry& e) { e.time = "2026-12-21T14:06:00+08:00"; }),
       false},
      {"another class", changed([](RecordEntry& e) { e.classId = "class-1"; }), false},
      // An undo of the same size, so that only its id refuses it.
      {"another kind", changed([](RecordEntry& e) {
         e.kind = "undo";
         e.amount = -2;
       }),
       false},
  };
  std::int64_t revision = 1;
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordEntry next = awardEntry("new-" + std::to_string(made++), "m2", 1);
    Result<std::int64_t> saved = saveAward(*store, sampleRoster(1, 3), revision, {c.again, next});
    if (c.stored) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      revision = saved.value();
    } else {
      EXPECT_EQ(saved.error(), std::string(kEntryExists) + "kept");
    }
  }
  const RecordList record = loadRecord(*store, "class-0").value();
  EXPECT_EQ(ids(record), (std::vector<std::string>{"kept", "new-0", "new-1"}));
  EXPECT_EQ(record.entries.front().reason, "积极发言");
  // Sent alone again, it leaves no award row without entries behind.
  const std::int64_t before = RawDatabase(path).count("record_awards");
  ASSERT_TRUE(saveAward(*store, sampleRoster(1, 3), revision, {kept}).ok());
  EXPECT_EQ(RawDatabase(path).count("record_awards"), before);
  EXPECT_EQ(entryCount(), 3);
}

TEST_F(RecordStoreTest, FileFromBeforeTheRecordOpensAndGainsItsTables) {
  // Made by the roster's own set-up alone, as every earlier version wrote it.
  TempFolder old;
  const std::string file = old.file("quilvane.sqlite");
  {
    RawDatabase raw(file);
    ASSERT_EQ(raw.exec("PRAGMA journal_mode = DELETE;"
                       "CREATE TABLE IF NOT EXISTS roster ( id INTEGER PRIMARY KEY CHECK (id = 1),"
                       " revision INTEGER NOT NULL, payload TEXT NOT NULL );"
                       "INSERT OR IGNORE INTO roster VALUES (1, 0, 'null');"),
              "");
  }
  const RosterState board = sampleRoster(1, 2);
  {
    Result<BoardStorePtr> first = openStore(file);
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(saveSnapshot(*first.value(), board, 0).value(), 1);
  }
  {
    RawDatabase raw(file);
    ASSERT_EQ(
        raw.exec("DROP TABLE record_items; DROP TABLE record_awards; DROP TABLE record_members;"
                 " DROP TABLE preferences;"),
        "");
  }
  Result<BoardStorePtr> reopened = openStore(file);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(loadSnapshot(*reopened.value()).value(), (Snapshot{1, board}));
  EXPECT_TRUE(loadRecord(*reopened.value(), "class-0").value().entries.empty());
  EXPECT_EQ(saveAward(*reopened.value(), board, 1, {awardEntry("a", "m1", 1)}).value(), 2);
  EXPECT_EQ(loadRecord(*reopened.value(), "class-0").value().entries.size(), 1u);
  ASSERT_TRUE(savePreference(*reopened.value(), "record.reasons", "[\"发言\"]").ok());
  EXPECT_EQ(RawDatabase(file).exec("SELECT * FROM record_awards, record_items, record_members"),
            "");
}

TEST_F(RecordStoreTest, RowsChangedByHandAreSkippedAndCounted) {
  // One award each, so that a change to an award's own row touches one entry.
  std::int64_t revision = 0;
  for (const char* id :
       {"ok1", "kind", "amount", "time", "null-reason", "ok2", "sign", "member", "orphan"}) {
    Result<std::int64_t> saved = saveAward(*store, sampleRoster(1, 2), revision,
                                           {awardEntry(id, "m-" + std::string(id), 2)});
    ASSERT_TRUE(saved.ok()) << saved.error();
    revision = saved.value();
  }
  RawDatabase raw(path);
  ASSERT_EQ(raw.exec("UPDATE record_awards SET kind = 'bonus' WHERE seq = (SELECT award FROM "
                     "record_items WHERE id = 'kind');"
                     "UPDATE record_items SET amount = 'two' WHERE id = 'amount';"
                     "UPDATE record_awards SET time = 'yesterday'"
                     " WHERE seq = (SELECT award FROM record_items WHERE id = 'time');"
                     "UPDATE record_items SET reason = x'00' WHERE id = 'null-reason';"
                     "UPDATE record_items SET amount = -2 WHERE id = 'sign';"
                     "DELETE FROM record_members WHERE member_id = 'm-member';"
                     // An item whose award row is gone belongs to no class it
                     // could be listed in: every class counts it.
                     "DELETE FROM record_awards"
                     " WHERE seq = (SELECT award FROM record_items WHERE id = 'orphan');"),
            "");
  Result<RecordList> record = loadRecord(*store, "class-0");
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(ids(record.value()), (std::vector<std::string>{"ok1", "ok2"}));
  EXPECT_EQ(record.value().skipped, 7);
  EXPECT_EQ(loadRecord(*store, "class-9").value().skipped, 1);
}

// A record table changed behind the store's back (columns missing, added or of
// another type) made every award fail, roster and all, since both go in one
// transaction. It is found at open: the record's three tables are renamed
// together (their rows refer to each other), nothing deleted, made anew, and
// the store says how many entries it set aside.
TEST_F(RecordStoreTest, DamagedRecordTableIsSetAsideAtOpenAndMadeAnew) {
  struct Case {
    const char* name;
    const char* damage;
  };
  const Case cases[] = {
      {"items lost a column",
       "CREATE TABLE copy AS SELECT id, award, who, amount, revokes FROM record_items;"
       "DROP TABLE record_items; ALTER TABLE copy RENAME TO record_items;"},
      {"awards gained a column that must be given",
       "CREATE TABLE copy ( seq INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, time TEXT NOT NULL,"
       " class_id TEXT NOT NULL, class_name TEXT NOT NULL, kind TEXT NOT NULL,"
       " reason TEXT NOT NULL, note TEXT NOT NULL );"
       "INSERT INTO copy SELECT *, '' FROM record_awards;"
       "DROP TABLE record_awards; ALTER TABLE copy RENAME TO record_awards;"},
      {"members' number of another type",
       "CREATE TABLE copy ( who TEXT PRIMARY KEY, member_id TEXT NOT NULL,"
       " member_name TEXT NOT NULL );"
       "INSERT INTO copy SELECT * FROM record_members;"
       "DROP TABLE record_members; ALTER TABLE copy RENAME TO record_members;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder other;
    const std::string file = other.file("quilvane.sqlite");
    const RosterState board = sampleRoster(1, 3);
    {
      Result<BoardStorePtr> first = openStore(file);
      ASSERT_TRUE(first.ok()) << first.error();
      ASSERT_EQ(
          saveAward(*first.value(), board, 0, {awardEntry("a", "m1", 1), awardEntry("b", "m2", 1)})
              .value(),
          1);
      ASSERT_EQ(saveAward(*first.value(), board, 1, {awardEntry("c", "m1", 1)}).value(), 2);
      EXPECT_EQ(recordSetAside(*first.value()).entries, 0);
    }
    ASSERT_EQ(RawDatabase(file).exec(c.damage), "");

    Result<BoardStorePtr> reopened = openStore(file);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    BoardStore& store = *reopened.value();
    const RecordSetAside aside = recordSetAside(store);
    EXPECT_EQ(aside.entries, 3);
    EXPECT_EQ(aside.tables,
              (std::vector<std::string>{"record_awards_damaged_1", "record_members_damaged_1",
                                        "record_items_damaged_1"}));
    // Awards save again, with their entries; the old rows are all still there.
    Result<std::int64_t> saved = saveAward(store, board, 2, {awardEntry("d", "m3", 1)});
    ASSERT_TRUE(saved.ok()) << saved.error();
    const RecordList record = loadRecord(store, "class-0").value();
    EXPECT_EQ(ids(record), std::vector<std::string>{"d"});
    EXPECT_EQ(record.setAside, 3);
    RawDatabase raw(file);
    EXPECT_EQ(raw.count("record_items_damaged_1"), 3);
    EXPECT_EQ(raw.count("record_awards_damaged_1"), 2);
    sqlite3_stmt* stmt = nullptr;
    // The new tables have the record view's indexes; the old ones keep their rows.
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(),
                                 "SELECT group_concat(tbl_name) FROM (SELECT tbl_name FROM"
                                 " sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                                 " ORDER BY tbl_name)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
              std::string("record_awards,record_items"));
    sqlite3_finalize(stmt);
  }
  EXPECT_EQ(setAsideNotice({3, {"record_awards_damaged_1", "record_items_damaged_1"}}),
            "课堂记录的数据表已损坏：已把其中 3 条记录连同原表改名为 "
            "record_awards_damaged_1、record_items_damaged_1 保留（未删除），并重新建立课堂记录");
  // Damaged once more, the next name is taken; an intact record is left alone.
  TempFolder again;
  const std::string file = again.file("quilvane.sqlite");
  ASSERT_TRUE(openStore(file).ok());
  ASSERT_EQ(RawDatabase(file).exec("CREATE TABLE record_items_damaged_1 (x);" +
                                   std::string(cases[0].damage)),
            "");
  Result<BoardStorePtr> reopened = openStore(file);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(recordSetAside(*reopened.value()).tables.back(), "record_items_damaged_2");
  reopened.value().reset();
  Result<BoardStorePtr> intact = openStore(file);
  ASSERT_TRUE(intact.ok()) << intact.error();
  EXPECT_TRUE(recordSetAside(*intact.value()).tables.empty());
}

// A file written before the record kept one row per entry in record_entries.
TEST_F(RecordStoreTest, OlderRecordTableMovesIntoTheAwardsOnOpen) {
  TempFolder old;
  const std::string file = old.file("quilvane.sqlite");
  {
    RawDatabase raw(file);
    ASSERT_EQ(
        raw.exec("PRAGMA journal_mode = DELETE;"
                 "CREATE TABLE roster ( id INTEGER PRIMARY KEY CHECK (id = 1),"
                 " revision INTEGER NOT NULL, payload TEXT NOT NULL );"
                 "INSERT INTO roster VALUES (1, 0, 'null');"
                 "CREATE TABLE record_entries ( seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE,"
                 " at_ms INTEGER NOT NULL, time TEXT NOT NULL, class_id TEXT NOT NULL, class_name "
                 "TEXT NOT NULL,"
                 " member_id TEXT NOT NULL, member_name TEXT NOT NULL, amount INTEGER NOT NULL, "
                 "kind TEXT NOT NULL,"
                 " reason TEXT NOT NULL, revokes TEXT );"
                 "CREATE INDEX record_entries_class_time ON record_entries (class_id, at_ms);"
                 "CREATE TABLE preferences ( key TEXT PRIMARY KEY, value TEXT NOT NULL );"
                 "INSERT INTO record_entries (id, at_ms, time, class_id, class_name, member_id, "
                 "member_name, amount,"
                 " kind, reason, revokes) VALUES"
                 " ('b', 1797833160000, '2026-12-21T14:06:00+08:00', 'class-0', '三年级1班', 'm2', "
                 "'学生2', 3,"
                 "  'award', '', NULL),"
                 " ('a', 1797833100000, '2026-12-21T06:05:00Z', 'class-0', '三年级1班', 'm1', "
                 "'学生1', 1, 'award',"
                 "  '发言', NULL),"
                 " ('r', 1797833160000, '2026-12-21T14:06:00+08:00', 'class-0', '三年级1班', 'm2', "
                 "'学生2', -3,"
                 "  'revoke', '', 'b'),"
                 " ('bad', 1797833160000, '2026-12-21T14:06:00+08:00', 'class-0', '三年级1班', "
                 "'m1', '学生1',"
                 "  'two', 'award', '', NULL),"
                 " ('x', 1797832800000, '2026-12-21T14:00:00+08:00', 'class-1', '三年级2班', 'm1', "
                 "'学生1', 5,"
                 "  'award', '', NULL);"),
        "");
  }
  RecordEntry a = awardEntry("a", "m1", 1, "2026-12-21T06:05:00Z");
  a.reason = "发言";
  RecordEntry b = awardEntry("b", "m2", 3, "2026-12-21T14:06:00+08:00");
  b.memberName = "学生2";
  RecordEntry r = b;
  r.id = "r";
  r.amount = -3;
  r.kind = "revoke";
  r.revokes = "b";
  {
    Result<BoardStorePtr> opened = openStore(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    BoardStore& moved = *opened.value();
    EXPECT_EQ(loadRecord(moved, "class-0").value(), (RecordList{{a, b, r}, 1}));
    EXPECT_EQ(ids(loadRecord(moved, "class-1").value()), std::vector<std::string>{"x"});
    EXPECT_NE(RawDatabase(file).exec("SELECT 1 FROM record_entries"), "");
    // The moved ids are still the record's: a repeat is refused, a reason reaches them.
    EXPECT_EQ(saveAward(moved, sampleRoster(1, 2), 0,
                        {awardEntry("n", "m1", 1), awardEntry("a", "m1", 1)})
                  .error(),
              "课堂记录条目编号已存在：a");
    ASSERT_TRUE(setReason(moved, {"b"}, "作业").ok());
    ASSERT_EQ(saveAward(moved, sampleRoster(1, 2), 0,
                        {awardEntry("n", "m1", 1, "2026-12-21T15:00:00+08:00")})
                  .value(),
              1);
  }
  b.reason = "作业";
  Result<BoardStorePtr> reopened = openStore(file);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(loadRecord(*reopened.value(), "class-0").value(),
            (RecordList{{a, b, r, awardEntry("n", "m1", 1, "2026-12-21T15:00:00+08:00")}, 1}));
}

// Entries of one award share a row for what they have in common; a reason set
// on one of them stays with that one.
TEST_F(RecordStoreTest, EntriesOfOneAwardKeepTheirOwnFields) {
  // Differs from the other entries in kind, amount and member, while time and class are the same,
  // so one award here mixes two kinds.
  RecordEntry other = awardEntry("c", "m3", 0, "2026-12-21T14:05:00+08:00");
  other.kind = "pick";
  other.memberName = "学生3";
  // Member m1 appears twice with different amounts, so entries of one award cannot be told apart
  // by member alone.
  const std::vector<RecordEntry> entries = {awardEntry("a", "m1", 1), awardEntry("b", "m2", 2),
                                            other, awardEntry("d", "m1", 4)};
  ASSERT_TRUE(saveAward(*store, sampleRoster(1, 3), 0, entries).ok());
  // Had the reason been stored on what the entries share, a and d would change with b.
  ASSERT_TRUE(setReason(*store, {"b"}, "回答正确").ok());
  std::vector<RecordEntry> expected = entries;
  expected[1].reason = "回答正确";
  // All four have the same instant, so the order of saving decides and the list equals the input
  // apart from b's reason.
  EXPECT_EQ(loadRecord(*store, "class-0").value(), (RecordList{expected, 0}));
}

// A member first met in an award that is then rolled back was never numbered:
// the number SQLite gave it goes to the next new member. Known too early, it
// would list a later award of the first one under that other member.
TEST_F(RecordStoreTest, AMemberOfARolledBackAwardIsNumberedWhenItsAwardCommits) {
  const RosterState board = sampleRoster(1, 3);
  ASSERT_EQ(saveAward(*store, board, 0, {awardEntry("kept", "m1", 1)}).value(), 1);
  auto member = [](std::string id, std::string entryId, std::string name) {
    RecordEntry entry = awardEntry(std::move(entryId), std::move(id), 1);
    entry.memberName = std::move(name);
    return entry;
  };
  // m2 is numbered inside the transaction before another entry under a stored
  // id rolls it back.
  EXPECT_EQ(
      saveAward(*store, board, 1, {member("m2", "lost", "学生2"), awardEntry("kept", "m1", 2)})
          .error(),
      std::string(kEntryExists) + "kept");
  ASSERT_EQ(saveAward(*store, board, 1, {member("m3", "third", "学生3")}).value(), 2);
  ASSERT_EQ(saveAward(*store, board, 2, {member("m2", "second", "学生2")}).value(), 3);
  EXPECT_EQ(loadRecord(*store, "class-0").value(),
            (RecordList{{awardEntry("kept", "m1", 1), member("m3", "third", "学生3"),
                         member("m2", "second", "学生2")},
                        0}));
}

// An undo takes back its member's newest change in the class, picks aside.
TEST_F(RecordStoreTest, AnUndoMustBeTheOppositeOfTheChangeItTakesBack) {
  auto change = [](std::string id, std::string kind, std::int64_t amount,
                   std::string memberId = "m1", std::string classId = "class-0") {
    RecordEntry entry = awardEntry(std::move(id), std::move(memberId), amount,
                                   "2026-12-21T14:05:00+08:00", std::move(classId));
    entry.kind = std::move(kind);
    if (entry.kind == "revoke") entry.revokes = "a";
    return entry;
  };
  const RecordEntry award = change("a", "award", 3);
  struct Case {
    const char* what;
    std::vector<RecordEntry> before;  // saved first, in one call
    std::vector<RecordEntry> call;    // the call whose last entry is the undo
    bool refused;
  };
  const Case cases[] = {
      {"the opposite of the award", {award}, {change("u", "undo", -3)}, false},
      {"another amount", {award}, {change("u", "undo", -2)}, true},
      {"the award's own amount", {award}, {change("u", "undo", 3)}, true},
      {"the opposite of a revoke",
       {award, change("r", "revoke", -3)},
       {change("u", "undo", 3)},
       false},
      {"a revoke's own amount",
       {award, change("r", "revoke", -3)},
       {change("u", "undo", -3)},
       true},
      {"a pick is no change", {award, change("p", "pick", 0)}, {change("u", "undo", -3)}, false},
      {"nor is it what an undo takes back",
       {award, change("p", "pick", 0)},
       {change("u", "undo", 0)},
       true},
      {"the newest award, not an older one",
       {change("old", "award", 2), award},
       {change("u", "undo", -2)},
       true},
      {"another member's newer award is not this member's",
       {award, change("b", "award", 5, "m2")},
       {change("u", "undo", -3)},
       false},
      {"nor is another class's",
       {award, change("b", "award", 5, "m1", "class-1")},
       {change("u", "undo", -3)},
       false},
      {"a renamed member is the same member",
       {award},
       {[&] {
         RecordEntry undo = change("u", "undo", -5);
         undo.memberName = "学生一";
         return undo;
       }()},
       true},
      {"the newest by order of saving, whatever its time",
       {award,
        [&] {
          RecordEntry earlier = change("e", "award", 2);
          earlier.time = "2026-12-21T08:00:00+08:00";
          return earlier;
        }()},
       {change("u", "undo", -3)},
       true},
      {"an award earlier in the same call", {}, {award, change("u", "undo", -3)}, false},
      {"and another amount in the same call", {}, {award, change("u", "undo", -1)}, true},
      // What the page sends after an award the store refused: nothing to compare with.
      {"no change recorded", {}, {change("u", "undo", -3)}, false},
      {"the newest change is an undo",
       {award, change("v", "undo", -3)},
       {change("u", "undo", -3)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a store of its own, so that no case sees another's entries.
    TempFolder own;
    BoardStorePtr fresh = openStore(own.file("quilvane.sqlite")).value();
    const std::int64_t revision = c.before.empty() ? 0 : 1;
    if (!c.before.empty()) {
      ASSERT_EQ(saveAward(*fresh, sampleRoster(1, 3), 0, c.before).value(), 1);
    }
    Result<std::int64_t> saved = saveAward(*fresh, sampleRoster(1, 3, 1), revision, c.call);
    if (c.refused) {
      EXPECT_EQ(saved.error(), std::string(kUndoMismatch) + "u");
      EXPECT_EQ(loadSnapshot(*fresh).value().revision, revision) << "nothing is written";
      EXPECT_EQ(loadRecord(*fresh, "class-0").value().entries.size(), c.before.size());
    } else {
      EXPECT_TRUE(saved.ok()) << saved.error();
    }
  }
}

TEST_F(RecordStoreTest, RenamedClassAndMemberKeepTheirOldNamesInOldEntries) {
  RosterState board = sampleRoster(1, 1);
  ASSERT_TRUE(saveAward(*store, board, 0, {awardEntry("before", "m1", 1)}).ok());
  // The class keeps its id and changes only its name, so both entries are found under class-0.
  board.classes->at(0).name = "四年级1班";
  RecordEntry after = awardEntry("after", "m1", 1, "2026-12-21T15:00:00+08:00");
  after.className = "四年级1班";
  after.memberName = "学生一";
  // Were names kept once for each id, this save would rename the older entry as well; the checks
  // below compare both names of both entries.
  ASSERT_TRUE(saveAward(*store, board, 1, {after}).ok());
  const std::vector<RecordEntry> stored = loadRecord(*store, "class-0").value().entries;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].className, "三年级1班");
  EXPECT_EQ(stored[0].memberName, "学生1");
  EXPECT_EQ(stored[1], after);
}

TEST_F(RecordStoreTest, ReasonsAreSetOnTheNamedEntriesOnly) {
  ASSERT_TRUE(
      saveAward(*store, sampleRoster(1, 3), 0,
                {awardEntry("a", "m1", 1), awardEntry("b", "m2", 1), awardEntry("c", "m3", 1)})
          .ok());
  // An id that no entry has is passed over, and the call still succeeds for the others.
  ASSERT_TRUE(setReason(*store, {"a", "c", "unknown"}, "回答正确").ok());
  std::vector<std::string> reasons;
  // The loaded list is kept in a local: a range over a member of the temporary result would dangle.
  const RecordList loaded = loadRecord(*store, "class-0").value();
  for (const RecordEntry& entry : loaded.entries) reasons.push_back(entry.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"回答正确", "", "回答正确"}));
  // One character above the limit of 100 is refused, with the same message that entry validation
  // gives.
  EXPECT_EQ(setReason(*store, {"a"}, std::string(101, 'x')).error(), "原因不能超过 100 个字");
  // An empty list of ids is no error; there is just nothing to set.
  EXPECT_TRUE(setReason(*store, {}, "").ok());
  EXPECT_EQ(loadSnapshot(*store).value().revision, 1);  // reasons are not a roster save
}

TEST_F(RecordStoreTest, PreferencesKeepAnyJsonUnderAPatternedKey) {
  // A key not saved yet is a success without a value; an error is kept for keys that break the
  // pattern.
  EXPECT_FALSE(loadPreference(*store, "record.reasons").value().has_value());
  ASSERT_TRUE(savePreference(*store, "record.reasons", R"([ "发言", "作业" ])").ok());
  ASSERT_TRUE(savePreference(*store, "picker.round-2", R"({"left":["m1"],"round":3})").ok());
  // The value comes back compact, without the blanks it was saved with.
  EXPECT_EQ(loadPreference(*store, "record.reasons").value(), R"(["发言","作业"])");
  // Saving under an existing key replaces its value, and the last check shows that the other key
  // is not affected.
  ASSERT_TRUE(savePreference(*store, "record.reasons", "[]").ok());
  EXPECT_EQ(loadPreference(*store, "record.reasons").value(), "[]");
  EXPECT_EQ(loadPreference(*store, "picker.round-2").value(), R"({"left":["m1"],"round":3})");

  struct Case {
    std::string key;
    bool accepted;
  };
  // A key starts with a small letter and goes on with small letters, digits, dots or hyphens. Its
  // length ends at 64: a and 63 z pass, a and 64 z do not.
  const Case keys[] = {{"a", true},        {"a.b-c9", true},    {"a" + std::string(63, 'z'), true},
                       {"", false},        {"9a", false},       {"a" + std::string(64, 'z'), false},
                       {"Record", false},  {"record_x", false}, {"record reasons", false},
                       {".record", false}, {"记录", false}};
  for (const Case& c : keys) {
    SCOPED_TRACE(c.key);
    // Accepted keys are really saved, and the row for a made here is the one damaged at the end.
    EXPECT_EQ(savePreference(*store, c.key, "1").ok(), c.accepted);
    if (!c.accepted) {
      // Loading checks the key as saving does, so a wrong name gives an error rather than looking
      // like an unsaved setting.
      EXPECT_EQ(loadPreference(*store, c.key).error(), "设置名称无效：" + c.key);
      EXPECT_EQ(savePreference(*store, c.key, "1").error(), "设置名称无效：" + c.key);
    }
  }
  // A value damaged behind the store's back reads as never saved.
  ASSERT_EQ(RawDatabase(path).exec("UPDATE preferences SET value = '{' WHERE key = 'a'"), "");
  EXPECT_FALSE(loadPreference(*store, "a").value().has_value());
}

}  // namespace
}  // namespace quilvane
