/*
 * Carries closures to the window's thread as heap pointers inside window messages. post boxes the
 * work and queues it, procedure runs it when the message loop dispatches it, and run adds the
 * waiting through the shared UiState. The constructing thread must therefore be the one that pumps
 * messages.
 */
#include "ui_thread.h"

namespace quilvane::shell::webview2 {
namespace {

constexpr UINT kRunWork = WM_APP + 1;
constexpr const wchar_t* kClassName = L"QuilvaneUiThread";

}  // namespace

UiThread::UiThread() : threadId_(GetCurrentThreadId()) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);  // fails harmlessly when already registered
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

UiThread::~UiThread() {
  shutdown();
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK UiThread::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    // Takes the box back from the message, so it is freed even if the work throws.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void UiThread::post(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped || !window_) return;
  }
  auto* boxed = new std::function<void()>(std::move(work));
  // The message owns the box only once it is queued; otherwise procedure never sees it.
  if (!PostMessageW(window_, kRunWork, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

bool UiThread::run(std::function<void(std::shared_ptr<UiTask>)> start) {
  return waitForUi(
      state_, onUiThread(), [this](std::function<void()> work) { post(std::move(work)); },
      std::move(start));
}

void UiThread::shutdown() { stopWaiting(*state_); }

}  // namespace quilvane::shell::webview2
