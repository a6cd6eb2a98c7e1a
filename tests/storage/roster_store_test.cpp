#include "roster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "roster_codec.h"
#include "storage_support.h"

namespace quilvane {
namespace {

using testing::RawDatabase;
using testing::sampleRoster;
using testing::TempFolder;
using Row = RawDatabase::Row;

class RosterStoreTest : public ::testing::Test {
 protected:
  BoardStorePtr open() {
    Result<BoardStorePtr> store = openStore(path);
    EXPECT_TRUE(store.ok()) << store.error();
    return store ? std::move(store).value() : nullptr;
  }
  std::vector<Row> rows() { return RawDatabase(path).rows(); }

  TempFolder folder;
  std::string path = folder.file("quilvane.sqlite");
};

TEST_F(RosterStoreTest, NewFileHoldsTheEmptyRowAndReopeningKeepsIt) {
  {
    BoardStorePtr store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(rows(), (std::vector<Row>{{1, 0, "null"}}));
    Result<Snapshot> snapshot = loadSnapshot(*store);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot.value(), (Snapshot{0, std::nullopt}));
    ASSERT_TRUE(saveSnapshot(*store, sampleRoster(1, 2), 0).ok());
  }
  const std::vector<Row> saved = rows();
  BoardStorePtr again = open();
  ASSERT_TRUE(again);
  EXPECT_EQ(rows(), saved);
  EXPECT_EQ(saved.at(0).revision, 1);
  // The journal is deleted after each transaction.
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST_F(RosterStoreTest, SavesRaiseTheRevisionOnlyFromTheOneNamed) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  const RosterState first = sampleRoster(3, 4);
  Result<std::int64_t> saved = saveSnapshot(*store, first, 0);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), 1);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 1, encodeCompact(first)}}));

  // A stale revision is refused and changes nothing.
  Result<std::int64_t> stale = saveSnapshot(*store, sampleRoster(1, 1), 0);
  EXPECT_EQ(stale.error(), kConflictMessage);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 1, encodeCompact(first)}}));
  EXPECT_EQ(saveSnapshot(*store, sampleRoster(1, 1), 7).error(), kConflictMessage);

  EXPECT_EQ(saveSnapshot(*store, sampleRoster(2, 2), 1).value(), 2);
  const RosterState third = sampleRoster(2, 3, 50);
  EXPECT_EQ(saveSnapshot(*store, third, 2).value(), 3);
  Result<Snapshot> loaded = loadSnapshot(*store);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), (Snapshot{3, third}));
}

TEST_F(RosterStoreTest, InvalidDocumentWritesNothing) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  RosterState state = sampleRoster(1, 2);
  state.activeClassId = "elsewhere";
  EXPECT_EQ(saveSnapshot(*store, state, 0).error(), "当前班级不存在");
  state = sampleRoster(1, 2);
  (*state.classes)[0].members->at(1).score = -1;
  EXPECT_EQ(saveSnapshot(*store, state, 0).error(), "名单包含无效或重复的成员：学生2");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 0, "null"}}));
  // The same revision works once the document is put right.
  EXPECT_EQ(saveSnapshot(*store, sampleRoster(1, 2), 0).value(), 1);
}

TEST_F(RosterStoreTest, TableHoldsOneRowOnly) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(path);
  EXPECT_NE(raw.exec("INSERT INTO roster VALUES (2, 0, 'null')").find("CHECK constraint failed"),
            std::string::npos);
  EXPECT_NE(raw.exec("INSERT INTO roster VALUES (1, 5, 'null')").find("UNIQUE constraint failed"),
            std::string::npos);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 0, "null"}}));
}

TEST_F(RosterStoreTest, BackslashPathOpensTheSameFile) {
  std::string windowsStyle = path;
  std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
  Result<BoardStorePtr> store = openStore(windowsStyle);
  ASSERT_TRUE(store.ok()) << store.error();
  ASSERT_TRUE(saveSnapshot(*store.value(), sampleRoster(1, 1), 0).ok());
  EXPECT_EQ(rows().at(0).revision, 1);
#ifndef _WIN32  // on Windows both spellings name the one file
  EXPECT_FALSE(std::filesystem::exists(windowsStyle));
#endif
}

TEST_F(RosterStoreTest, OpenFailuresReturnTheDatabaseError) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> prepare;
    std::string errorPart;
  };
  const Case cases[] = {
      {"folder missing", "absent/quilvane.sqlite", [](const std::string&) {},
       "unable to open database file"},
      {"not a database", "quilvane.sqlite",
       [](const std::string& p) { std::ofstream(p) << std::string(4096, 'x'); },
       "file is not a database"},
      {"foreign roster table", "quilvane.sqlite",
       [](const std::string& p) {
         RawDatabase(p).exec("CREATE TABLE roster (id INTEGER PRIMARY KEY, note TEXT)");
       },
       "table roster has 2 columns but 3 values were supplied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder own;
    const std::string file = own.file(c.file);
    c.prepare(file);
    Result<BoardStorePtr> store = openStore(file);
    ASSERT_FALSE(store.ok());
    EXPECT_NE(store.error().find(c.errorPart), std::string::npos) << store.error();
  }
}

