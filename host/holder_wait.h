#pragma once
// What a later start does with each answer of the program that holds its
// data folder, while the folder's lock stays taken: the same on every
// platform, whose claim code only takes the lock and asks.
#include <chrono>

#include "single_instance.h"

namespace quilvane {

enum class HolderAnswer {
  Shown,        // its window is up: this start ends, the window raised
  Going,        // its window closes: wait for it to end
  Silent,       // asked, but no answer came in time
  Unreachable,  // could not be asked (it is starting, or just ending)
};

class HolderWait {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Next { AskAgainNow, AskAgainSoon, GiveUp };

  explicit HolderWait(Clock::time_point start)
      : closingUntil_(start + std::chrono::seconds(kClosingHolderWaitSeconds)),
        reachUntil_(start + kReachFor) {}

  Next after(HolderAnswer answer, Clock::time_point now) {
    switch (answer) {
      case HolderAnswer::Shown: return Next::GiveUp;
      case HolderAnswer::Silent:
        // A holder that ends while it is asked never answers: only a second
        // silence, with the lock still held after the first, is a holder
        // that hangs.
        if (silentBefore_) return Next::GiveUp;
        silentBefore_ = true;
        return Next::AskAgainNow;
      case HolderAnswer::Going:
        if (now >= closingUntil_) return Next::GiveUp;
        // Between the end of its means of answering and the lock's release, a
        // holder that goes is unreachable for a moment.
        reachUntil_ = now + kReachFor;
        return Next::AskAgainSoon;
      case HolderAnswer::Unreachable: return now >= reachUntil_ ? Next::GiveUp : Next::AskAgainSoon;
    }
    return Next::GiveUp;
  }

  // Between two asks.
  static constexpr auto kPause = std::chrono::milliseconds(50);

 private:
  // How long a holder may stay unreachable: it opens its means of answering
  // right after it takes the lock, before anything slow.
  static constexpr auto kReachFor = std::chrono::seconds(3);

  Clock::time_point closingUntil_;
  Clock::time_point reachUntil_;
  bool silentBefore_ = false;
};

}  // namespace quilvane
