#pragma once
// How many crashes of the web process the window lives through: the page is
// loaded again after each one, but more than `limit` crashes within `window`
// of time end the run, so a page that crashes at once on every load cannot
// loop for ever, while a crash now and then over a long lesson never adds up.
#include <chrono>
#include <cstddef>
#include <deque>

namespace quilvane::shell {

class CrashBudget {
 public:
  using Clock = std::chrono::steady_clock;

  CrashBudget(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // Records a crash at `now`; true while the run may go on (at most `limit`
  // crashes, this one included, lie within the last `window`).
  bool crashed(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
    recent_.push_back(now);
    return recent_.size() <= limit_;
  }

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace quilvane::shell
