// A program killed in the middle of its awards must never leave a score
// without the entries that explain it, nor entries without their score: after
// every kill, each member's stored score is the sum of its entries, and the
// record holds exactly the entries of the awards up to the stored revision.
#ifdef _WIN32
#include <gtest/gtest.h>

// The rounds fork an awarding child and kill it with SIGKILL; Windows has no
// fork, so the Windows build reports the case as skipped rather than passed.
TEST(RecordStoreCrash, KilledWhileAwardingKeepsScoresAndEntriesTogether) {
  GTEST_SKIP() << "needs fork() and SIGKILL (POSIX only)";
}
#else
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>

#include "kill_rounds.h"
#include "record_store.h"
#include "record_support.h"
#include "roster_store.h"
#include "storage_support.h"

namespace quilvane {
namespace {

constexpr int kMembers = 40;

RosterState emptyBoard() {
  RosterState board = testing::sampleRoster(1, kMembers);
  for (Member& member : *board.classes->at(0).members) member.score = 0;
  return board;
}

// How many members award `revision` touches: one, a few, or the whole class.
int awardSize(std::int64_t revision) {
  return revision % 7 == 0 ? kMembers : 1 + static_cast<int>(revision % 4);
}

// Each member's newest change when it is an award: what an undo takes back.
using LastAwards = std::map<std::string, std::int64_t>;

LastAwards lastAwards(const RecordList& record) {
  LastAwards last;
  for (const RecordEntry& entry : record.entries) {
    if (entry.kind == "award") last[entry.memberId] = entry.amount;
    if (entry.kind == "undo") last.erase(entry.memberId);
  }
  return last;
}

// Award `revision` applied to the board, with its entries: mostly awards,
// every third one an undo of each member's last award (an award for a member
// with none to take back), every fifth a pick.
std::vector<RecordEntry> applyAward(RosterState& board, LastAwards& last, std::int64_t revision) {
  std::vector<Member>& members = *board.classes->at(0).members;
  std::vector<RecordEntry> entries;
  for (int k = 0; k < awardSize(revision); ++k) {
    Member& member = members[(revision * 7 + k) % kMembers];
    RecordEntry entry =
        testing::awardEntry("r" + std::to_string(revision) + "-" + std::to_string(k), member.id, 0);
    entry.memberName = member.name;
    if (revision % 5 == 0) {
      entry.kind = "pick";
    } else if (revision % 3 == 0 && last.contains(member.id)) {
      entry.kind = "undo";
      entry.amount = -last[member.id];
      last.erase(member.id);
    } else {
      entry.amount = 1 + revision % 5;
      last[member.id] = entry.amount;
    }
    member.score += entry.amount;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Awards forever, reporting each acknowledged revision on `report`. Never returns.
[[noreturn]] void awardUntilKilled(const std::string& path, int report) {
  std::optional<RosterState> board;
  LastAwards last;
  const auto next = [&board, &last](BoardStore& store, std::int64_t revision,
                                    const Snapshot& loaded) -> Result<std::int64_t> {
    if (!board) {
      board = loaded.state ? *loaded.state : emptyBoard();
      Result<RecordList> record = loadRecord(store, "class-0");
      if (!record) return fail(record.error());
      last = lastAwards(record.value());
    }
    const std::vector<RecordEntry> entries = applyAward(*board, last, revision + 1);
    return saveAward(store, *board, revision, entries);
  };
  testing::writeUntilKilled(path, report, next);
}

TEST(RecordStoreCrash, KilledWhileAwardingKeepsScoresAndEntriesTogether) {
  testing::TempFolder folder;
  const std::string path = folder.file("quilvane.sqlite");
  std::mt19937 random(std::random_device{}());
  constexpr int kRounds = 60;
  std::int64_t acknowledged = 0;
  int aheadOfAcknowledged = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::optional<std::int64_t> reported = testing::killWhileWriting(
        [&path](int report) { awardUntilKilled(path, report); }, random, acknowledged);
    ASSERT_TRUE(reported);
    acknowledged = *reported;

    Result<BoardStorePtr> store = openStore(path);
    ASSERT_TRUE(store.ok()) << store.error();
    Result<Snapshot> loaded = loadSnapshot(*store.value());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const std::int64_t revision = loaded.value().revision;
    ASSERT_TRUE(revision == acknowledged || revision == acknowledged + 1)
        << "revision " << revision << ", acknowledged " << acknowledged;
    Result<RecordList> record = loadRecord(*store.value(), "class-0");
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value().skipped, 0);

    std::map<std::string, std::int64_t> sums;
    std::map<std::int64_t, int> entriesOfAward;
    for (const RecordEntry& entry : record.value().entries) {
      sums[entry.memberId] += entry.amount;
      ++entriesOfAward[std::stoll(entry.id.substr(1))];
    }
    // Every award up to the stored revision left all of its entries, and none after it any.
    std::map<std::int64_t, int> expected;
    for (std::int64_t r = 1; r <= revision; ++r) expected[r] = awardSize(r);
    ASSERT_EQ(entriesOfAward, expected);
    if (revision > 0) {
      ASSERT_TRUE(loaded.value().state.has_value());
      for (const Member& member : *loaded.value().state->classes->at(0).members)
        ASSERT_EQ(member.score, sums[member.id]) << member.id;
    }
    if (revision == acknowledged + 1) ++aheadOfAcknowledged;
    acknowledged = revision;
  }
  EXPECT_GT(acknowledged, 0) << "no award was ever saved";
  std::printf("%d rounds, %lld awards, %d landed after the commit\n", kRounds,
              static_cast<long long>(acknowledged), aheadOfAcknowledged);
}

}  // namespace
}  // namespace quilvane
#endif
