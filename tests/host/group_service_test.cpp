// The groups' two Desktop methods over a real store, called the way the page
// calls them: by full name, every argument as JSON text.
#include <gtest/gtest.h>

#include "bridge.h"
#include "desktop_fixture.h"
#include "desktop_service.h"
#include "group_codec.h"

namespace quilvane {
namespace {

using shell::Reply;

constexpr const char* kRoster =
    R"({"members":[],"classes":[{"id":"c1","name":"一班","members":[)"
    R"({"id":"m1","name":"甲","score":3},{"id":"m2","name":"乙","score":0}]}],)"
    R"("activeClassId":"c1","mode":"farm","muted":false})";
constexpr const char* kBook =
    R"({"groups":[{"id":"g1","classId":"c1","name":"红队","color":"#e05a47","members":["m1"]}],)"
    R"("absent":{"day":"2027-01-05","members":["m2"]}})";
constexpr const char* kEntries =
    R"([{"id":"e1","time":"2027-01-05T09:00:00+08:00","classId":"c1","className":"一班",)"
    R"("memberId":"m1","memberName":"甲","amount":3,"kind":"award","reason":""}])";

class GroupService : public testing::DesktopFixture {
 protected:
  Result<Reply> call(std::string_view name, const std::vector<std::string>& args) {
    return bridge.dispatch(std::string("main.Desktop.") + std::string(name), args);
  }

  shell::Bridge bridge = shell::Bridge::create(desktopMethods(desktop)).value();
};

TEST_F(GroupService, ABoardSavedWithItsGroupsReadsBackWithTheDaysAbsences) {
  auto none = call("LoadGroups", {R"("2027-01-05")"});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value().body,
            R"({"groups":[],"absent":{"day":"2027-01-05","members":[]},"skipped":0})");

  auto saved = call("SaveBoard", {kRoster, "0", kEntries, kBook});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().body, "1");
  auto loaded = call("LoadGroups", {R"("2027-01-05")"});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().body,
            std::string(kBook).insert(std::string(kBook).size() - 1, R"(,"skipped":0)"));
  EXPECT_NE(call("LoadRecord", {R"("c1")"}).value().body.find(R"("id":"e1")"), std::string::npos);
  // The five methods keep their form: Load still answers the roster alone.
  EXPECT_EQ(call("Load", {}).value().body.find("groups"), std::string::npos);
}

TEST_F(GroupService, RefusalsReachThePageInTheHostsWordsAndWriteNothing) {
  struct Case {
    const char* what;
    std::string method;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"a book of another shape",
       "SaveBoard",
       {kRoster, "0", "[]", R"({"groups":[]})"},
       kGroupBookInvalid},
      {"a member not in the class",
       "SaveBoard",
       {kRoster, "0", "[]",
        R"({"groups":[{"id":"g","classId":"c1","name":"n","color":"#000000","members":["x"]}],)"
        R"("absent":{"day":"2027-01-05","members":[]}})"},
       std::string(kGroupMemberInvalid) + "x"},
      {"a stale revision",
       "SaveBoard",
       {kRoster, "7", "[]", kBook},
       "数据库已在其他窗口修改，请先导出当前备份，再重启应用"},
      {"a day that is none",
       "LoadGroups",
       {R"("2027-13-01")"},
       std::string(kAbsentDayInvalid) + "2027-13-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(c.method, c.args).error(), c.message);
  }
  EXPECT_EQ(call("Load", {}).value().body, R"({"revision":0,"state":null})");
  EXPECT_EQ(call("LoadGroups", {R"("2027-01-05")"}).value().body,
            R"({"groups":[],"absent":{"day":"2027-01-05","members":[]},"skipped":0})");
}

}  // namespace
}  // namespace quilvane
