// The picker's two Desktop methods over a real store, called the way the page
// calls them: by full name, every argument as JSON text.
#include <gtest/gtest.h>

#include "bridge.h"
#include "desktop_fixture.h"
#include "desktop_service.h"
#include "picker_round.h"
#include "picker_store.h"

namespace quilvane {
namespace {

using shell::Reply;

class PickerService : public testing::DesktopFixture {
 protected:
  Result<Reply> call(std::string_view name, const std::vector<std::string>& args) {
    return bridge.dispatch(std::string("main.Desktop.") + std::string(name), args);
  }

  shell::Bridge bridge = shell::Bridge::create(desktopMethods(desktop)).value();
};

TEST_F(PickerService, ARoundSavedForAClassIsLoadedBackAndTheRosterIsUntouched) {
  auto none = call("LoadPickerRound", {R"("c1")"});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value().kind, Reply::Kind::Json);
  EXPECT_EQ(none.value().body, "null");

  auto saved = call("SavePickerRound", {R"("c1")", R"({"remaining":["m2","m3"],"picked":["m1"]})"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().body, "{}");

  auto loaded = call("LoadPickerRound", {R"("c1")"});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().body, R"({"picked":["m1"],"remaining":["m2","m3"]})");
  EXPECT_EQ(call("LoadPickerRound", {R"("c2")"}).value().body, "null");

  auto snapshot = call("Load", {});
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ(snapshot.value().body, R"({"revision":0,"state":null})");
}

TEST_F(PickerService, RefusalsReachThePageInTheHostsWordsAndWriteNothing) {
  ASSERT_TRUE(call("SavePickerRound", {R"("c1")", R"({"remaining":["a"],"picked":[]})"}).ok());
  struct Case {
    const char* what;
    std::string method;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"an id twice",
       "SavePickerRound",
       {R"("c1")", R"({"remaining":["a"],"picked":["a"]})"},
       kRoundInvalid},
      {"not a round", "SavePickerRound", {R"("c1")", "[1,2]"}, kRoundInvalid},
      {"a blank class id",
       "SavePickerRound",
       {R"("  ")", R"({"remaining":[],"picked":[]})"},
       kClassIdInvalid},
      {"a class id that is no text",
       "SavePickerRound",
       {"7", R"({"remaining":[],"picked":[]})"},
       R"(argument 1 of "main.Desktop.SavePickerRound" does not decode: )"},
      {"a class id that is no text",
       "LoadPickerRound",
       {"[]"},
       R"(argument 1 of "main.Desktop.LoadPickerRound" does not decode: )"},
      {"too few arguments", "SavePickerRound", {R"("c1")"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.method);
    auto reply = call(c.method, c.args);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().rfind(c.message, 0), 0u) << reply.error();
  }
  EXPECT_EQ(call("LoadPickerRound", {R"("c1")"}).value().body,
            R"({"picked":[],"remaining":["a"]})");
}

}  // namespace
}  // namespace quilvane
