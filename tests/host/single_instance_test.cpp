#include "single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "fake_shell.h"
#include "holder_wait.h"

namespace quilvane {
namespace {

using testing::TempDir;

// The first start's claim on `dir`, whose window answers later starts with
// `shown`, counting them in `asked`; empty when the folder was not claimed.
std::unique_ptr<FolderClaim> holder(const TempDir& dir, bool shown, std::atomic<int>& asked) {
  Result<InstanceClaim> first = claimDataFolder(dir.path());
  EXPECT_TRUE(first.ok()) << first.error();
  if (!first.ok() || !first.value().claim) return nullptr;
  first.value().claim->onActivate([&asked, shown] {
    ++asked;
    return shown;
  });
  return std::move(first.value().claim);
}

TEST(SingleInstance, ALaterStartOnTheFolderReachesTheHolderAndGetsNoClaim) {
  TempDir dir;
  std::atomic<int> asked = 0;
  std::unique_ptr<FolderClaim> first = holder(dir, true, asked);
  ASSERT_TRUE(first);

  Result<InstanceClaim> second = claimDataFolder(dir.path());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second.value().claim);
  EXPECT_TRUE(second.value().activated);
  EXPECT_EQ(asked, 1);

  // The same folder under another spelling is the same folder.
  Result<InstanceClaim> spelled = claimDataFolder(dir.path() + "/./");
  ASSERT_TRUE(spelled.ok()) << spelled.error();
  EXPECT_FALSE(spelled.value().claim);
  EXPECT_EQ(asked, 2);

  // Another folder is claimed on its own.
  TempDir other;
  Result<InstanceClaim> elsewhere = claimDataFolder(other.path());
  ASSERT_TRUE(elsewhere.ok()) << elsewhere.error();
  EXPECT_TRUE(elsewhere.value().claim);
  EXPECT_EQ(asked, 2);

  // Once the holder is gone the folder is free again.
  first.reset();
  Result<InstanceClaim> after = claimDataFolder(dir.path());
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after.value().claim);
}

// A window that is going cannot be brought up: answered as shown, a start made
// while the holder closes would end and leave the teacher with no window. It
// waits for the holder to end instead and then takes the folder itself.
TEST(SingleInstance, ALaterStartWhileTheWindowGoesWaitsForTheHolderThenClaims) {
  struct Case {
    const char* name;
    bool runEnded;  // the hook is gone, not just answering that the window closes
  };
  const Case cases[] = {{"the window is closing", false}, {"the run has ended", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::atomic<int> asked = 0;
    std::unique_ptr<FolderClaim> first = holder(dir, false, asked);
    ASSERT_TRUE(first);
    if (c.runEnded) first->onActivate({});

    auto second = std::async(std::launch::async, [&] { return claimDataFolder(dir.path()); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the later start ended while the holder still held the folder";
    if (!c.runEnded) {
      EXPECT_GE(asked, 1);
    }

    first.reset();
    Result<InstanceClaim> later = second.get();
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_TRUE(later.value().claim) << "the later start must open the window itself";
    EXPECT_FALSE(later.value().activated);
  }
}

// A holder that answers only after the later start stopped listening (it was
// ending, or its window was busy) still holds the folder: the later start asks
// again instead of taking one silence for a holder that hangs.
TEST(SingleInstance, ALaterStartAsksAgainAfterOneSilence) {
  TempDir dir;
  Result<InstanceClaim> first = claimDataFolder(dir.path());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().claim);
  std::unique_ptr<FolderClaim> claim = std::move(first.value().claim);
  std::atomic<int> asked = 0;
  claim->onActivate([&asked] {
    // Longer than a later start waits for an answer (3 s).
    if (++asked == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    return false;  // the window is going
  });

  auto second = std::async(std::launch::async, [&] { return claimDataFolder(dir.path()); });
  while (asked < 2 &&
         second.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout) {
  }
  EXPECT_GE(asked, 2) << "one silence ended the later start";
  claim.reset();
  Result<InstanceClaim> later = second.get();
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_TRUE(later.value().claim) << "the later start must open the window itself";
}

// What a later start does with each answer, the same on every platform.
TEST(HolderWait, EachAnswerInTurn) {
  using Answer = HolderAnswer;
  using Next = HolderWait::Next;
  struct Step {
    Answer answer;
    int atMs;
    Next next;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a window that is up ends the start", {{Answer::Shown, 0, Next::GiveUp}}},
      {"one silence asks again at once, a second ends it",
       {{Answer::Silent, 3000, Next::AskAgainNow}, {Answer::Silent, 6000, Next::GiveUp}}},
      {"a holder not yet listening is given 3 s",
       {{Answer::Unreachable, 0, Next::AskAgainSoon},
        {Answer::Unreachable, 2999, Next::AskAgainSoon},
        {Answer::Unreachable, 3000, Next::GiveUp}}},
      {"a closing holder gives its lock 3 s more after each answer",
       {{Answer::Going, 2000, Next::AskAgainSoon},
        {Answer::Unreachable, 4999, Next::AskAgainSoon},
        {Answer::Unreachable, 5000, Next::GiveUp}}},
      {"a holder that closes for a minute ends the start",
       {{Answer::Going, 59999, Next::AskAgainSoon}, {Answer::Going, 60000, Next::GiveUp}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HolderWait::Clock::time_point start{};
    HolderWait wait(start);
    for (const Step& step : c.steps)
      EXPECT_EQ(wait.after(step.answer, start + std::chrono::milliseconds(step.atMs)), step.next)
          << "at " << step.atMs << " ms";
  }
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockFails) {
  TempDir dir;
  const Result<InstanceClaim> missing = claimDataFolder(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("quilvane.lock"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace quilvane
