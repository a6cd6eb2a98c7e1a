#pragma once
// The main window: a Win32 top-level window whose client area is the web
// view's controller.
#include <functional>
#include <mutex>
#include <string>

#include "com.h"
#include "shell.h"
#include "ui_thread.h"

namespace quilvane::shell::webview2 {

// The board's background (page/style.css, :root): the window's and the
// view's before the page has drawn.
inline constexpr COLORREF kBoardBackground = RGB(0x18, 0x16, 0x26);

class MainWindow final : public Window {
 public:
  // Window thread only. Creates and shows the window, centred on the screen.
  // `closed` runs once when the window is destroyed.
  MainWindow(const WindowOptions& options, UiThread& ui, std::function<void()> closed);
  ~MainWindow() override;

  void setFullscreen(bool on) override;
  Result<std::string> saveDialog(const SaveDialogOptions& options) override;
  void onFullscreenExit(std::function<void()> hook) override;
  std::string name() const override { return "main"; }

  // Window thread only from here on.
  HWND handle() const { return window_; }
  // Places the web view in the client area; null detaches it.
  void attach(ComPtr<ICoreWebView2Controller> controller);
  ICoreWebView2Controller* controller() const { return controller_.Get(); }
  // The page asked for or gave up document fullscreen: the window follows.
  void contentFullscreenChanged(bool contains) { applyFullscreen(contains); }
  // Asked before the window closes: true keeps it open for now (the page is
  // finishing its saves and the hook destroys the window itself later).
  void onCloseRequested(std::function<bool()> hook) { closeRequested_ = std::move(hook); }
  // The user's session (logoff, shutdown, restart): Windows asks whether it
  // may end it, then says whether it does. The browser's processes may go
  // once it has asked; once the hook returns from kEnds, Windows may end the
  // program at any moment.
  enum class Session { kMayEnd, kGoesOn, kEnds };
  void onSession(std::function<void(Session)> hook) { session_ = std::move(hook); }
  // Shows the window in front, restored when it was minimised.
  void present();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void fitView();
  void applyFullscreen(bool on);

  WindowOptions options_;
  UiThread& ui_;
  std::function<void()> closed_;
  std::function<bool()> closeRequested_;
  std::function<void(Session)> session_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
  // Window thread only:
  bool fullscreen_ = false;
  LONG_PTR windowedStyle_ = 0;
  WINDOWPLACEMENT windowedPlacement_{};

  std::mutex hookMutex_;
  std::function<void()> exitHook_;
};

}  // namespace quilvane::shell::webview2
