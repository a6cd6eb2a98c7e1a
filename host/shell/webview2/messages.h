#pragma once
// Every text the Windows program shows in a message box, in one place. The
// box speaks Chinese, like the board, and says what to do; the error's own
// English text (the one the dated line on standard error carries) follows
// as the technical detail, for whoever is asked to help. Plain text work,
// built on every system so that Linux tests it too.
#include <string>
#include <string_view>

namespace quilvane::shell::webview2 {

// Where to get the WebView2 Runtime: Microsoft's Evergreen bootstrapper (a
// small program that downloads and installs the runtime), and the download
// page that also has the Evergreen Standalone Installer for PCs without
// internet.
inline constexpr std::string_view kRuntimeDownload =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The English error texts of the backend that the box recognises.
inline constexpr std::string_view kRuntimeMissing =
    "the Microsoft Edge WebView2 Runtime is missing";
inline constexpr std::string_view kBrowserProcessEnded =
    "the web view's browser process ended unexpectedly";
inline constexpr std::string_view kPageProcessEnded = "the web process ended unexpectedly";
inline constexpr std::string_view kStartingWebView = "starting the web view";
inline constexpr std::string_view kLoaderMissing =
    "WebView2Loader.dll is missing beside the program";

// The error of a start without the runtime; `cause` is what looking for it said.
std::string missingRuntimeError(std::string_view cause);
// The error of a start without the loader beside the program, at `path`.
std::string loaderMissingError(std::string_view path, std::string_view cause);

struct MessageBoxText {
  std::string title;
  std::string text;
};

// The box for a fatal error whose own text is `error`.
MessageBoxText fatalErrorBox(std::string_view error);

}  // namespace quilvane::shell::webview2
