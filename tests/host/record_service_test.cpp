// The class record's methods, called the way the page calls them (by full name
// with JSON texts) over a real store and the fake window, and the record's
// workbook read back with a real XLSX reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "../storage/storage_support.h"
#include "../time_zone.h"
#include "bridge.h"
#include "desktop_fixture.h"
#include "record_export.h"
#include "record_time.h"
#include "workbook_reader.h"

namespace quilvane {
namespace {

using shell::Reply;
using testing::readWorkbook;

constexpr const char* kBoard =
    R"({"classes":[{"id":"c1","name":"三年级/2班","members":[{"id":"m1","name":"李雷","score":3},)"
    R"({"id":"m2","name":"韩梅梅","score":0}]}],"activeClassId":"c1","mode":"farm","muted":false})";

std::string entry(const std::string& id, const std::string& memberId, const std::string& memberName,
                  int amount, const std::string& kind = "award",
                  const std::string& time = "2026-12-21T14:05:00+08:00",
                  const std::string& extra = "") {
  return R"({"id":")" + id + R"(","time":")" + time +
         R"(","classId":"c1","className":"三年级2班","memberId":")" + memberId +
         R"(","memberName":")" + memberName + R"(","amount":)" + std::to_string(amount) +
         R"(,"kind":")" + kind + R"(","reason":"")" + extra + "}";
}

// A number cell as `mark` and its value, a text as itself; an empty text is
// written as no cell at all, which the reader shows as a value of null.
std::string cellText(const nlohmann::json& cell, const std::string& mark) {
  if (cell.at("value").is_null()) return "";
  if (cell.at("type") == "n") return mark + std::to_string(cell.at("value").get<std::int64_t>());
  return cell.at("value").get<std::string>();
}

class RecordService : public testing::DesktopFixture {
 protected:
  Result<Reply> call(std::string_view name, const std::vector<std::string>& args = {}) {
    return bridge.dispatch(std::string("main.Desktop.") + std::string(name), args);
  }
  nlohmann::json record(const std::string& classId = "c1") {
    auto reply = call("LoadRecord", {"\"" + classId + "\""});
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? nlohmann::json::parse(reply.value().body) : nlohmann::json();
  }
  std::int64_t revision() {
    return nlohmann::json::parse(call("Load").value().body).at("revision").get<std::int64_t>();
  }

  shell::Bridge bridge = shell::Bridge::create(desktopMethods(desktop)).value();
};

TEST_F(RecordService, AwardIsSavedWithItsEntriesAndListedOldestFirst) {
  auto saved =
      call("SaveAward", {kBoard, "0",
                         "[" + entry("e2", "m1", "李雷", 3, "award", "2026-12-21T14:06:00+08:00") +
                             "," + entry("e1", "m2", "韩梅梅", 0, "pick") + "]"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().kind, Reply::Kind::Json);
  EXPECT_EQ(saved.value().body, "1");
  EXPECT_EQ(revision(), 1);

  auto listed = call("LoadRecord", {"\"c1\""});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value().kind, Reply::Kind::Json);
  EXPECT_EQ(listed.value().body,
            "{\"entries\":[" + entry("e1", "m2", "韩梅梅", 0, "pick") + "," +
                entry("e2", "m1", "李雷", 3, "award", "2026-12-21T14:06:00+08:00") +
                "],\"skipped\":0}");
  EXPECT_EQ(record("other"), nlohmann::json::parse(R"({"entries":[],"skipped":0})"));

  // A revoke names what it takes back and is listed with it.
  const std::string revoke =
      entry("e3", "m1", "李雷", -3, "revoke", "2026-12-21T14:07:00+08:00", R"(,"revokes":"e2")");
  ASSERT_TRUE(call("SaveAward", {kBoard, "1", "[" + revoke + "]"}).ok());
  EXPECT_EQ(record().at("entries").at(2), nlohmann::json::parse(revoke));
}

