// The groups and absences beside the roster: what the store accepts, that a
// book is stored with its roster write or not at all, how an older or a
// hand-damaged file opens, and that a kill -9 never parts groups, scores and
// entries.
#include "group_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "group_codec.h"
#include "record_store.h"
#include "record_support.h"
#include "roster_store.h"
#include "storage_support.h"
#include "store_fixture.h"

#ifndef _WIN32
#include "kill_rounds.h"
#endif

namespace quilvane {
namespace {

using testing::RawDatabase;

constexpr const char* kDay = "2027-01-05";

// Two classes of six; the members' ids as sampleRoster makes them.
RosterState board() { return testing::sampleRoster(2, 6); }

std::string memberOf(const RosterState& state, int klass, int member) {
  return state.classes->at(klass).members->at(member).id;
}

GroupBook bookOf(const RosterState& state) {
  return {{{"g1", "class-0", "红队", "#e05a47", {memberOf(state, 0, 0), memberOf(state, 0, 1)}},
           {"g2", "class-0", "蓝队", "#3b7dd8", {memberOf(state, 0, 2)}},
           {"g3", "class-1", "红队", "#e05a47", {}}},
          {kDay, {memberOf(state, 1, 3)}}};
}

TEST(GroupBookValidation, RefusesWhatTheStoreCouldNotKeep) {
  const RosterState state = board();
  struct Case {
    const char* name;
    void (*change)(GroupBook&, const RosterState&);
    std::string message;  // "" when accepted
  };
  const Case cases[] = {
      {"a book as the page sends it", [](GroupBook&, const RosterState&) {}, ""},
      {"no groups, nobody absent",
       [](GroupBook& b, const RosterState&) {
         b.groups.clear();
         b.absent.members.clear();
       },
       ""},
      {"blank group id", [](GroupBook& b, const RosterState&) { b.groups[1].id = " "; },
       std::string(kGroupIdInvalid) + " "},
      {"group id twice", [](GroupBook& b, const RosterState&) { b.groups[1].id = "g1"; },
       std::string(kGroupIdInvalid) + "g1"},
      {"blank name", [](GroupBook& b, const RosterState&) { b.groups[0].name = "\u3000"; },
       std::string(kGroupNameInvalid) + "\u3000"},
      {"twenty characters",
       [](GroupBook& b, const RosterState&) { b.groups[0].name = std::string(20, 'x'); }, ""},
      {"twenty-one characters",
       [](GroupBook& b, const RosterState&) { b.groups[0].name = std::string(21, 'x'); },
       std::string(kGroupNameInvalid) + std::string(21, 'x')},
      {"twenty Chinese characters count as twenty",
       [](GroupBook& b, const RosterState&) {
         b.groups[0].name.clear();
         for (int i = 0; i < 20; ++i) b.groups[0].name += "组";
       },
       ""},
      {"one name twice in a class",
       [](GroupBook& b, const RosterState&) { b.groups[1].name = "红队"; },
       std::string(kGroupNameTaken) + "红队"},
      {"colour not #rrggbb", [](GroupBook& b, const RosterState&) { b.groups[0].color = "red"; },
       std::string(kGroupColorInvalid) + "red"},
      {"colour with a stray digit",
       [](GroupBook& b, const RosterState&) { b.groups[0].color = "#12345g"; },
       std::string(kGroupColorInvalid) + "#12345g"},
      {"class not in the document",
       [](GroupBook& b, const RosterState&) { b.groups[2].classId = "class-9"; },
       std::string(kGroupClassInvalid) + "class-9"},
      {"twenty groups in a class",
       [](GroupBook& b, const RosterState&) {
         b.groups.clear();
         for (int i = 0; i < 20; ++i)
           b.groups.push_back({std::string("g") + std::to_string(i),
                               "class-0",
                               std::string("组") + std::to_string(i),
                               "#000000",
                               {}});
       },
       ""},
      {"twenty-one groups in a class",
       [](GroupBook& b, const RosterState&) {
         for (int i = 0; i < 19; ++i)
           b.groups.push_back({std::string("x") + std::to_string(i),
                               "class-0",
                               std::string("组") + std::to_string(i),
                               "#000000",
                               {}});
       },
       kTooManyGroups},
      {"member of another class",
       [](GroupBook& b, const RosterState& s) { b.groups[2].members = {memberOf(s, 0, 4)}; },
       std::string(kGroupMemberInvalid) + board().classes->at(0).members->at(4).id},
      {"member in two groups",
       [](GroupBook& b, const RosterState& s) { b.groups[1].members.push_back(memberOf(s, 0, 0)); },
       std::string(kGroupMemberInvalid) + board().classes->at(0).members->at(0).id},
      {"member not in the document",
       [](GroupBook& b, const RosterState&) { b.groups[0].members.push_back("gone"); },
       std::string(kGroupMemberInvalid) + "gone"},
      {"day that does not exist",
       [](GroupBook& b, const RosterState&) { b.absent.day = "2027-02-30"; },
       std::string(kAbsentDayInvalid) + "2027-02-30"},
      {"day with a time", [](GroupBook& b, const RosterState&) { b.absent.day = "2027-01-05T00"; },
       std::string(kAbsentDayInvalid) + "2027-01-05T00"},
      {"absent member not in the document",
       [](GroupBook& b, const RosterState&) { b.absent.members.push_back("gone"); },
       std::string(kAbsentMemberInvalid) + "gone"},
      {"absent twice",
       [](GroupBook& b, const RosterState&) { b.absent.members.push_back(b.absent.members[0]); },
       std::string(kAbsentMemberInvalid) + board().classes->at(1).members->at(3).id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupBook book = bookOf(state);
    c.change(book, state);
    const Status valid = validateGroupBook(book, state);
    EXPECT_EQ(valid.error(), c.message);
  }
}

TEST(GroupBookCodec, ReadsTheShapeTheStoreWritesAndRefusesOthers) {
  const GroupBook book = bookOf(board());
  Result<GroupBook> again = decodeGroupBook(encodeGroupBook(book));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), book);
  const std::string noMembers =
      R"({"groups":[{"id":"g","classId":"c","name":"n","color":"#000000"}],)"
      R"("absent":{"day":"x","members":[]}})";
  for (const char* text :
       {"null", "[]", R"({"groups":[]})", R"({"groups":{},"absent":{"day":"x","members":[]}})",
        noMembers.c_str(), R"({"groups":[],"absent":{"day":"x","members":[1]}})", "{"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeGroupBook(text).error(), kGroupBookInvalid);
  }
}

class GroupStoreTest : public testing::StoreTest {
 protected:
  GroupList load(std::string_view day = kDay) {
    Result<GroupList> list = loadGroups(*store, day);
    EXPECT_TRUE(list.ok()) << list.error();
    return list ? list.value() : GroupList{};
  }
  void reopen() {
    store.reset();
    Result<BoardStorePtr> opened = openStore(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = std::move(opened).value();
  }
};

TEST_F(GroupStoreTest, ABookIsStoredWithItsRosterAndReadBackAfterReopening) {
  const RosterState state = board();
  const GroupBook book = bookOf(state);
  Result<std::int64_t> saved = saveBoard(*store, state, 0, {}, book);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), 1);
  reopen();
  EXPECT_EQ(load().book, book);
  EXPECT_EQ(load().skipped, 0);
  // The absences are the day's own.
  EXPECT_TRUE(load("2027-01-06").book.absent.members.empty());
  EXPECT_EQ(loadGroups(*store, "5 Jan").error(), std::string(kAbsentDayInvalid) + "5 Jan");
}

