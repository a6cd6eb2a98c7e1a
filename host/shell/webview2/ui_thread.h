#pragma once
// Hands work to the window's thread, the one that created the web view and
// runs the message loop. WebView2 objects may only be touched there; request
// threads post work here and, where the caller must wait, block until the work
// signals completion or the application shuts down.
#include <functional>
#include <memory>

#include "../ui_task.h"
#include "win32.h"

namespace quilvane::shell::webview2 {

using shell::UiState;
using shell::UiTask;

class UiThread {
 public:
  // On the thread that will run the message loop: a message-only window
  // receives the posted work.
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool onUiThread() const { return GetCurrentThreadId() == threadId_; }

  // Runs `work` on the window's thread without waiting (dropped after shutdown).
  void post(std::function<void()> work);

  // `start` runs on the window's thread and is handed the task to finish.
  // Returns true once the task is finished, false when shutdown() came first.
  // Called on that thread itself, `start` runs at once without waiting.
  bool run(std::function<void(std::shared_ptr<UiTask>)> start);

  // Releases every waiting caller; later calls return false at once.
  void shutdown();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  DWORD threadId_;
  HWND window_ = nullptr;
  std::shared_ptr<UiState> state_ = std::make_shared<UiState>();
};

}  // namespace quilvane::shell::webview2
