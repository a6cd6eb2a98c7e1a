// A save that meets a disk fault returns SQLite's error and leaves the row as it
// was. The faults come from a file layer put in front of SQLite's own, which
// fails writes (a full disk) or syncs (a failing device) while armed, or, at
// open, gives a read-only database file or a folder where no journal can be
// created (what a read-only data folder does, whoever runs the program).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <optional>

#include "record_store.h"
#include "record_support.h"
#include "roster_codec.h"
#include "roster_store.h"
#include "storage_support.h"

namespace quilvane {
namespace {

enum class Fault { None, DiskFull, SyncFails, ReadOnlyFile, ReadOnlyFolder };
std::atomic<Fault> armed{Fault::None};

struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;  // SQLite's own file, stored right behind this struct
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->real; }

int fileClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (armed == Fault::DiskFull) return SQLITE_FULL;
  return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return real(f)->pMethods->xTruncate(real(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
  if (armed == Fault::SyncFails) return SQLITE_IOERR_FSYNC;
  return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int fileLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fileReserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory (the store never uses WAL) and no memory mapping.
const sqlite3_io_methods kFaultyMethods = {
    .iVersion = 1,
    .xClose = fileClose,
    .xRead = fileRead,
    .xWrite = fileWrite,
    .xTruncate = fileTruncate,
    .xSync = fileSync,
    .xFileSize = fileSize,
    .xLock = fileLock,
    .xUnlock = fileUnlock,
    .xCheckReservedLock = fileReserved,
    .xFileControl = fileControl,
    .xSectorSize = fileSectorSize,
    .xDeviceCharacteristics = fileCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

sqlite3_vfs* underlying = nullptr;
sqlite3_vfs faulty;

int faultyOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<FaultyFile*>(file);
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  wrapper->base.pMethods = nullptr;
  if (armed == Fault::ReadOnlyFolder && (flags & SQLITE_OPEN_MAIN_JOURNAL)) return SQLITE_CANTOPEN;
  if (armed == Fault::ReadOnlyFile && (flags & SQLITE_OPEN_MAIN_DB)) {
    // As SQLite's own layer does when the file may only be read.
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  const int rc = underlying->xOpen(underlying, name, wrapper->real, flags, outFlags);
  wrapper->base.pMethods = wrapper->real->pMethods ? &kFaultyMethods : nullptr;
  return rc;
}

// Makes the faulty layer SQLite's default for the test's lifetime.
class FaultyDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    underlying = sqlite3_vfs_find(nullptr);
    faulty = *underlying;
    faulty.zName = "quilvane-faulty";
    faulty.szOsFile = static_cast<int>(sizeof(FaultyFile)) + underlying->szOsFile;
    faulty.xOpen = faultyOpen;
    ASSERT_EQ(sqlite3_vfs_register(&faulty, 1), SQLITE_OK);
  }
  void TearDown() override {
    armed = Fault::None;
    sqlite3_vfs_unregister(&faulty);
    sqlite3_vfs_register(underlying, 1);
  }

  testing::TempFolder folder;
  std::string path = folder.file("quilvane.sqlite");
};

TEST_F(FaultyDisk, FailedSaveLeavesTheRowAndTheStoreUsable) {
  struct Case {
    const char* name;
    Fault fault;
    std::string error;
  };
  const Case cases[] = {
      {"disk full", Fault::DiskFull, "database or disk is full"},
      {"sync fails", Fault::SyncFails, "disk I/O error"},
  };
  Result<BoardStorePtr> store = openStore(path);
  ASSERT_TRUE(store.ok()) << store.error();
  const RosterState kept = testing::sampleRoster(2, 30);
  ASSERT_EQ(saveSnapshot(*store.value(), kept, 0).value(), 1);
  std::int64_t revision = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<testing::RawDatabase::Row> before = testing::RawDatabase(path).rows();
    armed = c.fault;
    Result<std::int64_t> saved =
        saveSnapshot(*store.value(), testing::sampleRoster(3, 40, 7), revision);
    armed = Fault::None;
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(testing::RawDatabase(path).rows(), before);
    Result<Snapshot> loaded = loadSnapshot(*store.value());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value().revision, revision);
    // The same revision saves once the disk is well again.
    const RosterState next = testing::sampleRoster(1, 5, revision);
    ASSERT_EQ(saveSnapshot(*store.value(), next, revision).value(), revision + 1);
    ++revision;
    EXPECT_EQ(testing::RawDatabase(path).rows().at(0).payload, encodeCompact(next));
  }
}

