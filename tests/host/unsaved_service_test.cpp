// The recovery file a closing window leaves when the store would not take its
// saves: KeepUnsaved, LoadUnsaved and DiscardUnsaved through the bridge, on a
// real data folder, with what standard error is told.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "bridge.h"
#include "desktop_fixture.h"
#include "platform.h"
#include "roster_store.h"
#include "unsaved_file.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;
using shell::Reply;

constexpr const char* kBoard =
    R"({"classes":[{"id":"c1","name":"一班","members":[{"id":"m1","name":"李雷","score":8},)"
    R"({"id":"m2","name":"韩梅梅","score":5}]}],"activeClassId":"c1","mode":"farm","muted":false})";

std::string entry(const std::string& id, const std::string& memberId, int amount,
                  const std::string& time, const std::string& kind = "award") {
  return R"({"id":")" + id + R"(","time":")" + time +
         R"(","classId":"c1","className":"一班","memberId":")" + memberId +
         R"(","memberName":"某人","amount":)" + std::to_string(amount) + R"(,"kind":")" + kind +
         R"(","reason":""})";
}

// Two awards (the first to both members) and the undo of the second: the
// page counts the awards, since two made in one second share their time.
const std::string kEntries = std::string("[") + entry("e1", "m1", 5, "2026-12-21T14:05:00+08:00") +
                             "," + entry("e2", "m2", 5, "2026-12-21T14:05:00+08:00") + "," +
                             entry("e3", "m1", 3, "2026-12-21T14:06:00+08:00") + "," +
                             entry("e4", "m1", -3, "2026-12-21T14:06:10+08:00", "undo") + "]";

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class UnsavedService : public testing::DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    desktop.unsaved = &file;
  }

  nlohmann::json call(std::string_view name, const std::vector<std::string>& args = {}) {
    auto reply = bridge.dispatch(std::string("main.Desktop.") + std::string(name), args);
    EXPECT_TRUE(reply.ok()) << name << ": " << reply.error();
    if (!reply.ok()) return nullptr;
    EXPECT_EQ(reply.value().kind, Reply::Kind::Json);
    return nlohmann::json::parse(reply.value().body);
  }

  std::string path = dir / kUnsavedFileName;
  std::vector<std::string> said;
  UnsavedFile file{path, [this](const std::string& line) { said.push_back(line); }};
  shell::Bridge bridge = shell::Bridge::create(desktopMethods(desktop)).value();
};

TEST_F(UnsavedService, KeptChangesComeBackAtTheNextStartUntilDiscarded) {
  EXPECT_EQ(call("LoadUnsaved"), nlohmann::json::parse(R"({"unsaved":null})")) << "no file yet";

  const nlohmann::json kept = call("KeepUnsaved", {kBoard, "4", kEntries, "2"});
  EXPECT_EQ(kept, nlohmann::json({{"file", path}}));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], path + ": 2 次加分未能保存到数据库，已写入此恢复文件；下次启动时可以恢复");
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "private, as the database";
#endif
  EXPECT_FALSE(fs::exists(path + ".tmp")) << "the temporary file became the file";

  const nlohmann::json loaded = call("LoadUnsaved");
  EXPECT_EQ(loaded.at("file"), path);
  const nlohmann::json& unsaved = loaded.at("unsaved");
  EXPECT_EQ(unsaved.at("version"), 1);
  EXPECT_EQ(unsaved.at("revision"), 4);
  EXPECT_EQ(unsaved.at("awards"), 2);
  EXPECT_GT(unsaved.at("savedAt").get<std::int64_t>(), 1'700'000'000'000);
  EXPECT_EQ(unsaved.at("roster").at("classes").at(0).at("members").at(0).at("score"), 8);
  ASSERT_EQ(unsaved.at("entries").size(), 4u);
  EXPECT_EQ(unsaved.at("entries").at(3).at("kind"), "undo");
  EXPECT_EQ(unsaved.at("entries").at(0),
            nlohmann::json::parse(entry("e1", "m1", 5, "2026-12-21T14:05:00+08:00")));
  EXPECT_EQ(call("LoadUnsaved"), loaded) << "loading leaves the file for the teacher to decide";

  // A later close replaces it whole.
  call("KeepUnsaved", {kBoard, "5", "[]", "0"});
  EXPECT_EQ(call("LoadUnsaved").at("unsaved").at("entries").size(), 0u);
  EXPECT_EQ(said.back(),
            path + ": 名单的更改未能保存到数据库，已写入此恢复文件；下次启动时可以恢复");

  EXPECT_EQ(call("DiscardUnsaved"), nlohmann::json::object());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(call("LoadUnsaved"), nlohmann::json::parse(R"({"unsaved":null})"));
  EXPECT_EQ(call("DiscardUnsaved"), nlohmann::json::object()) << "no file is no error";
  EXPECT_EQ(loadSnapshot(*store).value().revision, 0) << "the database is never touched";
}

