#include "ui_thread.h"

#include <glib.h>

namespace quilvane::shell::gtk {

bool onMainThread() { return g_main_context_is_owner(g_main_context_default()); }

void post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void UiTask::finish() {
  std::lock_guard lock(state_->mutex);
  done_ = true;
  state_->changed.notify_all();
}

bool UiThread::run(std::function<void(std::shared_ptr<UiTask>)> start) {
  auto task = std::make_shared<UiTask>(state_);
  if (onMainThread()) {
    start(task);
    return true;
  }
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped) return false;
  }
  post([start = std::move(start), task] { start(task); });
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return task->done_ || state_->stopped; });
  return task->done_;
}

void UiThread::shutdown() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->changed.notify_all();
}

}  // namespace quilvane::shell::gtk