TEST_F(FaultyDisk, FailedAwardLeavesNeitherScoresNorEntries) {
  const Fault faults[] = {Fault::DiskFull, Fault::SyncFails};
  Result<BoardStorePtr> store = openStore(path);
  ASSERT_TRUE(store.ok()) << store.error();
  ASSERT_EQ(saveAward(*store.value(), testing::sampleRoster(1, 40), 0,
                      {testing::awardEntry("kept", "m1", 1)})
                .value(),
            1);
  std::int64_t revision = 1;
  for (const Fault fault : faults) {
    SCOPED_TRACE(fault == Fault::DiskFull ? "disk full" : "sync fails");
    const std::vector<testing::RawDatabase::Row> before = testing::RawDatabase(path).rows();
    std::vector<RecordEntry> entries;
    entries.reserve(40);
    for (int k = 0; k < 40; ++k)
      entries.push_back(
          testing::awardEntry("r" + std::to_string(revision) + "-" + std::to_string(k), "m1", 1));
    armed = fault;
    Result<std::int64_t> saved =
        saveAward(*store.value(), testing::sampleRoster(1, 40, 9), revision, entries);
    armed = Fault::None;
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(testing::RawDatabase(path).rows(), before);
    Result<RecordList> record = loadRecord(*store.value(), "class-0");
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value().entries.size(), static_cast<std::size_t>(1 + 40 * (revision - 1)));
    // The same award saves once the disk is well again.
    ASSERT_EQ(saveAward(*store.value(), testing::sampleRoster(1, 40, 9), revision, entries).value(),
              revision + 1);
    ++revision;
  }
}

// The page keeps the entries of every write that was not stored and sends them
// again, with the roster, in its next write; so after any run of refused and
// stored writes every entry is stored once and each score is the sum of its
// member's entries. One write is stored without the page hearing of it (its
// answer lost with a closing window, say): the page, started anew, sends its
// entries again with the revision it then reads.
TEST_F(FaultyDisk, EntriesSentAgainKeepEveryScoreTheSumOfItsEntries) {
  enum class Outcome { Stored, DiskFull, SyncFails, Locked, StoredUnheard };
  struct Step {
    const char* name;
    Outcome outcome;
  };
  const Step steps[] = {
      {"stored", Outcome::Stored},
      {"disk full", Outcome::DiskFull},
      {"locked by another program", Outcome::Locked},
      {"stored with the two refused before it", Outcome::Stored},
      {"sync fails", Outcome::SyncFails},
      {"stored, the answer never heard", Outcome::StoredUnheard},
      {"stored with one already stored", Outcome::Stored},
      {"disk full once more", Outcome::DiskFull},
      {"stored", Outcome::Stored},
  };
  Result<BoardStorePtr> opened = openStore(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  BoardStore& store = *opened.value();
  RosterState board = testing::sampleRoster(1, 3);
  std::vector<Member>& members = *board.classes->front().members;
  for (Member& member : members) member.score = 0;
  ASSERT_EQ(saveSnapshot(store, board, 0).value(), 1);

  std::int64_t revision = 1;
  std::vector<RecordEntry> pending;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.name);
    Member& member = members[i % members.size()];
    const auto amount = static_cast<std::int64_t>(i + 1);
    member.score += amount;
    pending.push_back(testing::awardEntry("e" + std::to_string(i), member.id, amount));

    std::optional<testing::RawDatabase> other;
    if (step.outcome == Outcome::Locked) {
      other.emplace(path);
      ASSERT_EQ(other->exec("BEGIN EXCLUSIVE"), "");
    }
    if (step.outcome == Outcome::DiskFull) armed = Fault::DiskFull;
    if (step.outcome == Outcome::SyncFails) armed = Fault::SyncFails;
    Result<std::int64_t> saved = saveAward(store, board, revision, pending);
    armed = Fault::None;
    other.reset();

    if (step.outcome == Outcome::Stored) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      revision = saved.value();
      pending.clear();
    } else if (step.outcome == Outcome::StoredUnheard) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      revision = loadSnapshot(store).value().revision;
    } else {
      EXPECT_FALSE(saved.ok());
    }
  }
  EXPECT_TRUE(pending.empty());

  const Snapshot stored = loadSnapshot(store).value();
  const Result<RecordList> record = loadRecord(store, "class-0");
  ASSERT_TRUE(record.ok()) << record.error();
  std::map<std::string, int> times;
  std::map<std::string, std::int64_t> sums;
  for (const RecordEntry& entry : record.value().entries) {
    ++times[entry.id];
    sums[entry.memberId] += entry.amount;
  }
  EXPECT_EQ(times.size(), std::size(steps));
  for (const auto& [id, count] : times) EXPECT_EQ(count, 1) << id;
  for (const Member& member : *stored.state->classes->front().members)
    EXPECT_EQ(member.score, sums[member.id]) << member.name;
}

// Found at start, not at the first award: a store that cannot be written must
// not open, or the board would show a connected store and fail every save.
TEST_F(FaultyDisk, AStoreThatCannotBeWrittenDoesNotOpen) {
  struct Case {
    const char* name;
    Fault fault;
    std::string error;
  };
  const Case cases[] = {
      {"read-only database file", Fault::ReadOnlyFile, "attempt to write a readonly database"},
      {"no journal can be created", Fault::ReadOnlyFolder, "unable to open database file"},
  };
  {
    Result<BoardStorePtr> store = openStore(path);
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_EQ(saveSnapshot(*store.value(), testing::sampleRoster(1, 3), 0).value(), 1);
  }
  const std::vector<testing::RawDatabase::Row> before = testing::RawDatabase(path).rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    armed = c.fault;
    Result<BoardStorePtr> store = openStore(path);
    armed = Fault::None;
    EXPECT_EQ(store.error(), c.error);
    EXPECT_EQ(testing::RawDatabase(path).rows(), before);
  }
  // Without the fault the same file opens, its row untouched.
  Result<BoardStorePtr> store = openStore(path);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(loadSnapshot(*store.value()).value().revision, 1);
}

}  // namespace
}  // namespace quilvane
