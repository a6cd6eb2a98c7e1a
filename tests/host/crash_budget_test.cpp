#include "crash_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane::shell {
namespace {

using namespace std::chrono_literals;

TEST(CrashBudget, MoreThanThreeCrashesWithinTenMinutesEndTheRun) {
  struct Case {
    const char* name;
    std::vector<CrashBudget::Clock::duration> at;  // since the start
    std::vector<bool> goesOn;
  };
  const Case cases[] = {
      {"three at once go on, the fourth ends", {0s, 1s, 2s, 3s}, {true, true, true, false}},
      {"the fourth just inside the window ends",
       {0s, 1min, 2min, 9min + 59s},
       {true, true, true, false}},
      {"the oldest falls out exactly at ten minutes",
       {0s, 1min, 2min, 10min},
       {true, true, true, true}},
      {"one every four minutes never adds up",
       {0min, 4min, 8min, 12min, 16min, 20min, 24min},
       {true, true, true, true, true, true, true}},
      {"a burst after a quiet hour counts afresh",
       {0s, 1s, 2s, 60min, 60min + 1s, 60min + 2s, 60min + 3s},
       {true, true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashBudget budget(3, 10min);
    const CrashBudget::Clock::time_point start{};
    std::vector<bool> goesOn;
    for (const auto& at : c.at) goesOn.push_back(budget.crashed(start + at));
    EXPECT_EQ(goesOn, c.goesOn);
  }
}

}  // namespace
}  // namespace quilvane::shell
