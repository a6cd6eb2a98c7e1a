#pragma once
// Hands work to the GTK main thread. GTK and WebKit objects may only be touched
// there; request threads post work here and, where the caller must wait, block
// until the work signals completion or the application shuts down.
#include <functional>
#include <memory>

#include "../ui_task.h"

namespace quilvane::shell::gtk {

using shell::UiState;
using shell::UiTask;

bool onMainThread();

// Runs `work` on the main thread without waiting.
void post(std::function<void()> work);

class UiThread {
 public:
  // `start` runs on the main thread and is handed the task to finish. Returns
  // true once the task is finished, false when shutdown() came first. Called on
  // the main thread itself, `start` runs at once and the call does not wait
  // (the main thread cannot wait for itself).
  bool run(std::function<void(std::shared_ptr<UiTask>)> start);

  // Releases every waiting caller; later calls return false at once.
  void shutdown();

 private:
  std::shared_ptr<UiState> state_ = std::make_shared<UiState>();
};

}  // namespace quilvane::shell::gtk