TEST_F(RosterStoreTest, DamagedRowGivesAnErrorNotADocument) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  RawDatabase raw(path);
  struct Case {
    const char* name;
    const char* sql;
    std::string errorPart;
  };
  const Case cases[] = {
      {"cut payload", R"(UPDATE roster SET payload = '{"members":[' WHERE id = 1)", "parse error"},
      {"payload of the wrong shape", R"(UPDATE roster SET payload = '{"muted":1}' WHERE id = 1)",
       "\"muted\""},
      {"row gone", "DELETE FROM roster", "roster row 1 is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(raw.exec(c.sql), "");
    Result<Snapshot> loaded = loadSnapshot(*store);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find(c.errorPart), std::string::npos) << loaded.error();
  }
  // Without the row no save can match a revision.
  EXPECT_EQ(saveSnapshot(*store, sampleRoster(1, 1), 0).error(), kConflictMessage);
}

// Load and save must agree on the revision: whatever revision a load hands the
// page, a save naming it must go through. SQLite's INTEGER affinity turns text
// that reads as an integer ('5', ' 5', '5.0') into the integer 5; anything else
// stays text, real or blob, which a comparison with an integer never matches,
// so such a row must fail the load rather than give a revision no save can use.
TEST_F(RosterStoreTest, ARevisionThatIsNoIntegerFailsTheLoadInsteadOfEverySave) {
  struct Case {
    const char* name;
    const char* value;
    bool loads;  // as revision 5
  };
  const Case cases[] = {
      {"integer text", "'5'", true},
      {"integer text with spaces", "' 5 '", true},
      {"real text of an integer", "'5.0'", true},
      {"text after the digits", "'5x'", false},
      {"hexadecimal text", "'0x5'", false},
      {"a real", "5.5", false},
      {"a real beyond 64 bits", "1e20", false},
      {"a blob", "X'05'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder own;
    const std::string file = own.file("quilvane.sqlite");
    Result<BoardStorePtr> opened = openStore(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    BoardStore& store = *opened.value();
    ASSERT_EQ(saveSnapshot(store, sampleRoster(1, 1), 0).value(), 1);
    RawDatabase raw(file);
    ASSERT_EQ(raw.exec(std::string("UPDATE roster SET revision = ") + c.value), "");

    Result<Snapshot> loaded = loadSnapshot(store);
    if (c.loads) {
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      EXPECT_EQ(loaded.value().revision, 5);
      EXPECT_EQ(saveSnapshot(store, sampleRoster(1, 2), loaded.value().revision).value(), 6);
    } else {
      ASSERT_FALSE(loaded.ok()) << "revision " << loaded.value().revision;
      EXPECT_EQ(loaded.error(), "the stored revision is not an integer");
    }
  }
}

TEST_F(RosterStoreTest, LockedDatabaseBeyondTheBusyWaitWritesNothing) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  ASSERT_TRUE(saveSnapshot(*store, sampleRoster(1, 1), 0).ok());
  const std::vector<Row> before = rows();
  RawDatabase other(path);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
  const auto start = std::chrono::steady_clock::now();
  Result<std::int64_t> saved = saveSnapshot(*store, sampleRoster(2, 2), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(saved.error(), "database is locked");
  // The store waits out its busy timeout before giving up.
  EXPECT_GE(waited, std::chrono::milliseconds(3900));
  ASSERT_EQ(other.exec("COMMIT"), "");
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(saveSnapshot(*store, sampleRoster(2, 2), 1).value(), 2);
}

TEST_F(RosterStoreTest, SecondProgramOnTheSameFileGetsTheConflict) {
  BoardStorePtr first = open();
  BoardStorePtr second = open();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(loadSnapshot(*second).value().revision, 0);
  const RosterState mine = sampleRoster(1, 3);
  ASSERT_EQ(saveSnapshot(*first, mine, 0).value(), 1);
  EXPECT_EQ(saveSnapshot(*second, sampleRoster(2, 1), 0).error(), kConflictMessage);
  EXPECT_EQ(loadSnapshot(*second).value(), (Snapshot{1, mine}));
  // After reloading, the second may save; then the first is the stale one.
  EXPECT_EQ(saveSnapshot(*second, sampleRoster(2, 1), 1).value(), 2);
  EXPECT_EQ(saveSnapshot(*first, mine, 1).error(), kConflictMessage);
  EXPECT_EQ(rows().at(0).revision, 2);
}

TEST_F(RosterStoreTest, CallsFromSeveralThreadsAreSerialised) {
  BoardStorePtr store = open();
  ASSERT_TRUE(store);
  constexpr int kThreads = 8, kRounds = 25;
  std::atomic<int> saved{0};
  std::vector<std::string> unexpected[kThreads];
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const RosterState mine = sampleRoster(1, 3, std::int64_t{100} * t);
      for (int round = 0; round < kRounds; ++round) {
        Result<Snapshot> loaded = loadSnapshot(*store);
        if (!loaded) {
          unexpected[t].push_back(loaded.error());
          continue;
        }
        Result<std::int64_t> result = saveSnapshot(*store, mine, loaded.value().revision);
        if (result) {
          ++saved;
          if (result.value() != loaded.value().revision + 1)
            unexpected[t].push_back("wrong revision");
        } else if (result.error() != kConflictMessage) {
          unexpected[t].push_back(result.error());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(unexpected[t], std::vector<std::string>{}) << "thread " << t;
  // Every success was counted by exactly one caller, and conflicts wrote nothing.
  const std::vector<Row> after = rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].revision, saved.load());
  EXPECT_GT(saved.load(), 0);
  Result<std::optional<RosterState>> stored = decodeRoster(after[0].payload);
  ASSERT_TRUE(stored.ok() && stored.value());
  EXPECT_EQ(stored.value()->classes->at(0).members->size(), 3u);
}

}  // namespace
}  // namespace quilvane
