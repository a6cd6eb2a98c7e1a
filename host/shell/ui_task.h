#pragma once
// What both window backends share about handing work to their UI thread and
// waiting for it: a request thread posts the work and blocks until the work
// says it is finished (at once, or later: a dialog's answer, a window-state
// event) or the application shuts down. Each backend supplies only how work
// reaches its thread and how to tell that thread apart.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quilvane::shell {

struct UiState {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
};

// One caller waiting for the UI thread; `finish` is called there.
class UiTask {
 public:
  explicit UiTask(std::shared_ptr<UiState> state) : state_(std::move(state)) {}
  void finish() {
    std::lock_guard lock(state_->mutex);
    done_ = true;
    state_->changed.notify_all();
  }

 private:
  template <class Post>
  friend bool waitForUi(const std::shared_ptr<UiState>&, bool, Post&&,
                        std::function<void(std::shared_ptr<UiTask>)>);
  std::shared_ptr<UiState> state_;
  bool done_ = false;  // guarded by state_->mutex
};

// Hands `start` to the UI thread through `post` and waits until the task is
// finished (true) or the state is stopped (false). On the UI thread itself
// (`onUiThread`) `start` runs at once and nothing waits: the thread cannot wait
// for itself.
template <class Post>
bool waitForUi(const std::shared_ptr<UiState>& state, bool onUiThread, Post&& post,
               std::function<void(std::shared_ptr<UiTask>)> start) {
  auto task = std::make_shared<UiTask>(state);
  if (onUiThread) {
    start(task);
    return true;
  }
  {
    std::lock_guard lock(state->mutex);
    if (state->stopped) return false;
  }
  post([start = std::move(start), task] { start(task); });
  std::unique_lock lock(state->mutex);
  state->changed.wait(lock, [&] { return task->done_ || state->stopped; });
  return task->done_;
}

// Releases every waiting caller; later waits return false at once.
inline void stopWaiting(UiState& state) {
  std::lock_guard lock(state.mutex);
  state.stopped = true;
  state.changed.notify_all();
}

}  // namespace quilvane::shell
