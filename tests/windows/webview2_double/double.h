#pragma once
// The WebView2 test double: one environment, one controller and one view,
// driven by a script of page actions, recording every request of the
// program's backend as one JSON line each (QUILVANE_DOUBLE_LOG).
// clang-format off
#include <windows.h>  // first: the SDK's header needs its types
// clang-format on
#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quilvane::webview2_double {

// ---- the record (record.cpp) ----

// One line of the log. Every call into the double passes through `enter`,
// which records a call made from another thread than the window's.
void record(nlohmann::json line);
void enter(const char* call);
// The window's thread: the one that asked for the environment.
void setWindowThread();

std::string utf8(const wchar_t* text);
std::wstring wide(std::string_view text);
// A string the callee allocates (CoTaskMemAlloc), as WebView2 gives them.
LPWSTR taskString(std::string_view text);

// ---- the script (page.cpp) ----

// What the script sets before the page runs.
struct Setup {
  bool runtimeMissing = false;
  HRESULT environmentFailure = S_OK;  // for the first `environmentFailures` attempts
  int environmentFailures = 0;
  std::wstring refusedProfilePart;  // creation fails where the profile path has this
  HRESULT refusedProfileFailure = S_OK;
  bool closeBeforeController = false;  // the window is closed while the view is made
  HRESULT controllerFailure = S_OK;
};
const Setup& setup();

// Runs `work` later on the window's thread, from its message loop.
void later(std::function<void()> work);

// The page's part: starts once the first document has loaded.
void startPage();
// What the page waits for has happened.
void reached(const std::string& event);

// ---- the objects (objects.cpp) ----

ICoreWebView2Environment* makeEnvironment();

// The page side of the one view, for the script.
class Page {
 public:
  virtual ~Page() = default;
  virtual void request(const std::string& uri) = 0;
  virtual void message(const std::string& source, const std::string& text) = 0;
  virtual void navigate(const std::string& uri, bool frame) = 0;
  virtual void newWindow(const std::string& uri) = 0;
  virtual void permission(int kind, const std::string& uri) = 0;
  virtual void fullscreen(bool on) = 0;
  virtual void processFailed(int kind) = 0;
  virtual HWND parent() const = 0;
  virtual const std::string& key() const = 0;
  virtual const std::string& closeAnswer() const = 0;
};
Page* page();
// The window's title, size, size limits, style and visibility.
nlohmann::json windowState(HWND window);

}  // namespace quilvane::webview2_double
