#pragma once
// Hands work to the GTK main thread. GTK and WebKit objects may only be touched
// there; request threads post work here and, where the caller must wait, block
// until the work signals completion or the application shuts down.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quilvane::shell::gtk {

bool onMainThread();

// Runs `work` on the main thread without waiting.
void post(std::function<void()> work);

struct UiState {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
};

// One caller waiting for the main thread. `finish` is called on the main thread,
// at once or later (a dialog's response, a window-state event).
class UiTask {
 public:
  explicit UiTask(std::shared_ptr<UiState> state) : state_(std::move(state)) {}
  void finish();

 private:
  friend class UiThread;
  std::shared_ptr<UiState> state_;
  bool done_ = false;  // guarded by state_->mutex
};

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
