#include "ranking_workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fake_shell.h"
#include "platform.h"
#include "record_workbook.h"
#include "workbook_reader.h"

namespace quilvane {
namespace {

// "m" + std::to_string(i) makes mingw's g++ 12 warn (-Wrestrict, a false
// positive in its inlined string insert); appending says the same.
std::string numbered(std::string prefix, std::size_t i) { return prefix.append(std::to_string(i)); }

using nlohmann::json;
using testing::readWorkbook;
using testing::TempDir;

json textCell(const char* value) { return {{"type", "s"}, {"value", value}}; }
json numberCell(std::int64_t value) { return {{"type", "n"}, {"value", value}}; }
json row(std::int64_t rank, const char* name, std::int64_t score) {
  return {numberCell(rank), textCell(name), numberCell(score)};
}

TEST(RankingWorkbook, CompetitionRanksWithTiesInClassOrder) {
  TempDir dir;
  const std::vector<Member> members = {{"a", "张三", 20},
                                       {"b", "李四", 30},
                                       {"c", "王五", 20},
                                       {"d", "赵六", 10},
                                       {"e", "O'Neil", 20}};
  ASSERT_TRUE(writeRanking(dir / "班.xlsx", members).ok());

  const json book = readWorkbook(dir / "班.xlsx");
  ASSERT_TRUE(book.is_object()) << book.dump();
  EXPECT_EQ(book.at("sheets"), json({"排行榜"}));
  const json expected = {
      {textCell("名次"), textCell("姓名"), textCell("积分")},
      row(1, "李四", 30),
      row(2, "张三", 20),
      row(2, "王五", 20),
      row(2, "O'Neil", 20),
      row(5, "赵六", 10),
  };
  EXPECT_EQ(book.at("rows"), expected);
  // Column B is 26 characters wide; the file stores that width plus the
  // cell padding, as spreadsheet programs do. No other column is widened.
  ASSERT_EQ(book.at("widths").size(), 1u) << book.at("widths").dump();
  EXPECT_NEAR(book.at("widths").at("B").get<double>(), 26.71, 0.01);
}

TEST(RankingWorkbook, TiesKeepClassOrderInALargeClass) {
  // Large enough that an unstable sort really reorders equal scores.
  TempDir dir;
  std::vector<Member> members;
  members.reserve(60);
  for (int i = 0; i < 60; ++i) {
    members.push_back({numbered("m", i), numbered("m", i), (i * 7) % 3});
  }
  ASSERT_TRUE(writeRanking(dir / "big.xlsx", members).ok());
  const json book = readWorkbook(dir / "big.xlsx");
  ASSERT_TRUE(book.is_object()) << book.dump();

  std::vector<std::string> expected;
  for (int score : {2, 1, 0}) {
    for (const Member& m : members) {
      if (m.score == score) expected.push_back(m.name);
    }
  }
  std::vector<std::string> names;
  for (std::size_t i = 1; i < book.at("rows").size(); ++i) {
    names.push_back(book.at("rows")[i][1].at("value"));
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(book.at("rows")[21][0].at("value"), 21);  // first of the 1-point group
}

// A cell's text reaches the spreadsheet as it was given: XML cannot carry a
// NUL (the writer cut the text there), so it becomes U+FFFD, as the host's
// repairs do elsewhere; and "_x" with four hex digits and "_" is how the
// format escapes a character, so a name that reads so itself is escaped
// (a spreadsheet showed "_x0041_" as "A").
TEST(Workbooks, TextCellsReadBackAsTheyWereGiven) {
  struct Case {
    const char* name;
    std::string text, readBack;
  };
  const Case cases[] = {
      {"a NUL", std::string("李\0雷", 7), "李\xEF\xBF\xBD雷"},
      {"a NUL at the end", std::string("韩梅梅\0", 10), "韩梅梅\xEF\xBF\xBD"},
      {"an escape", "_x0041_", "_x0041_"},
      {"an escaped underscore", "_x005F_", "_x005F_"},
      {"lower-case hex digits, twice", "a_x00e9__x0042_b", "a_x00e9__x0042_b"},
      {"a control character", "x\x01y", "x\x01y"},
      {"no escape: three digits", "_x041_", "_x041_"},
      {"no escape: upper-case X", "_X0041_", "_X0041_"},
  };
  TempDir dir;
  std::vector<Member> members;
  std::vector<RecordEntry> entries;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Scores fall with the position, so the ranking keeps the table's order.
    members.push_back(
        {numbered("m", i), cases[i].text, static_cast<std::int64_t>(std::size(cases) - i)});
    entries.push_back({numbered("e", i), "2026-12-21T14:05:00+08:00", "c1", cases[i].text,
                       numbered("m", i), cases[i].text, 1, "award", cases[i].text, std::nullopt});
  }
  ASSERT_TRUE(writeRanking(dir / "ranking.xlsx", members).ok());
  std::unordered_set<std::string> current;
  for (const Member& member : members) current.insert(member.id);
  ASSERT_TRUE(writeRecord(dir / "record.xlsx", entries, 0, current).ok());
  const json ranking = readWorkbook(dir / "ranking.xlsx");
  const json record = readWorkbook(dir / "record.xlsx", "记录");
  const json summary = readWorkbook(dir / "record.xlsx", "汇总");
  ASSERT_TRUE(ranking.is_object()) << ranking.dump();
  ASSERT_TRUE(record.is_object()) << record.dump();
  ASSERT_TRUE(summary.is_object()) << summary.dump();
  const std::size_t last = std::size(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const json expected = cases[i].readBack;
    EXPECT_EQ(ranking.at("rows").at(i + 1).at(1).at("value"), expected) << "ranking: name";
    // The record lists the newest first, and these share their time.
    const json& line = record.at("rows").at(last - i);
    EXPECT_EQ(line.at(1).at("value"), expected) << "record: class";
    EXPECT_EQ(line.at(2).at("value"), expected) << "record: member";
    EXPECT_EQ(line.at(5).at("value"), expected) << "record: reason";
    EXPECT_EQ(summary.at("rows").at(i + 1).at(0).at("value"), expected) << "summary: member";
  }
}

TEST(RankingWorkbook, EmptyClassGivesTheHeaderOnly) {
  TempDir dir;
  ASSERT_TRUE(writeRanking(dir / "empty.xlsx", {}).ok());
  const json book = readWorkbook(dir / "empty.xlsx");
  ASSERT_TRUE(book.is_object()) << book.dump();
  EXPECT_EQ(book.at("rows"), json({{textCell("名次"), textCell("姓名"), textCell("积分")}}));
}

TEST(RankingWorkbook, ReplacesAnExistingFile) {
  TempDir dir;
  ASSERT_TRUE(writeRanking(dir / "r.xlsx", {{"a", "甲", 1}, {"b", "乙", 2}}).ok());
  ASSERT_TRUE(writeRanking(dir / "r.xlsx", {{"c", "丙", 5}}).ok());
  EXPECT_EQ(readWorkbook(dir / "r.xlsx").at("rows").size(), 2u);
}

// A path of exactly `units` UTF-16 code units ending in ".xlsx", with one
// character outside the Basic Multilingual Plane (two units) in its file
// name and three-byte Chinese folder names, so that counting bytes or
// characters instead of units gives a different length.
std::string pathOfUnits(const TempDir& dir, std::size_t units) {
  std::string path = dir.path();
  std::size_t length = path.size();
  std::string folder;
  for (int i = 0; i < 40; ++i) folder += "汉";
  while (length + 41 + 20 < units) {
    path += "/" + folder;
    length += 41;
    std::filesystem::create_directory(platform::pathFromUtf8(path));
  }
  path += "/\U0001F600";
  length += 3;
  path += std::string(units - length - 5, 'a') + ".xlsx";
  return path;
}

TEST(RankingWorkbook, PathLimitIs207Utf16Units) {
  TempDir dir;
  const std::string longest = pathOfUnits(dir, 207);
  EXPECT_TRUE(writeRanking(longest, {{"a", "甲", 1}}).ok()) << longest;
  EXPECT_TRUE(std::filesystem::exists(platform::pathFromUtf8(longest)));

  const std::string tooLong = pathOfUnits(dir, 208);
  EXPECT_EQ(writeRanking(tooLong, {{"a", "甲", 1}}).error(),
            "file path length exceeds maximum limit 207 characters");
  EXPECT_FALSE(std::filesystem::exists(platform::pathFromUtf8(tooLong)));
}

TEST(RankingWorkbook, RefusesTargetsItCannotWrite) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.xlsx");
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"not a workbook extension", dir / "ranking.csv", "unsupported workbook file format"},
      {"extension only in a folder name", dir / "a.xlsx/ranking",
       "unsupported workbook file format"},
      {"missing folder", dir / "missing/ranking.xlsx", "No such file or directory"},
#ifdef _WIN32  // Windows' C library gives EACCES for a folder
      {"a folder in the way", dir / "folder.xlsx", "Permission denied"},
#else
      {"a folder in the way", dir / "folder.xlsx", "Is a directory"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto written = writeRanking(c.path, {{"a", "甲", 1}});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find(c.message), std::string::npos) << written.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "ranking.csv"));
}

TEST(RankingWorkbook, WorkbookExtensionIsComparedInLowerCase) {
  TempDir dir;
  ASSERT_TRUE(writeRanking(dir / "RANK.XLSX", {{"a", "甲", 1}}).ok());
  EXPECT_EQ(readWorkbook(dir / "RANK.XLSX").at("sheets"), json({"排行榜"}));
}

}  // namespace
}  // namespace quilvane
