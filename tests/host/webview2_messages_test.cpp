// The Windows program's fatal-error box: a Chinese sentence and what to do,
// then the error's own English text. The errors come from the code that
// makes them wherever a test can reach it (the data folder, the store, the
// busy folder), so a changed error text that the box no longer recognises
// fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "messages.h"
#include "platform.h"
#include "roster_store.h"
#include "single_instance.h"

namespace quilvane {
namespace {

using shell::webview2::fatalErrorBox;
using shell::webview2::kBrowserProcessEnded;
using shell::webview2::kPageProcessEnded;
using shell::webview2::kRuntimeDownload;
using shell::webview2::kRuntimeDownloadPage;
using shell::webview2::loaderMissingError;
using shell::webview2::missingRuntimeError;
using testing::TempDir;

constexpr const char* kDetail = "技术信息（Technical detail）：\n";

std::string dataFolderError(const TempDir& dir) {
  std::ofstream(platform::pathFromUtf8(dir / "data")) << "not a folder";
  Status made = platform::makeFolders(platform::pathFromUtf8(dir / "data"));
  return made ? std::string("(the folder was made)") : made.error();
}

// As start-up names it: the database file, then the store's own text.
std::string storeError(const TempDir& dir) {
  const std::string database = dir / "quilvane.sqlite";
  // A folder where the file goes.
  if (!platform::makeFolders(platform::pathFromUtf8(database))) return "(no folder in the way)";
  auto store = openStore(database);
  return store ? std::string("(the store opened)") : database + ": " + store.error();
}

TEST(FatalErrorBox, SaysInChineseWhatHappenedAndWhatToDoAboveTheEnglishDetail) {
  TempDir dir;
  struct Case {
    const char* description;
    std::string error;
    const char* heading;                // the box's first line
    std::vector<std::string> mentions;  // what to do, as the box says it
  };
  const std::vector<Case> cases = {
      {"runtime missing",
       missingRuntimeError(
           "looking for it failed: The system cannot find the file specified (0x80070002)"),
       "缺少 Microsoft Edge WebView2 运行时，Quilvane 无法启动。",
       {"能上网的电脑", std::string(kRuntimeDownload), "不能上网的电脑",
        std::string(kRuntimeDownloadPage), "独立安装程序", "班级和积分都还在"}},
      {"loader missing beside the program",
       loaderMissingError(
           "C:\\Users\\老师\\Downloads\\Quilvane\\WebView2Loader.dll",
           "loading it failed: The specified module could not be found (0x8007007e)"),
       "Quilvane 的文件夹里缺少 WebView2Loader.dll，Quilvane 无法启动。",
       {"quilvane.exe 放在同一个文件夹", "解压", "重新安装"}},
      {"data folder not made",
       dataFolderError(dir),
       "无法在程序旁边创建数据文件夹 data，Quilvane 无法启动。",
       {"可以写入", "安装程序", "C:\\Program Files"}},
      {"store not opened",
       storeError(dir),
       "无法打开数据文件 data\\quilvane.sqlite，Quilvane 无法启动。",
       {"备份", "电脑管理员"}},
      {"web view not started",
       "starting the web view failed: Class not registered (0x80040154)",
       "Microsoft Edge WebView2 运行时无法启动，Quilvane 无法显示积分板。",
       {"修复", std::string(kRuntimeDownload)}},
      {"page process ended",
       std::string(kPageProcessEnded),
       "显示积分板的 WebView2 组件意外退出，Quilvane 已关闭。",
       {"重新启动 Quilvane", "修复"}},
      {"browser process ended",
       std::string(kBrowserProcessEnded),
       "显示积分板的 WebView2 组件意外退出，Quilvane 已关闭。",
       {"重新启动 Quilvane"}},
      {"anything else",
       "GetModuleFileNameW: The parameter is incorrect",
       "Quilvane 出错了，无法继续运行。",
       {"技术信息告诉学校的电脑管理员"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    SCOPED_TRACE(c.error);
    const auto box = fatalErrorBox(c.error);
    EXPECT_EQ(box.title, "Quilvane");
    EXPECT_EQ(box.text.substr(0, box.text.find('\n')), c.heading);
    const std::string detail = kDetail + c.error;
    EXPECT_TRUE(box.text.ends_with("\n\n" + detail)) << box.text;
    const std::string chinese = box.text.substr(0, box.text.size() - detail.size());
    for (const std::string& words : c.mentions)
      EXPECT_NE(chinese.find(words), std::string::npos) << words << "\n" << box.text;
  }
}

TEST(FatalErrorBox, ShowsATextForTheTeacherAsItIs) {
  const auto box = fatalErrorBox(kAlreadyRunning);
  EXPECT_EQ(box.title, "Quilvane");
  EXPECT_EQ(box.text, kAlreadyRunning);
}

}  // namespace
}  // namespace quilvane
