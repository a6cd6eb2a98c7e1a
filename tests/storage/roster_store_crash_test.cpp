// A program killed in the middle of its saves must leave a row that is whole:
// the revision is the last one acknowledged or one more, and the payload is the
// document saved with that revision.
#ifdef _WIN32
#include <gtest/gtest.h>

// The rounds fork a saving child and kill it with SIGKILL; Windows has no
// fork, so the Windows build reports the case as skipped rather than passed.
TEST(RosterStoreCrash, KilledWhileSavingLeavesAWholeRow) {
  GTEST_SKIP() << "needs fork() and SIGKILL (POSIX only)";
}
#else
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "kill_rounds.h"
#include "roster_codec.h"
#include "roster_store.h"
#include "roster_validation.h"
#include "storage_support.h"

namespace quilvane {
namespace {

// The document written as revision `revision`: its size and scores depend on
// the revision, so a payload from another save, or a torn one, is recognised.
RosterState documentFor(std::int64_t revision) {
  return testing::sampleRoster(1 + static_cast<int>(revision % 3),
                               5 + static_cast<int>(revision % 70), revision);
}

// Saves forever, reporting each acknowledged revision on `report`. Never returns.
[[noreturn]] void saveUntilKilled(const std::string& path, int report) {
  testing::writeUntilKilled(path, report,
                            [](BoardStore& store, std::int64_t revision, const Snapshot&) {
                              return saveSnapshot(store, documentFor(revision + 1), revision);
                            });
}

TEST(RosterStoreCrash, KilledWhileSavingLeavesAWholeRow) {
  testing::TempFolder folder;
  const std::string path = folder.file("quilvane.sqlite");
  std::mt19937 random(std::random_device{}());
  constexpr int kRounds = 60;
  std::int64_t acknowledged = 0;
  int hotJournals = 0, aheadOfAcknowledged = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::optional<std::int64_t> reported = testing::killWhileWriting(
        [&path](int report) { saveUntilKilled(path, report); }, random, acknowledged);
    ASSERT_TRUE(reported);
    acknowledged = *reported;
    if (std::filesystem::exists(path + "-journal")) ++hotJournals;

    // Reopening rolls back whatever the killed save left half done.
    Result<BoardStorePtr> store = openStore(path);
    ASSERT_TRUE(store.ok()) << store.error();
    Result<Snapshot> loaded = loadSnapshot(*store.value());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const std::int64_t revision = loaded.value().revision;
    ASSERT_TRUE(revision == acknowledged || revision == acknowledged + 1)
        << "revision " << revision << ", acknowledged " << acknowledged;
    if (revision == 0) {
      ASSERT_FALSE(loaded.value().state.has_value());
    } else {
      ASSERT_TRUE(loaded.value().state.has_value());
      EXPECT_EQ(*loaded.value().state, documentFor(revision));
      EXPECT_TRUE(validateRoster(*loaded.value().state).ok());
    }
    if (revision == acknowledged + 1) ++aheadOfAcknowledged;
    acknowledged = revision;  // the next child goes on from what is stored
    EXPECT_EQ(testing::RawDatabase(path).rows().size(), 1u);
  }
  EXPECT_GT(acknowledged, 0) << "no save ever completed";
  std::printf("%d rounds, %lld saves, %d kills left a hot journal, %d landed after the commit\n",
              kRounds, static_cast<long long>(acknowledged), hotJournals, aheadOfAcknowledged);
}

}  // namespace
}  // namespace quilvane
#endif  // _WIN32