TEST_F(RecordService, RefusedAwardsRejectWithTheHostsTextAndWriteNothing) {
  ASSERT_TRUE(call("SaveAward", {kBoard, "0", "[" + entry("e1", "m1", "李雷", 1) + "]"}).ok());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"stale revision", {kBoard, "0", "[" + entry("n", "m1", "李雷", 1) + "]"}, kConflictMessage},
      {"entries not a list", {kBoard, "1", "{}"}, "课堂记录格式无效"},
      {"entry without an amount", {kBoard, "1", R"([{"id":"n"}])"}, "课堂记录格式无效"},
      {"unknown kind",
       {kBoard, "1", "[" + entry("n", "m1", "李雷", 1, "bonus") + "]"},
       "课堂记录条目类型无效：bonus"},
      // Stored as it is, an entry sent again is passed over (see below); another
      // entry under a stored id is refused.
      {"id already stored for another entry",
       {kBoard, "1", "[" + entry("e1", "m1", "李雷", 2) + "]"},
       "课堂记录条目编号已存在：e1"},
      {"an undo that is not the opposite of its award",
       {kBoard, "1", "[" + entry("n", "m1", "李雷", -2, "undo") + "]"},
       "课堂记录条目的撤销对象无效：n"},
      {"invalid document",
       {R"({"classes":[{"id":"c1","name":"一班","members":[]}],"activeClassId":"c2","mode":"farm"})",
        "1", "[" + entry("n", "m1", "李雷", 1) + "]"},
       "当前班级不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("SaveAward", c.args).error(), c.message);
    EXPECT_EQ(revision(), 1);
    EXPECT_EQ(record().at("entries").size(), 1u);
  }
  // Arguments of the wrong JSON type are refused in the bridge's words, like Save's.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kBoard, "\"1\"", "[]"}, {kBoard, "1"}, {"[1]", "1", "[]"}}) {
    const auto reply = call("SaveAward", args);
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.error().find("main.Desktop.SaveAward"), std::string::npos) << reply.error();
  }
}

// The entries of one award that share their time, class and kind share one
// stored row for them; a reason of their own must not become the row's.
TEST_F(RecordService, EachEntryOfOneAwardGetsItsOwnReasonBack) {
  const std::vector<std::pair<std::string, std::string>> given = {
      {"m1", "回答正确"}, {"m2", "积极发言"}, {"m3", "回答正确"}, {"m4", ""}, {"m5", "积极发言"}};
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [member, reason] : given) {
    nlohmann::json one = nlohmann::json::parse(entry("e-" + member, member, "学生" + member, 2));
    one["reason"] = reason;
    entries.push_back(one);
  }
  auto saved = call("SaveAward", {kBoard, "0", entries.dump()});
  ASSERT_TRUE(saved.ok()) << saved.error();
  std::vector<std::pair<std::string, std::string>> listed;
  const nlohmann::json stored = record();
  for (const nlohmann::json& one : stored.at("entries"))
    listed.emplace_back(one.at("memberId"), one.at("reason"));
  EXPECT_EQ(listed, given);
}

