#include "exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_fixture.h"
#include "roster_codec.h"
#include "workbook_reader.h"

namespace quilvane {
namespace {

using testing::readWorkbook;

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

RosterState decoded(std::string_view json) {
  auto state = decodeRoster(json);
  EXPECT_TRUE(state.ok() && state.value()) << state.error();
  return state.ok() && state.value() ? *state.value() : RosterState{};
}

TEST(ExtensionRule, AppendsTheRequiredExtensionUnlessThePathEndsInIt) {
  struct Case {
    const char* path;
    const char* required;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/t/backup", ".json", "/home/t/backup.json"},
      {"/home/t/backup.json", ".json", "/home/t/backup.json"},
      {"/home/t/BACKUP.JSON", ".json", "/home/t/BACKUP.JSON"},  // capitals are kept
      {"/home/t/backup.Json", ".json", "/home/t/backup.Json"},
      {"/home/t/backup.json.bak", ".json", "/home/t/backup.json.bak.json"},
      {"/home/t.v2/backup", ".json", "/home/t.v2/backup.json"},  // a dot in a folder
      {"C:\\t.v2\\backup", ".json", "C:\\t.v2\\backup.json"},
      {"/home/t/ranking.xls", ".xlsx", "/home/t/ranking.xls.xlsx"},
      {"/home/t/ranking.XLSX", ".xlsx", "/home/t/ranking.XLSX"},
      {"/home/t/ranking.", ".xlsx", "/home/t/ranking..xlsx"},
      {"/home/t/.xlsx", ".xlsx", "/home/t/.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(withExtension(c.path, c.required), c.expected);
  }
}

TEST(SafeClassName, ReplacesEachControlAndReservedCharacterWithOneHyphen) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"三年级/2班", "三年级-2班"},
      {"a\tb?c", "a-b-c"},
      {"<>:\"/\\|?*", "---------"},
      {"line\nbreak\x1f\x7f", "line-break-\x7f"},  // DEL is not below U+0020
      {" 一班. v1 ", " 一班. v1 "},                // spaces and dots stay
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeClassName(c.name), c.expected);
  }
}

class Exports : public testing::DesktopFixture {
 protected:
  void storeBoard(std::string_view json) {
    auto saved = saveSnapshot(*store, decoded(json), 0);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  testing::FakeWindow& window() { return app.window; }
};

constexpr std::string_view kBoard =
    R"({"classes":[{"id":"c1","name":"三年级/2班","members":[{"id":"m1","name":"甲","score":20},)"
    R"({"id":"m2","name":"乙","score":30},{"id":"m3","name":"丙","score":20},{"id":"m4","name":"丁","score":10}]},)"
    R"({"id":"c2","name":"空班","members":[]}],"activeClassId":"c1","mode":"race","muted":true})";

TEST_F(Exports, BackupIsTheIndentedDocumentInAPrivateFile) {
  window().answer = dir / "Quilvane-名单备份";
  const RosterState board = decoded(kBoard);
  auto path = exportBackup(desktop, board);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), dir / "Quilvane-名单备份.json");

  ASSERT_EQ(window().dialogs.size(), 1u);
  const shell::SaveDialogOptions& asked = window().dialogs[0];
  EXPECT_EQ(asked.initialFolder, dir.path());
  EXPECT_EQ(asked.proposedName, "Quilvane-名单备份.json");
  EXPECT_EQ(asked.filterName, "名单备份");
  EXPECT_EQ(asked.filterPattern, "*.json");
  EXPECT_EQ(asked.defaultExtension, ".json");
  EXPECT_TRUE(asked.canCreateFolders);

  const std::string text = contents(path.value());
  EXPECT_EQ(
      text.rfind("{\n  \"members\": null,\n  \"classes\": [\n    {\n      \"id\": \"c1\",", 0), 0u)
      << text;
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(encodeCompact(decoded(text)), encodeCompact(board));  // restores to the same board

#ifndef _WIN32  // Windows files have no permission bits
  struct stat info {};
  ASSERT_EQ(::stat(path.value().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(Exports, BackupKeepsANameEndingInCapitalJson) {
  window().answer = dir / "BACKUP.JSON";
  auto path = exportBackup(desktop, decoded(kBoard));
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), dir / "BACKUP.JSON");
  EXPECT_TRUE(std::filesystem::exists(dir / "BACKUP.JSON"));
  EXPECT_FALSE(std::filesystem::exists(dir / "BACKUP.JSON.json"));
}

