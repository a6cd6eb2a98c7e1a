// The platform seam on the system the tests run on (Linux, or Windows under
// Wine): folders and files whose names are Chinese, UTF-8 in and out.
#include "platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "fake_shell.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string contents(const std::string& utf8Path) {
  std::ifstream file(platform::pathFromUtf8(utf8Path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Platform, Utf8PathsRoundTripChineseNames) {
  const std::string name = "三年级/二班 😀";
  const fs::path path = platform::pathFromUtf8(name);
  EXPECT_EQ(platform::utf8FromPath(path), name);
  EXPECT_EQ(platform::utf8FromPath(path.filename()), "二班 😀");
}

TEST(Platform, MakeFoldersCreatesEveryMissingChineseFolderAndKeepsExistingOnes) {
  TempDir dir;
  const fs::path nested = platform::pathFromUtf8(dir / "课堂积分/三年级/data");
  ASSERT_TRUE(platform::makeFolders(nested).ok());
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(platform::makeFolders(nested).ok()) << "an existing folder is no error";
}

TEST(Platform, MakeFoldersFailsOnAFileInTheWayWithItsPath) {
  TempDir dir;
  std::ofstream(platform::pathFromUtf8(dir / "课堂")) << "a file";
  const auto made = platform::makeFolders(platform::pathFromUtf8(dir / "课堂/data"));
  ASSERT_FALSE(made.ok());
  // The path as the system spells it (on Windows with '\' throughout).
  const std::string inTheWay =
      platform::utf8FromPath(platform::pathFromUtf8(dir / "课堂").make_preferred());
  EXPECT_EQ(made.error().rfind("mkdir " + inTheWay + ": ", 0), 0u) << made.error();
  EXPECT_GT(made.error().size(), ("mkdir " + inTheWay + ": ").size()) << "and the system's reason";
}

TEST(Platform, WritePrivateFileCreatesAndReplacesAChineseNamedFile) {
  TempDir dir;
  const std::string path = dir / "名单备份.json";
  ASSERT_TRUE(platform::writePrivateFile(path, "first, longer text").ok());
  ASSERT_TRUE(platform::writePrivateFile(path, "二").ok());
  EXPECT_EQ(contents(path), "二");
  EXPECT_FALSE(platform::writePrivateFile(dir / "缺少/名单.json", "x").ok());
}

TEST(Platform, ReplacePrivateFileSwapsTheWholeFileOrLeavesTheOldOne) {
  TempDir dir;
  const std::string path = dir / "恢复文件.json";
  ASSERT_TRUE(platform::replacePrivateFile(path, "first, longer text").ok());
  ASSERT_TRUE(platform::replacePrivateFile(path, "二").ok()) << "an existing file is replaced";
  EXPECT_EQ(contents(path), "二");
  EXPECT_FALSE(fs::exists(platform::pathFromUtf8(path + ".tmp")));
  // The temporary file's place is taken: nothing is written, the old file stands.
  fs::create_directory(platform::pathFromUtf8(path + ".tmp"));
  const Status refused = platform::replacePrivateFile(path, "三");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind(path + ".tmp: ", 0), 0u) << refused.error();
  EXPECT_EQ(contents(path), "二");
}

TEST(Platform, ProgramFolderHoldsThisTestProgram) {
  auto folder = platform::programFolder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(fs::is_directory(folder.value()));
  EXPECT_TRUE(folder.value().is_absolute());
}

TEST(Platform, DatedLineStartsWithTheLocalDateAndTime) {
  const std::string line = platform::datedLine("数据库已在其他窗口修改");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*)")))
      << line;
  EXPECT_EQ(line.substr(20), "数据库已在其他窗口修改");
}

}  // namespace
}  // namespace quilvane