// The page sends the entries of a write the store refused again with its next
// write; one that reached the store after all (its answer lost) comes again
// too, and must neither be stored twice nor cost the new ones their place.
TEST_F(RecordService, EntriesOfRefusedWritesComeAgainWithTheNextAndAreStoredOnce) {
  const auto board = [](int first, int second) {
    return R"({"classes":[{"id":"c1","name":"三年级/2班","members":[{"id":"m1","name":"李雷","score":)" +
           std::to_string(first) + R"(},{"id":"m2","name":"韩梅梅","score":)" +
           std::to_string(second) + R"(}]}],"activeClassId":"c1","mode":"farm","muted":false})";
  };
  const std::string plusFive = entry("e1", "m1", "李雷", 5);
  const std::string plusOne = entry("e2", "m2", "韩梅梅", 1);
  const std::string plusTwo = entry("e3", "m1", "李雷", 2);
  {
    // Another program holds the database for the first award.
    testing::RawDatabase other(dir / "quilvane.sqlite");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
    EXPECT_EQ(call("SaveAward", {board(5, 0), "0", "[" + plusFive + "]"}).error(),
              "database is locked");
  }
  auto saved = call("SaveAward", {board(5, 1), "0", "[" + plusFive + "," + plusOne + "]"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().body, "1");
  // Stored, but the page never heard so: it sends the entry once more.
  saved = call("SaveAward", {board(7, 1), "1", "[" + plusOne + "," + plusTwo + "]"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().body, "2");

  const nlohmann::json entries = record().at("entries");
  std::vector<std::string> ids;
  std::map<std::string, std::int64_t> sums;
  for (const nlohmann::json& stored : entries) {
    ids.push_back(stored.at("id"));
    sums[stored.at("memberId")] += stored.at("amount").get<std::int64_t>();
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2", "e3"}));
  const nlohmann::json members =
      nlohmann::json::parse(call("Load").value().body).at("state").at("classes")[0].at("members");
  for (const nlohmann::json& member : members)
    EXPECT_EQ(member.at("score").get<std::int64_t>(), sums[member.at("id")]) << member.at("name");
}

// A record table damaged behind the store's back is set aside at open; the
// page hears how many entries went with it in every class's record, and the
// board saves as before.
TEST_F(RecordService, ARecordSetAsideAtOpenIsCountedInLoadRecordAndAwardsSaveAgain) {
  ASSERT_TRUE(call("SaveAward", {kBoard, "0",
                                 "[" + entry("e1", "m1", "李雷", 1) + "," +
                                     entry("e2", "m2", "韩梅梅", 1) + "]"})
                  .ok());
  store.reset();
  ASSERT_EQ(testing::RawDatabase(dir / "quilvane.sqlite")
                .exec("ALTER TABLE record_items RENAME COLUMN amount TO points"),
            "");
  auto reopened = openStore(dir / "quilvane.sqlite");
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  store = std::move(reopened).value();
  desktop.db = store.get();

  auto saved = call("SaveAward", {kBoard, "1", "[" + entry("e3", "m1", "李雷", 1) + "]"});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().body, "2");
  const nlohmann::json listed = record();
  EXPECT_EQ(listed.at("entries").size(), 1u);
  EXPECT_EQ(listed.at("setAside"), 2);
  EXPECT_EQ(record("other").at("setAside"), 2);
}

// The record view's reads: a page at a time, newest first, and the days.
TEST_F(RecordService, RecordPagesAndDaysThroughTheBridge) {
  ASSERT_TRUE(call("SaveAward",
                   {kBoard, "0",
                    "[" + entry("e1", "m1", "李雷", 1, "award", "2026-12-20T10:00:00+08:00") + "," +
                        entry("e2", "m2", "韩梅梅", 2) + "," + entry("e3", "m1", "李雷", 3) + "]"})
                  .ok());
  auto first = call("LoadRecordPage", {R"({"classId":"c1","limit":2})"});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().kind, Reply::Kind::Json);
  const nlohmann::json page = nlohmann::json::parse(first.value().body);
  EXPECT_EQ(page.at("entries"), nlohmann::json::parse("[" + entry("e3", "m1", "李雷", 3) + "," +
                                                      entry("e2", "m2", "韩梅梅", 2) + "]"));
  EXPECT_EQ(page.at("skipped"), 0);
  ASSERT_TRUE(page.at("next").is_string());
  const nlohmann::json query = {{"classId", "c1"}, {"limit", 2}, {"before", page.at("next")}};
  auto second = call("LoadRecordPage", {query.dump()});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().body,
            "{\"entries\":[" + entry("e1", "m1", "李雷", 1, "award", "2026-12-20T10:00:00+08:00") +
                "],\"next\":null,\"skipped\":0}");
  const auto member = call("LoadRecordPage", {R"({"classId":"c1","memberId":"m2","from":null})"});
  ASSERT_TRUE(member.ok()) << member.error();
  EXPECT_EQ(nlohmann::json::parse(member.value().body).at("entries").size(), 1u);

  const std::int64_t from = *parseEntryTime("2026-12-01T00:00:00+08:00");
  const std::int64_t to = *parseEntryTime("2027-01-01T00:00:00+08:00");
  auto days = call("LoadRecordDays", {R"({"classId":"c1","from":)" + std::to_string(from) +
                                      R"(,"to":)" + std::to_string(to) + "}"});
  ASSERT_TRUE(days.ok()) << days.error();
  EXPECT_EQ(days.value().body, R"({"days":[{"day":"2026-12-20","net":1,"entries":1},)"
                               R"({"day":"2026-12-21","net":5,"entries":2}]})");

  for (const char* refused :
       {R"({"limit":2})", R"({"classId":"c1","limit":0})", R"({"classId":"c1","limit":1001})",
        R"({"classId":"c1","before":"x"})", R"({"classId":"c1","before":"1:2"})", R"([])",
        R"({"classId":1})"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(call("LoadRecordPage", {refused}).error(), "课堂记录查询无效");
  }
  EXPECT_EQ(call("LoadRecordDays", {R"({"classId":"c1","from":0})"}).error(), "课堂记录查询无效");

  const std::int64_t today = *parseEntryTime("2026-12-21T00:00:00+08:00");
  const std::string since = R"("today":)" + std::to_string(today) + R"(,"week":)" +
                            std::to_string(today) + R"(,"month":)" + std::to_string(from);
  auto totals = call("LoadRecordTotals", {R"({"classId":"c1",)" + since + "}"});
  ASSERT_TRUE(totals.ok()) << totals.error();
  EXPECT_EQ(totals.value().body,
            R"({"members":[{"memberId":"m1","memberName":"李雷","today":3,"week":3,"month":4,)"
            R"("all":4},{"memberId":"m2","memberName":"韩梅梅","today":2,"week":2,"month":2,)"
            R"("all":2}],"picksToday":0})");
  auto cut = call("LoadRecordTotals",
                  {R"({"classId":"c1",)" + since + R"(,"to":)" + std::to_string(today) + "}"});
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_EQ(nlohmann::json::parse(cut.value().body).at("members").size(), 1u);
  for (const std::string& refused :
       {std::string(R"({"classId":"c1"})"), R"({"classId":"c1",)" + since + R"(,"to":"x"})",
        R"({)" + since + "}"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(call("LoadRecordTotals", {refused}).error(), "课堂记录查询无效");
  }
  // The existing whole read is still there for the page as it is.
  EXPECT_EQ(record().at("entries").size(), 3u);
}

TEST_F(RecordService, ReasonsAndPreferencesAnswerWithEmptyObjects) {
  ASSERT_TRUE(call("SaveAward", {kBoard, "0",
                                 "[" + entry("e1", "m1", "李雷", 1) + "," +
                                     entry("e2", "m2", "韩梅梅", 1) + "]"})
                  .ok());
  auto set = call("SetReason", {R"(["e2","nope"])", "\"积极发言\""});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value().body, "{}");
  EXPECT_EQ(record().at("entries").at(0).at("reason"), "");
  EXPECT_EQ(record().at("entries").at(1).at("reason"), "积极发言");
  EXPECT_EQ(call("SetReason", {R"("e2")", "\"x\""}).error(), "课堂记录格式无效");
  EXPECT_EQ(call("SetReason", {R"(["e2"])", "\"" + std::string(101, 'x') + "\""}).error(),
            "原因不能超过 100 个字");
  EXPECT_EQ(revision(), 1);

  auto missing = call("LoadPreference", {"\"record.reasons\""});
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(missing.value().kind, Reply::Kind::Json);
  EXPECT_EQ(missing.value().body, "null");
  auto kept = call("SavePreference", {"\"record.reasons\"", R"(["积极发言", "作业认真"])"});
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept.value().body, "{}");
  EXPECT_EQ(call("LoadPreference", {"\"record.reasons\""}).value().body,
            R"(["积极发言","作业认真"])");
  EXPECT_EQ(call("SavePreference", {"\"Record\"", "1"}).error(), "设置名称无效：Record");
  EXPECT_EQ(call("SavePreference", {"\"a\"", "[1,"}).error(), "设置内容不是有效的 JSON");
  EXPECT_EQ(revision(), 1);
}

