#include "gtk/audio_sink_ranks.h"

#include <gtest/gtest.h>

namespace quilvane::shell::gtk {
namespace {

TEST(AudioSinkRanks, RanksTheJackSinkOutAndKeepsTheUsersOwn) {
  struct Case {
    const char* name;
    const char* current;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing set", "", "jackaudiosink:NONE"},
      {"the user's ranks come first", "pulsesink:MAX", "pulsesink:MAX,jackaudiosink:NONE"},
      {"a trailing comma gets no second one", "osssink:NONE,", "osssink:NONE,jackaudiosink:NONE"},
      {"the user's own rank for it wins", "jackaudiosink:PRIMARY", "jackaudiosink:PRIMARY"},
      {"wherever it stands", "pulsesink:NONE,jackaudiosink:MAX",
       "pulsesink:NONE,jackaudiosink:MAX"},
      {"a name that only starts the same is another sink", "jackaudiosink2:MAX",
       "jackaudiosink2:MAX,jackaudiosink:NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withJackSinkRankedOut(c.current), c.expected);
  }
}

}  // namespace
}  // namespace quilvane::shell::gtk
