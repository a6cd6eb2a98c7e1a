#pragma once
// One running program per data folder. The first start claims the folder for
// as long as its process lives (the claim can never outlive it, so a crashed
// start leaves nothing behind to clean up); a later start on the same folder
// asks the running one to bring its window to the front and gets no claim.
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
  // on the folder asks for the window; an empty function stops that. Requests
  // that arrive before a hook is set are dropped: the window is about to show.
  virtual void onActivate(std::function<void()> activate) = 0;
};

struct InstanceClaim {
  std::unique_ptr<FolderClaim> claim;  // empty: another process holds the folder
  bool activated = false;              // without a claim: that process was reached
};

// Takes the claim on `dataFolder` (which must exist), or asks its holder to
// show its window. Fails only when the folder cannot be claimed at all.
Result<InstanceClaim> claimDataFolder(const std::string& dataFolder);

inline constexpr const char* kAlreadyRunning =
    "Quilvane 已经在使用这个数据文件夹，但没有回应，请先关闭正在运行的 Quilvane";

}  // namespace quilvane
