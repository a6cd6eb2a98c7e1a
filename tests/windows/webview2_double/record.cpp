// The log of what the backend asked (one JSON line each, written at once, so
// a program that ends abruptly leaves every line before its end), and the
// window-thread queue the double answers from.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "double.h"

namespace quilvane::webview2_double {
namespace {

constexpr UINT kLater = WM_APP + 7;

std::mutex logMutex;
DWORD windowThread = 0;
HWND queue = nullptr;

std::FILE* logFile() {
  static std::FILE* file = [] {
    const wchar_t* path = _wgetenv(L"QUILVANE_DOUBLE_LOG");
    return path ? _wfopen(path, L"ab") : stderr;
  }();
  return file;
}

LRESULT CALLBACK queueProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kLater) {
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The program's message boxes: recorded and answered with their default
// button, so that a test run never waits for a click.
LRESULT CALLBACK boxWatch(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wparam);
    wchar_t kind[16] = {};
    GetClassNameW(box, kind, 16);
    if (std::wstring_view(kind) == L"#32770") {
      wchar_t title[256] = {};
      GetWindowTextW(box, title, 256);
      std::wstring text(4096, L'\0');
      text.resize(GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size())));
      record({{"at", "message-box"}, {"title", utf8(title)}, {"text", utf8(text.c_str())}});
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void record(nlohmann::json line) {
  line["thread"] = GetCurrentThreadId();
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(logMutex);
  std::fwrite(text.data(), 1, text.size(), logFile());
  std::fflush(logFile());
}

void enter(const char* call) {
  if (windowThread != 0 && GetCurrentThreadId() != windowThread) {
    record({{"at", "wrong-thread"}, {"call", call}});
  }
}

void setWindowThread() {
  if (windowThread != 0) return;
  windowThread = GetCurrentThreadId();
  SetWindowsHookExW(WH_CBT, boxWatch, nullptr, windowThread);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = queueProcedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"QuilvaneWebView2Double";
  RegisterClassExW(&type);
  queue = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          type.hInstance, nullptr);
}

void later(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  if (!queue || !PostMessageW(queue, kLater, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

std::string utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR taskString(std::string_view text) {
  const std::wstring w = wide(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::copy(w.begin(), w.end(), out);
  out[w.size()] = L'\0';
  return out;
}

}  // namespace quilvane::webview2_double