// The summary's day, week and month are the host's: a fixed zone for the test.
class RecordWorkbook : public RecordService {
 protected:
  testing::InTimeZone zone{testing::kShanghai};
};

TEST_F(RecordWorkbook, RecordAndSummarySheetsAreReadBack) {
  const std::string entries =
      "[" + entry("a", "m1", "李磊", 5, "award", "2026-11-30T09:00:00+08:00") + "," +  // last month
      entry("b", "m1", "李雷", 2, "award", "2026-12-20T23:59:00+08:00") +
      "," +  // Sunday: last week
      entry("c", "m1", "李雷", -2, "undo", "2026-12-21T08:00:00+08:00") + "," +  // today, Monday
      entry("d", "m2", "韩梅梅", 0, "pick", "2026-12-21T08:30:00+08:00") + "," +
      entry("e", "m1", "李雷", 4, "award", "2026-12-21T08:40:00+08:00") + "," +
      entry("f", "m1", "李雷", -4, "revoke", "2026-12-21T08:41:00+08:00", R"(,"revokes":"e")") +
      "]";
  ASSERT_TRUE(call("SaveAward", {kBoard, "0", entries}).ok());
  ASSERT_TRUE(call("SetReason", {R"(["f"])", "\"误点\""}).ok());
  app.window.answer = dir / "record";
  const std::int64_t now = *parseEntryTime("2026-12-21T09:00:00+08:00");
  auto path = exportRecord(desktop, "c1", now);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), dir / "record.xlsx");
  ASSERT_EQ(app.window.dialogs.size(), 1u);
  const shell::SaveDialogOptions& asked = app.window.dialogs[0];
  EXPECT_EQ(asked.initialFolder, dir.path());
  // Named as the class is now, while its entries keep the name they were made under.
  EXPECT_EQ(asked.proposedName, "三年级-2班-课堂记录.xlsx");
  EXPECT_EQ(asked.filterName, "Excel 工作簿");
  EXPECT_EQ(asked.filterPattern, "*.xlsx");
  EXPECT_EQ(asked.defaultExtension, ".xlsx");

  const auto sheet = readWorkbook(path.value(), "记录");
  ASSERT_TRUE(sheet.is_object()) << sheet.dump();
  EXPECT_EQ(sheet.at("sheets"), nlohmann::json::parse(R"(["记录","汇总"])"));
  std::vector<std::string> lines;
  for (const auto& row : sheet.at("rows")) {
    std::string line;
    for (const auto& cell : row) line += cellText(cell, "#") + "|";
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "时间|班级|姓名|变化|类型|原因|",
                       "2026-12-21 08:41|三年级2班|李雷|#-4|撤回|误点|",
                       "2026-12-21 08:40|三年级2班|李雷|#4|加分||",
                       "2026-12-21 08:30|三年级2班|韩梅梅|#0|点名||",
                       "2026-12-21 08:00|三年级2班|李雷|#-2|撤销||",
                       "2026-12-20 23:59|三年级2班|李雷|#2|加分||",
                       "2026-11-30 09:00|三年级2班|李磊|#5|加分||",
                   }));

  const auto summary = readWorkbook(path.value(), "汇总");
  ASSERT_TRUE(summary.is_object()) << summary.dump();
  lines.clear();
  for (const auto& row : summary.at("rows")) {
    std::string line;
    for (const auto& cell : row) line += cellText(cell, "") + "|";
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"姓名|今天|本周|本月|全部|", "李雷|-2|-2|0|5|",
                                             "韩梅梅|0|0|0|0|"}));
}