TEST_F(UnsavedService, AFileThatCannotBeWrittenSaysWhyAndLeavesTheOldOne) {
  call("KeepUnsaved", {kBoard, "4", kEntries, "2"});
  const std::string before = contents(path);
  // The temporary file's place is taken: the write fails before the rename.
  fs::create_directory(path + ".tmp");
  auto reply = bridge.dispatch("main.Desktop.KeepUnsaved", {kBoard, "9", "[]", "0"});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind(path + ".tmp: ", 0), 0u) << reply.error();
  EXPECT_EQ(contents(path), before) << "the last file stands whole";
  EXPECT_EQ(said.back().rfind(path + ": 未保存的内容也无法写入恢复文件：", 0), 0u) << said.back();
}

TEST_F(UnsavedService, ADamagedFileIsSetAsideSaidAndNeverOffered) {
  call("KeepUnsaved", {kBoard, "4", kEntries, "2"});
  const std::string whole = contents(path);
  struct Case {
    const char* name;
    std::string content;
    const char* problem;
  };
  const Case cases[] = {
      {"cut off halfway", whole.substr(0, whole.size() / 2), kUnsavedNotJson},
      {"empty", "", kUnsavedNotJson},
      {"another version", R"({"version":2,"savedAt":1,"revision":0,"roster":{},"entries":[]})",
       kUnsavedUnknownVersion},
      {"no version", R"({"savedAt":1,"revision":0,"roster":{},"entries":[]})",
       kUnsavedUnknownVersion},
      {"not an object", "[1,2]", kUnsavedBadShape},
      {"no roster", R"({"version":1,"savedAt":1,"revision":0,"entries":[]})", kUnsavedBadShape},
      {"entries not a list",
       std::string(R"({"version":1,"savedAt":1,"revision":0,"awards":0,"roster":)") + kBoard +
           R"(,"entries":{}})",
       kUnsavedBadShape},
      {"an entry without an amount",
       std::string(R"({"version":1,"savedAt":1,"revision":0,"awards":0,"roster":)") + kBoard +
           R"(,"entries":[{"id":"e1"}]})",
       kUnsavedBadShape},
      {"a negative revision",
       std::string(R"({"version":1,"savedAt":1,"revision":-1,"awards":0,"roster":)") + kBoard +
           R"(,"entries":[]})",
       kUnsavedBadShape},
      {"no count of awards",
       std::string(R"({"version":1,"savedAt":1,"revision":0,"roster":)") + kBoard +
           R"(,"entries":[]})",
       kUnsavedBadShape},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::writePrivateFile(path, c.content).ok());
    const std::string aside = dir / ("quilvane-recovery.damaged-" + std::to_string(++n) + ".json");
    const nlohmann::json loaded = call("LoadUnsaved");
    EXPECT_TRUE(loaded.at("unsaved").is_null());
    EXPECT_EQ(loaded.at("setAside"), aside) << "each one kept under a name of its own";
    EXPECT_EQ(loaded.at("problem"), c.problem);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(contents(aside), c.content) << "set aside as it was, nothing deleted";
    EXPECT_EQ(said.back(), path + ": 恢复文件无法读取（" + c.problem + "），已改名为 " + aside +
                               " 留存，未作恢复");
    EXPECT_EQ(call("LoadUnsaved"), nlohmann::json::parse(R"({"unsaved":null})"))
        << "the next start finds nothing to offer";
  }
}

}  // namespace
}  // namespace quilvane
