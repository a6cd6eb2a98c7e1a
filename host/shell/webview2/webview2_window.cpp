#include "webview2_window.h"

#include <shobjidl.h>

namespace quilvane::shell::webview2 {
namespace {

constexpr const wchar_t* kClassName = L"QuilvaneMainWindow";

// Sizes are given in pixels at 96 dpi; the window follows its monitor's scale.
int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

// The window's scale, or before there is a window the system's. Both calls
// exist from Windows 10 1607; older systems scale at 96 dpi.
UINT dpiOf(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  using DpiForSystem = UINT(WINAPI*)();
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  static const auto forWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  static const auto forSystem = reinterpret_cast<DpiForSystem>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
  UINT dpi = 0;
  if (window && forWindow) dpi = forWindow(window);
  if (!window && forSystem) dpi = forSystem();
  return dpi ? dpi : 96;
}

}  // namespace

MainWindow::MainWindow(const WindowOptions& options, UiThread& ui, std::function<void()> closed)
    : options_(options), ui_(ui), closed_(std::move(closed)) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // The board's own background, so the window is never blank white before
  // the view has drawn the page.
  static const HBRUSH background = CreateSolidBrush(kBoardBackground);
  type.hbrBackground = background;
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);

  const UINT dpi = dpiOf(nullptr);
  const int width = scaled(options_.width, dpi);
  const int height = scaled(options_.height, dpi);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + ((work.right - work.left) - width) / 2;
  const int y = work.top + ((work.bottom - work.top) - height) / 2;
  // WS_CLIPCHILDREN: the window's own background never paints over the view.
  window_ = CreateWindowExW(0, kClassName, wide(options_.title).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x > work.left ? x : work.left,
                            y > work.top ? y : work.top, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_) {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }
}