TEST_F(Exports, InvalidBackupFailsBeforeAnyDialog) {
  window().answer = dir / "never";
  RosterState board = decoded(kBoard);
  board.activeClassId = "gone";
  EXPECT_EQ(exportBackup(desktop, board).error(), "当前班级不存在");
  EXPECT_TRUE(window().dialogs.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "never.json"));
}

TEST_F(Exports, BackupDialogAndWriteFailuresAreReported) {
  const RosterState board = decoded(kBoard);
  window().answer = fail(shell::kCancelledByUser);
  EXPECT_EQ(exportBackup(desktop, board).error(), "cancelled by user");

  window().answer = dir / "missing/backup.json";
  const auto written = exportBackup(desktop, board);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("No such file or directory"), std::string::npos)
      << written.error();

  // Asked before the window exists: nothing chosen, nothing written, no error.
  desktop.window = nullptr;
  auto early = exportBackup(desktop, board);
  ASSERT_TRUE(early.ok()) << early.error();
  EXPECT_EQ(early.value(), "");
}

TEST_F(Exports, RankingBeforeAnySaveIsEmptyWithoutDialog) {
  window().answer = dir / "r.xlsx";
  auto path = exportRanking(desktop, "default");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), "");
  EXPECT_TRUE(window().dialogs.empty());
}

TEST_F(Exports, RankingOfAStoredClassIsReadBackFromTheWorkbook) {
  storeBoard(kBoard);
  window().answer = dir / "ranking";
  auto path = exportRanking(desktop, "c1");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), dir / "ranking.xlsx");

  ASSERT_EQ(window().dialogs.size(), 1u);
  const shell::SaveDialogOptions& asked = window().dialogs[0];
  EXPECT_EQ(asked.initialFolder, dir.path());
  EXPECT_EQ(asked.proposedName, "三年级-2班-排行榜.xlsx");
  EXPECT_EQ(asked.filterName, "Excel 工作簿");
  EXPECT_EQ(asked.filterPattern, "*.xlsx");
  EXPECT_EQ(asked.defaultExtension, ".xlsx");
  EXPECT_TRUE(asked.canCreateFolders);

  const auto book = readWorkbook(path.value());
  ASSERT_TRUE(book.is_object()) << book.dump();
  std::vector<std::string> names;
  std::vector<std::int64_t> ranks;
  for (const auto& row : book.at("rows")) {
    names.push_back(row.at(1).at("value"));
    if (row.at(0).at("type") == "n") ranks.push_back(row.at(0).at("value"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"姓名", "乙", "甲", "丙", "丁"}));
  EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 2, 4}));
}

TEST_F(Exports, RankingChoosesTheClassByExactId) {
  storeBoard(kBoard);
  window().answer = dir / "r.xlsx";
  // With classes stored, "default" is an id like any other.
  for (const char* id : {"default", "C1", "c1 ", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(exportRanking(desktop, id).error(), "找不到所选班级");
  }
  EXPECT_TRUE(window().dialogs.empty());

  ASSERT_TRUE(exportRanking(desktop, "c2").ok());
  EXPECT_EQ(readWorkbook(dir / "r.xlsx").at("rows").size(), 1u);  // header only
}

TEST_F(Exports, DefaultClassOfADocumentWithoutClasses) {
  storeBoard(
      R"({"members":[{"id":"a","name":"甲","score":1},{"id":"b","name":"乙","score":9}],"mode":"farm"})");
  window().answer = dir / "d.xlsx";
  auto path = exportRanking(desktop, "default");
  ASSERT_TRUE(path.ok()) << path.error();
  ASSERT_EQ(window().dialogs.size(), 1u);
  EXPECT_EQ(window().dialogs[0].proposedName, "默认班级-排行榜.xlsx");
  const auto rows = readWorkbook(path.value()).at("rows");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1].at("value"), "乙");

  EXPECT_EQ(exportRanking(desktop, "a").error(), "找不到所选班级");
}

TEST_F(Exports, RankingDialogFailuresWriteNothing) {
  storeBoard(kBoard);
  window().answer = fail(shell::kCancelledByUser);
  EXPECT_EQ(exportRanking(desktop, "c1").error(), "cancelled by user");

  window().answer = dir / std::string(300, 'x');
  EXPECT_EQ(exportRanking(desktop, "c1").error(),
            "file path length exceeds maximum limit 207 characters");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".xlsx") << entry.path();
  }
}

}  // namespace
}  // namespace quilvane