TEST_F(RecordWorkbook, ExportThroughTheBridgeAndItsRefusals) {
  // Before anything is stored, no class is known: no dialog.
  EXPECT_EQ(call("ExportRecord", {"\"c1\""}).error(), "找不到所选班级");
  ASSERT_TRUE(call("SaveAward", {kBoard, "0", "[" + entry("a", "m1", "李雷", 1) + "]"}).ok());
  EXPECT_EQ(call("ExportRecord", {"\"c9\""}).error(), "找不到所选班级");
  EXPECT_TRUE(app.window.dialogs.empty());

  EXPECT_EQ(call("ExportRecord", {"\"c1\""}).error(), "cancelled by user");
  app.window.answer = dir / "r.XLSX";
  auto written = call("ExportRecord", {"\"c1\""});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value().kind, Reply::Kind::Text);
  EXPECT_EQ(written.value().body, dir / "r.XLSX");
  EXPECT_EQ(readWorkbook(dir / "r.XLSX", "记录").at("rows").size(), 2u);

  // A class gone from the roster still exports its record under its last name.
  ASSERT_TRUE(
      call(
          "Save",
          {R"({"classes":[{"id":"c2","name":"新班","members":[]}],"activeClassId":"c2","mode":"farm"})",
           "1"})
          .ok());
  app.window.answer = dir / "gone.xlsx";
  ASSERT_TRUE(call("ExportRecord", {"\"c1\""}).ok());
  EXPECT_EQ(app.window.dialogs.back().proposedName, "三年级2班-课堂记录.xlsx");
  // A class with no entries yet gives the two headers alone.
  app.window.answer = dir / "empty.xlsx";
  ASSERT_TRUE(call("ExportRecord", {"\"c2\""}).ok());
  EXPECT_EQ(readWorkbook(dir / "empty.xlsx", "记录").at("rows").size(), 1u);
  EXPECT_EQ(readWorkbook(dir / "empty.xlsx", "汇总").at("rows").size(), 1u);
}

}  // namespace
}  // namespace quilvane
