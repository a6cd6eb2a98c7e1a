#pragma once
// One running program per data folder. The first start claims the folder for
// as long as its process lives (the claim can never outlive it, so a crashed
// start leaves nothing behind to clean up); a later start on the same folder
// asks the running one to bring its window to the front and gets no claim.
// While the running one's window goes, a later start waits for it to end and
// then claims the folder itself, so the teacher always ends with one window.
// The platform's own means (a file lock and a local socket here) stay behind
// this interface.
#include <functional>
#include <memory>
#include <string>

#include "result.h"

namespace quilvane {

class FolderClaim {
 public:
  virtual ~FolderClaim() = default;
  // Runs `activate` (on a thread of the claim's own) whenever a later start
  // on the folder asks for the window. It says whether the window is up and
  // stays (true); false, or an empty function set once the window is gone,
  // makes the later start wait for this claim to end and then start anew.
  // Requests that arrive before a hook is set count as shown: the window is
  // about to show.
  virtual void onActivate(std::function<bool()> activate) = 0;
};

struct InstanceClaim {
  std::unique_ptr<FolderClaim> claim;  // empty: another process holds the folder
  bool activated = false;              // without a claim: that process was reached
};

// Takes the claim on `dataFolder` (which must exist), or asks its holder to
// show its window. While the holder's window goes this waits (at most
// kClosingHolderWaitSeconds) for the holder to end, then takes the claim. Fails only
// when the folder cannot be claimed at all.
Result<InstanceClaim> claimDataFolder(const std::string& dataFolder);

// A closing program waits for the page's saves (5 s at most) and then for the
// calls already under way, each of which may wait out a locked database; past
// this a holder that keeps saying its window goes is taken for stuck.
inline constexpr int kClosingHolderWaitSeconds = 60;

inline constexpr const char* kAlreadyRunning =
    "Quilvane 已经在使用这个数据文件夹，但没有回应，请先关闭正在运行的 Quilvane";

}  // namespace quilvane
