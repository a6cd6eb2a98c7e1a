#include "messages.h"

namespace quilvane::shell::webview2 {
namespace {

constexpr const char* kTitle = "Quilvane";
constexpr const char* kDetailLabel = "技术信息（Technical detail）：";

// One kind of fatal error: how to know it by its English text, the Chinese
// sentence that says what happened, and what the teacher or the school's IT
// can do about it.
struct FatalKind {
  bool (*matches)(std::string_view error);
  std::string_view heading;
  std::string_view advice;
};

// Where the advice names the runtime's download addresses.
constexpr std::string_view kDownloadMark = "@DOWNLOAD@";
constexpr std::string_view kPageMark = "@PAGE@";

void replaceAll(std::string& text, std::string_view mark, std::string_view by) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
}

// In the order they are tried; the last one takes any error.
constexpr FatalKind kFatalKinds[] = {
    {[](std::string_view e) { return e.starts_with(kRuntimeMissing); },
     "缺少 Microsoft Edge WebView2 运行时，Quilvane 无法启动。",
     "Quilvane 用这个运行时显示积分板（Windows 11 和更新过的 Windows 10 通常已自带）。"
     "请安装 Evergreen 版运行时，然后再启动 Quilvane：\n"
     "· 能上网的电脑：下载并运行 Evergreen 引导程序（Bootstrapper），它会下载并安装运行时：\n"
     "  @DOWNLOAD@\n"
     "· 不能上网的电脑：在能上网的电脑上打开\n"
     "  @PAGE@\n"
     "  下载 Evergreen 独立安装程序（Standalone Installer，x64），复制过来运行。\n"
     "Quilvane 不用重新安装，班级和积分都还在。"},
    {[](std::string_view e) { return e.starts_with(kLoaderMissing); },
     "Quilvane 的文件夹里缺少 WebView2Loader.dll，Quilvane 无法启动。",
     "这个文件必须和 quilvane.exe 放在同一个文件夹里。如果是在压缩包里直接打开的，"
     "请先把整个压缩包解压到一个文件夹（例如桌面），再运行里面的 quilvane.exe；"
     "如果只复制了 quilvane.exe，请把整个 Quilvane 文件夹复制过来，或者重新安装 Quilvane。"},
    // A text for the teacher already (as the busy data folder's is): shown as it is.
    {[](std::string_view e) { return e.starts_with("Quilvane "); }, {}, {}},
    {[](std::string_view e) { return e.starts_with("mkdir "); },
     "无法在程序旁边创建数据文件夹 data，Quilvane 无法启动。",
     "Quilvane 把班级和积分保存在程序旁边的 data 文件夹里，所以程序所在的文件夹必须可以写入。"
     "请把 Quilvane 放在自己可以写入的位置（例如桌面或“文档”），或者用安装程序安装；"
     "不要放在 C:\\Program Files 里。"},
    {[](std::string_view e) { return e.find("quilvane.sqlite: ") != std::string_view::npos; },
     "无法打开数据文件 data\\quilvane.sqlite，Quilvane 无法启动。",
     "班级和积分都保存在这个文件里。它可能正被别的程序占用（例如备份或杀毒软件），"
     "所在的文件夹可能不能写入，文件也可能已损坏。请先把 data 文件夹复制一份作为备份，"
     "再重新启动 Quilvane；如果还是不行，请联系学校的电脑管理员。"},
    {[](std::string_view e) { return e.starts_with(kStartingWebView); },
     "Microsoft Edge WebView2 运行时无法启动，Quilvane 无法显示积分板。",
     "请重新启动电脑后再试。如果还是不行，请在 Windows 的“设置 > 应用”中修复"
     "“Microsoft Edge WebView2 Runtime”，或者重新安装它：\n"
     "  @DOWNLOAD@"},
    {[](std::string_view e) { return e == kBrowserProcessEnded || e == kPageProcessEnded; },
     "显示积分板的 WebView2 组件意外退出，Quilvane 已关闭。",
     "已经保存的班级和积分不受影响。请重新启动 Quilvane；如果经常发生，请在 Windows 的"
     "“设置 > 应用”中修复“Microsoft Edge WebView2 Runtime”。"},
    {[](std::string_view) { return true; }, "Quilvane 出错了，无法继续运行。",
     "请重新启动 Quilvane。如果问题还在，请把下面的技术信息告诉学校的电脑管理员。"},
};

}  // namespace

std::string missingRuntimeError(std::string_view cause) {
  std::string text(kRuntimeMissing);
  text.append(" (").append(cause).append("): install the Evergreen WebView2 Runtime from ");
  text.append(kRuntimeDownload).append(" (without internet: its Standalone Installer from ");
  text.append(kRuntimeDownloadPage);
  text.append(
      ", Microsoft's \"Microsoft Edge WebView2\" download page), then start the program "
      "again");
  return text;
}

std::string loaderMissingError(std::string_view path, std::string_view cause) {
  std::string text(kLoaderMissing);
  text.append(" (").append(path).append(": ").append(cause).append(
      "): extract the whole zip, or copy the whole program folder, and start the program "
      "there");
  return text;
}

MessageBoxText fatalErrorBox(std::string_view error) {
  for (const FatalKind& kind : kFatalKinds) {
    if (!kind.matches(error)) continue;
    if (kind.heading.empty()) return {kTitle, std::string(error)};
    std::string advice(kind.advice);
    replaceAll(advice, kDownloadMark, kRuntimeDownload);
    replaceAll(advice, kPageMark, kRuntimeDownloadPage);
    std::string text(kind.heading);
    text.append("\n\n").append(advice);
    text.append("\n\n").append(kDetailLabel).append("\n").append(error);
    return {kTitle, text};
  }
  return {kTitle, std::string(error)};  // not reached: the last kind takes every error
}

}  // namespace quilvane::shell::webview2