TEST_F(GroupStoreTest, ANewBookReplacesTheGroupsAndOnlyItsOwnDaysAbsences) {
  const RosterState state = board();
  ASSERT_TRUE(saveBoard(*store, state, 0, {}, bookOf(state)).ok());
  GroupBook next = bookOf(state);
  next.groups.erase(next.groups.begin());  // g1 removed: its members ungrouped
  // A group's members read back in no set order: these are in the stored one.
  next.groups[0].members = {memberOf(state, 0, 0), memberOf(state, 0, 2)};
  next.absent = {"2027-01-06", {memberOf(state, 0, 5)}};
  ASSERT_TRUE(saveBoard(*store, state, 1, {}, next).ok());
  EXPECT_EQ(load("2027-01-06").book, next);
  EXPECT_EQ(load(kDay).book.absent.members, bookOf(state).absent.members);
  // A plain save leaves the groups as they are.
  ASSERT_TRUE(saveSnapshot(*store, state, 2).ok());
  EXPECT_EQ(load("2027-01-06").book, next);
}

TEST_F(GroupStoreTest, ARefusedWriteStoresNeitherRosterNorEntriesNorGroups) {
  RosterState state = board();
  ASSERT_TRUE(saveBoard(*store, state, 0, {}, bookOf(state)).ok());
  RosterState awarded = state;
  awarded.classes->at(0).members->at(0).score += 3;
  const std::vector<RecordEntry> entries = {testing::awardEntry("e1", memberOf(state, 0, 0), 3)};
  GroupBook changed = bookOf(state);
  changed.groups[0].name = "新名字";
  struct Case {
    const char* name;
    std::int64_t revision;
    GroupBook book;
    std::string message;
  };
  GroupBook badMember = changed;
  badMember.groups[0].members.push_back("gone");
  const Case cases[] = {
      {"stale revision", 0, changed, kConflictMessage},
      {"book refused", 1, badMember, std::string(kGroupMemberInvalid) + "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saveBoard(*store, awarded, c.revision, entries, c.book).error(), c.message);
    EXPECT_EQ(load().book, bookOf(state));
    EXPECT_EQ(loadSnapshot(*store).value().revision, 1);
    EXPECT_TRUE(loadRecord(*store, "class-0").value().entries.empty());
  }
  // The same write with a stored revision and a good book lands whole.
  ASSERT_TRUE(saveBoard(*store, awarded, 1, entries, changed).ok());
  EXPECT_EQ(load().book, changed);
  EXPECT_EQ(loadRecord(*store, "class-0").value().entries.size(), 1U);
}

TEST(GroupStoreOpen, AnOlderFileGainsTheTablesWithItsRosterAndRecordUntouched) {
  testing::TempFolder folder;
  const std::string path = folder.file("quilvane.sqlite");
  const RosterState state = board();
  {
    Result<BoardStorePtr> first = openStore(path);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(
        saveAward(*first.value(), state, 0, {testing::awardEntry("e1", memberOf(state, 0, 0), 2)})
            .ok());
  }
  // The file as it was before groups: their tables never made.
  ASSERT_EQ(RawDatabase(path).exec("DROP TABLE class_groups; DROP TABLE group_members;"
                                   " DROP TABLE absences;"),
            "");
  Result<BoardStorePtr> store = openStore(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(loadSnapshot(*store.value()).value().revision, 1);
  EXPECT_EQ(loadRecord(*store.value(), "class-0").value().entries.size(), 1U);
  Result<GroupList> groups = loadGroups(*store.value(), kDay);
  ASSERT_TRUE(groups.ok()) << groups.error();
  EXPECT_TRUE(groups.value().book.groups.empty());
  ASSERT_TRUE(saveBoard(*store.value(), state, 1, {}, bookOf(state)).ok());
  EXPECT_EQ(loadGroups(*store.value(), kDay).value().book, bookOf(state));
}

TEST_F(GroupStoreTest, ADamagedRowLosesOnlyItselfWithACount) {
  const RosterState state = board();
  ASSERT_TRUE(saveBoard(*store, state, 0, {}, bookOf(state)).ok());
  struct Case {
    const char* name;
    const char* sql;
    std::int64_t skipped;
  };
  const Case cases[] = {
      {"a group's name made blank", "UPDATE class_groups SET name = ' ' WHERE id = 'g2'", 2},
      {"a colour made a number", "UPDATE class_groups SET color = 7 WHERE id = 'g2'", 2},
      {"a place in a group that is gone",
       "INSERT INTO group_members VALUES ('m-x', 'no-such-group')", 1},
      {"an absence with bytes for a member", "INSERT INTO absences VALUES ('2027-01-05', x'35')",
       1},
      {"a group past its class's limit", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(
        saveBoard(*store, state, loadSnapshot(*store).value().revision, {}, bookOf(state)).ok());
    if (c.sql) {
      ASSERT_EQ(RawDatabase(path).exec(c.sql), "");
    } else {
      std::string sql;
      for (int i = 0; i < 19; ++i)
        sql += "INSERT INTO class_groups VALUES ('x" + std::to_string(i) + "', 'class-0', " +
               std::to_string(10 + i) + ", '组" + std::to_string(i) + "', '#000000');";
      ASSERT_EQ(RawDatabase(path).exec(sql), "");
    }
    const GroupList list = load();
    EXPECT_EQ(list.skipped, c.skipped);
    ASSERT_EQ(RawDatabase(path).exec("DELETE FROM group_members WHERE member_id = 'm-x'"), "");
    // g1 and the absence of class 1 stand whatever else went.
    ASSERT_FALSE(list.book.groups.empty());
    EXPECT_EQ(list.book.groups[0], bookOf(state).groups[0]);
    EXPECT_EQ(list.book.absent.members.front(), bookOf(state).absent.members.front());
    ASSERT_EQ(RawDatabase(path).exec("DELETE FROM absences WHERE typeof(member_id) <> 'text'"), "");
  }
}

TEST(GroupStoreOpen, ATableNotAsTheStoreMakesItIsSetAsideAndTheStartGoesOn) {
  testing::TempFolder folder;
  const std::string path = folder.file("quilvane.sqlite");
  const RosterState state = board();
  {
    Result<BoardStorePtr> first = openStore(path);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(saveBoard(*first.value(), state, 0, {}, bookOf(state)).ok());
  }
  ASSERT_EQ(RawDatabase(path).exec("ALTER TABLE class_groups ADD COLUMN extra TEXT"), "");
  Result<BoardStorePtr> store = openStore(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(RawDatabase(path).count("class_groups_damaged_1"), 3);
  Result<GroupList> groups = loadGroups(*store.value(), kDay);
  ASSERT_TRUE(groups.ok()) << groups.error();
  EXPECT_EQ(groups.value().setAside, 3);
  EXPECT_TRUE(groups.value().book.groups.empty());
  // The members' places point at groups no longer there: each counted, none kept.
  EXPECT_EQ(groups.value().skipped, 3);
  EXPECT_EQ(groups.value().book.absent, bookOf(state).absent);
  ASSERT_TRUE(saveBoard(*store.value(), state, 1, {}, bookOf(state)).ok());
  EXPECT_EQ(loadGroups(*store.value(), kDay).value().book, bookOf(state));
}

#ifndef _WIN32
constexpr int kCrashMembers = 12;

// The book of write r: three groups, member i in group (i + r) % 3 but member
// r % 12 in none and absent, and every fourth write without the third group.
GroupBook crashBook(const RosterState& state, std::int64_t r) {
  GroupBook book;
  const int groups = r % 4 == 0 ? 2 : 3;
  for (int g = 0; g < groups; ++g)
    book.groups.push_back({"g" + std::to_string(g),
                           "class-0",
                           "组" + std::to_string(g) + "-" + std::to_string(r % 5),
                           "#336699",
                           {}});
  const int out = static_cast<int>(r % kCrashMembers);
  for (int i = 0; i < kCrashMembers; ++i) {
    const int g = static_cast<int>((i + r) % 3);
    if (i != out && g < groups) book.groups[g].members.push_back(memberOf(state, 0, i));
  }
  book.absent = {kDay, {memberOf(state, 0, out)}};
  return book;
}

TEST(GroupStoreCrash, KilledDuringGroupAwardsAndChangesKeepsGroupsScoresAndEntriesTogether) {
  testing::TempFolder folder;
  const std::string path = folder.file("quilvane.sqlite");
  std::mt19937 random(std::random_device{}());
  RosterState start = testing::sampleRoster(1, kCrashMembers);
  for (Member& member : *start.classes->at(0).members) member.score = 0;
  std::int64_t acknowledged = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto work = [&path, &start](int report) {
      std::optional<RosterState> state;
      testing::writeUntilKilled(
          path, report, [&](BoardStore& store, std::int64_t revision, const Snapshot& loaded) {
            if (!state) state = loaded.state ? *loaded.state : start;
            const std::int64_t r = revision + 1;
            // A group award: every grouped member of one group gains r % 5 + 1.
            const GroupBook book = crashBook(*state, r);
            std::vector<RecordEntry> entries;
            for (const std::string& id : book.groups[r % book.groups.size()].members) {
              for (Member& member : *state->classes->at(0).members)
                if (member.id == id) member.score += r % 5 + 1;
              entries.push_back(
                  testing::awardEntry("r" + std::to_string(r) + "-" + id, id, r % 5 + 1));
            }
            state->classes->at(0).name = "班" + std::to_string(r % 7);
            return saveBoard(store, *state, revision, entries, book);
          });
    };
    const std::optional<std::int64_t> reported =
        testing::killWhileWriting(work, random, acknowledged);
    ASSERT_TRUE(reported);
    Result<BoardStorePtr> store = openStore(path);
    ASSERT_TRUE(store.ok()) << store.error();
    Result<Snapshot> loaded = loadSnapshot(*store.value());
    ASSERT_TRUE(loaded.ok());
    const std::int64_t revision = loaded.value().revision;
    ASSERT_TRUE(revision == *reported || revision == *reported + 1) << revision;
    acknowledged = revision;
    if (revision == 0) continue;
    const RosterState& state = *loaded.value().state;
    Result<GroupList> groups = loadGroups(*store.value(), kDay);
    ASSERT_TRUE(groups.ok()) << groups.error();
    EXPECT_EQ(groups.value().skipped, 0);
    ASSERT_EQ(groups.value().book, crashBook(state, revision));
    EXPECT_EQ(state.classes->at(0).name, "班" + std::to_string(revision % 7));
    std::map<std::string, std::int64_t> sums;
    Result<RecordList> record = loadRecord(*store.value(), "class-0");
    ASSERT_TRUE(record.ok()) << record.error();
    for (const RecordEntry& entry : record.value().entries) sums[entry.memberId] += entry.amount;
    for (const Member& member : *state.classes->at(0).members)
      ASSERT_EQ(member.score, sums[member.id]) << member.id;
  }
  EXPECT_GT(acknowledged, 0) << "no write was ever stored";
}
#endif

}  // namespace
}  // namespace quilvane
