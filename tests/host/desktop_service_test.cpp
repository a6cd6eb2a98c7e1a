#include "desktop_service.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bridge.h"
#include "desktop_fixture.h"
#include "roster_codec.h"

namespace quilvane {
namespace {

using shell::Reply;

constexpr const char* kOneClass =
    R"({"classes":[{"id":"c1","name":"一班","members":[{"id":"m1","name":"李雷","score":3}]}],)"
    R"("activeClassId":"c1","mode":"farm","muted":false})";

// The Desktop service bound to a real store on a temporary file and a fake
// window, called the way the page calls it: by full name with JSON texts.
class DesktopService : public testing::DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    app.window.onFullscreenExit([this] { forwardFullscreenExit(desktop); });
  }

  Result<Reply> call(std::string_view name, const std::vector<std::string>& args = {}) {
    return bridge.dispatch(std::string("main.Desktop.") + std::string(name), args);
  }

  nlohmann::json loaded() {
    auto reply = call("Load");
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? nlohmann::json::parse(reply.value().body) : nlohmann::json();
  }

  shell::Bridge bridge = shell::Bridge::create(desktopMethods(desktop)).value();
};

TEST_F(DesktopService, LoadAndSaveReplyWithCompactJson) {
  auto first = call("Load");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().kind, Reply::Kind::Json);
  EXPECT_EQ(first.value().body, R"({"revision":0,"state":null})");

  auto saved = call("Save", {kOneClass, "0"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().kind, Reply::Kind::Json);
  EXPECT_EQ(saved.value().body, "1");

  // Written back with the document's own key order, "members": null first.
  auto second = call("Load");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().body,
            R"({"revision":1,"state":{"members":null,"classes":[{"id":"c1","name":"一班",)"
            R"("members":[{"id":"m1","name":"李雷","score":3}]}],"activeClassId":"c1",)"
            R"("mode":"farm","muted":false}})");
}

TEST_F(DesktopService, HostErrorsReachThePageUnchangedAndWriteNothing) {
  ASSERT_TRUE(call("Save", {kOneClass, "0"}).ok());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"stale revision", {kOneClass, "0"}, kConflictMessage},
      {"active class missing",
       {R"({"classes":[{"id":"c1","name":"一班","members":[]}],"activeClassId":"c2","mode":"farm"})",
        "1"},
       "当前班级不存在"},
      {"duplicate member",
       {R"({"members":[{"id":"a","name":"王 芳","score":1},{"id":"b","name":"王 芳","score":2}],"mode":"sky"})",
        "1"},
       "名单包含无效或重复的成员：王 芳"},
      {"null document", {"null", "1"}, "名单格式无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("Save", c.args).error(), c.message);
  }
  EXPECT_EQ(loaded().at("revision"), 1);
  EXPECT_EQ(loaded().at("state").at("classes").at(0).at("members").size(), 1u);
}

TEST_F(DesktopService, ADamagedStoredDocumentFailsLoadAndRankingWithTheDecoderText) {
  const std::string payload =
      R"({"classes":[{"id":"c1","name":"一班","members":[{"score":"x"}]}]})";
  // Written behind the store's back, through a connection of its own, as
  // another program or a damaged disk would.
  sqlite3* other = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2((dir / "quilvane.sqlite").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
      SQLITE_OK);
  const std::string update =
      "UPDATE roster SET revision = 4, payload = '" + payload + "' WHERE id = 1";
  const int updated = sqlite3_exec(other, update.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(other);
  ASSERT_EQ(updated, SQLITE_OK);
  const std::string decoderText = decodeRoster(payload).error();
  ASSERT_FALSE(decoderText.empty());

  EXPECT_EQ(call("Load").error(), decoderText);
  EXPECT_EQ(call("ExportRanking", {"\"c1\""}).error(), decoderText);
  EXPECT_TRUE(app.window.dialogs.empty());
}

TEST_F(DesktopService, ArgumentsThatDoNotDecodeAreRefusedInTheBridgesWords) {
  struct Case {
    const char* method;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Save", {kOneClass, "\"0\""}},    // revision as text
      {"Save", {kOneClass, "0.5"}},      // not an integer
      {"Save", {"[1,2]", "0"}},          // not a document
      {"Save", {"{\"classes\":", "0"}},  // not JSON
      {"ExportBackup", {"17"}},
      {"ExportRanking", {"17"}},  // class id must be a text
      {"SetProjection", {"\"yes\""}},
      {"SetProjection", {"1"}},
      {"Load", {"null"}},  // wrong argument count
      {"SetProjection", {}},
      {"Save", {kOneClass}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + ::testing::PrintToString(c.args));
    const auto reply = call(c.method, c.args);
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.error().find(std::string("main.Desktop.") + c.method), std::string::npos)
        << reply.error();
  }
  EXPECT_EQ(loaded().at("revision"), 0);
  EXPECT_TRUE(app.window.requests.empty());
  EXPECT_TRUE(app.window.dialogs.empty());
}

TEST_F(DesktopService, LeavingProjectionEmitsOneEventPerRealExit) {
  struct Step {
    const char* argument;
    std::size_t eventsAfter;
  };
  // true twice: no event; false: exactly one; false again: none.
  const Step steps[] = {{"true", 0},  {"true", 0}, {"false", 1},
                        {"false", 1}, {"true", 1}, {"false", 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.argument);
    const auto reply = call("SetProjection", {step.argument});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().kind, Reply::Kind::Json);
    EXPECT_EQ(reply.value().body, "{}");
    EXPECT_EQ(app.events.size(), step.eventsAfter);
  }
  // The service asks every time; only the window knows its state.
  EXPECT_EQ(app.window.requests, (std::vector<bool>{true, true, false, false, true, false}));
  for (const auto& event : app.events) {
    EXPECT_EQ(event.name, "projection:exited");
    EXPECT_EQ(event.sender, "main");
  }
}

TEST_F(DesktopService, ExportPathsArriveAsPlainText) {
  ASSERT_TRUE(call("Save", {kOneClass, "0"}).ok());
#ifdef _WIN32  // no '"' in Windows file names; the folder's '\' is what JSON would escape
  const std::string name = "备份 '一'";
#else
  const std::string name = "备份 \"一\"";
#endif
  app.window.answer = dir / name;
  auto backup = call("ExportBackup", {kOneClass});
  ASSERT_TRUE(backup.ok()) << backup.error();
  EXPECT_EQ(backup.value().kind, Reply::Kind::Text);
  EXPECT_EQ(backup.value().body, dir / (name + ".json"));

  app.window.answer = dir / "rank.xlsx";
  auto ranking = call("ExportRanking", {"\"c1\""});
  ASSERT_TRUE(ranking.ok()) << ranking.error();
  EXPECT_EQ(ranking.value().kind, Reply::Kind::Text);
  EXPECT_EQ(ranking.value().body, dir / "rank.xlsx");
}

}  // namespace
}  // namespace quilvane