MainWindow::~MainWindow() {
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<MainWindow*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The limits are lifted while fullscreen so a small screen can still be filled.
      if (!fullscreen_) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const UINT dpi = dpiOf(window_);
        limits->ptMinTrackSize.x = scaled(options_.minWidth, dpi);
        limits->ptMinTrackSize.y = scaled(options_.minHeight, dpi);
      }
      return 0;
    }
    case WM_SIZE:
      // Minimised, the view stops drawing and its timers slow down.
      if (controller_) {
        report(controller_->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE),
               "showing or hiding the view");
      }
      fitView();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // The view's own pop-ups (a <select>'s list, the confirmation dialog)
      // are placed from the window's position.
      if (controller_) {
        report(controller_->NotifyParentWindowPositionChanged(), "telling the view it moved");
      }
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (controller_) {
        report(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
               "moving focus to the view");
      }
      return 0;
    case WM_SYSCOMMAND:
      // Restoring or maximising a fullscreen window (the system menu, a
      // keyboard shortcut) is a way out of fullscreen like any other.
      if (fullscreen_ && ((wparam & 0xFFF0) == SC_RESTORE || (wparam & 0xFFF0) == SC_MAXIMIZE)) {
        applyFullscreen(false);
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      if (session_) session_(Session::kMayEnd);
      return TRUE;
    case WM_ENDSESSION:
      if (session_) session_(wparam ? Session::kEnds : Session::kGoesOn);
      return 0;
    case WM_CLOSE:
      if (closeRequested_ && closeRequested_()) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      if (controller_) report(controller_->Close(), "closing the view");
      controller_.Reset();
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      if (closed_) closed_();
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void MainWindow::present() {
  if (!window_) return;
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void MainWindow::attach(ComPtr<ICoreWebView2Controller> controller) {
  controller_ = std::move(controller);
  // Until the page draws, the view shows its default background: white
  // unless told otherwise (the interface is there from runtime 86 on).
  if (ComPtr<ICoreWebView2Controller2> painted; SUCCEEDED(controller_.As(&painted))) {
    const COREWEBVIEW2_COLOR color{255, GetRValue(kBoardBackground), GetGValue(kBoardBackground),
                                   GetBValue(kBoardBackground)};
    report(painted->put_DefaultBackgroundColor(color), "setting the view's background");
  }
  fitView();
  // The window had the focus before the view existed: hand it on, so the page
  // gets keys without a click first.
  if (GetFocus() == window_) {
    report(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
           "moving focus to the view");
  }
}

void MainWindow::fitView() {
  if (!controller_ || !window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  report(controller_->put_Bounds(client), "placing the view");
}

void MainWindow::setFullscreen(bool on) {
  ui_.run([this, on](const std::shared_ptr<UiTask>& task) {
    applyFullscreen(on);
    task->finish();
  });
}

// Every way out of fullscreen ends here (our own request, the page's content
// leaving fullscreen, restoring the window), so this is where the exit hook
// fires, once the window's frame and placement are back.
void MainWindow::applyFullscreen(bool on) {
  if (!window_ || fullscreen_ == on) return;
  if (on) {
    windowedPlacement_.length = sizeof windowedPlacement_;
    GetWindowPlacement(window_, &windowedPlacement_);
    // A maximised window keeps WS_MAXIMIZE, and the system then treats the
    // fullscreen window as maximised (the taskbar stays over it). Restored
    // first; the placement kept above brings the maximised window back.
    if (IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
    windowedStyle_ = GetWindowLongPtrW(window_, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    fullscreen_ = true;
    SetWindowLongPtrW(window_, GWL_STYLE,
                      windowedStyle_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    const RECT& screen = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    return;
  }
  fullscreen_ = false;
  SetWindowLongPtrW(window_, GWL_STYLE, windowedStyle_);
  SetWindowPlacement(window_, &windowedPlacement_);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  std::function<void()> hook;
  {
    std::lock_guard lock(hookMutex_);
    hook = exitHook_;
  }
  if (hook) hook();
}

void MainWindow::onFullscreenExit(std::function<void()> hook) {
  std::lock_guard lock(hookMutex_);
  exitHook_ = std::move(hook);
}

namespace {

// The system's save dialog with the caller's settings; a path, the error
// kCancelledByUser, or the failing call's text.
Result<std::string> showSaveDialog(HWND owner, const SaveDialogOptions& options) {
  ComPtr<IFileSaveDialog> dialog;
  if (auto made = check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&dialog)),
                        "creating the save dialog");
      !made) {
    return fail(made.error());
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  if (auto got = check(dialog->GetOptions(&flags), "reading the save dialog's options"); !got) {
    return fail(got.error());
  }
  // Only file-system paths: the exports write with ordinary file calls. The
  // system's dialog always offers a new folder (canCreateFolders has nothing
  // to switch off there).
  flags |= FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN;
  if (auto set = check(dialog->SetOptions(flags), "setting the save dialog's options"); !set) {
    return fail(set.error());
  }
  if (!options.initialFolder.empty()) {
    ComPtr<IShellItem> folder;
    // A folder that no longer exists leaves the dialog at its own default place.
    if (SUCCEEDED(SHCreateItemFromParsingName(wide(options.initialFolder).c_str(), nullptr,
                                              IID_PPV_ARGS(&folder)))) {
      if (auto set = check(dialog->SetFolder(folder.Get()), "setting the save dialog's folder");
          !set) {
        return fail(set.error());
      }
    }
  }
  if (!options.proposedName.empty()) {
    if (auto set = check(dialog->SetFileName(wide(options.proposedName).c_str()),
                         "setting the save dialog's file name");
        !set) {
      return fail(set.error());
    }
  }
  const std::wstring filterName = wide(options.filterName);
  const std::wstring filterPattern = wide(options.filterPattern);
  if (!options.filterPattern.empty()) {
    const COMDLG_FILTERSPEC filter{filterName.c_str(), filterPattern.c_str()};
    if (auto set = check(dialog->SetFileTypes(1, &filter), "setting the save dialog's filter");
        !set) {
      return fail(set.error());
    }
  }
  if (!options.defaultExtension.empty()) {
    std::string extension = options.defaultExtension;
    if (extension.front() == '.') extension.erase(0, 1);
    if (auto set = check(dialog->SetDefaultExtension(wide(extension).c_str()),
                         "setting the save dialog's default extension");
        !set) {
      return fail(set.error());
    }
  }

  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return fail(kCancelledByUser);
  if (auto ok = check(shown, "showing the save dialog"); !ok) return fail(ok.error());
  ComPtr<IShellItem> chosen;
  if (auto got = check(dialog->GetResult(&chosen), "reading the chosen file"); !got) {
    return fail(got.error());
  }
  LPWSTR path = nullptr;
  if (auto got = check(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path), "reading the chosen path");
      !got) {
    return fail(got.error());
  }
  return takeString(path);
}

}  // namespace

Result<std::string> MainWindow::saveDialog(const SaveDialogOptions& options) {
  auto outcome = std::make_shared<Result<std::string>>(fail("the window has been closed"));
  ui_.run([this, options, outcome](const std::shared_ptr<UiTask>& task) {
    if (window_) *outcome = showSaveDialog(window_, options);
    task->finish();
  });
  return *outcome;
}

}  // namespace quilvane::shell::webview2
