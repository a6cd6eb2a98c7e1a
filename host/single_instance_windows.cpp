// The claim on a data folder under Windows: "quilvane.lock" in the folder,
// opened with no sharing, so no other process can open it while this one
// lives (the system closes it however the process ends), and two named events
// derived from the folder's path on which the holder hears later starts and
// answers them. Named objects vanish with their last handle, so nothing goes
// stale.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform.h"
#include "single_instance.h"

namespace quilvane {
namespace {

constexpr const char* kLockName = "quilvane.lock";
constexpr DWORD kAnswerWaitMs = 3000;

std::string systemError(const std::string& what, DWORD error) {
  return what + ": " + platform::utf8FromWide(platform::systemMessage(error));
}

// "Local\quilvane-" and 16 hex digits of the FNV-1a hash of the folder's
// canonical path in lower case (Windows paths ignore case), then `suffix`.
std::wstring eventName(const std::string& folder, const wchar_t* suffix) {
  std::error_code ignored;
  std::wstring path =
      std::filesystem::weakly_canonical(platform::pathFromUtf8(folder), ignored).wstring();
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : path) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\quilvane-%016llx-%ls", static_cast<unsigned long long>(hash),
                suffix);
  return name;
}

class WindowsFolderClaim final : public FolderClaim {
 public:
  WindowsFolderClaim(HANDLE lock, HANDLE asked, HANDLE answered)
      : lock_(lock),
        asked_(asked),
        answered_(answered),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (asked_ && answered_ && stop_) thread_ = std::thread([this] { serve(); });
  }

  ~WindowsFolderClaim() override {
    if (thread_.joinable()) {
      SetEvent(stop_);
      thread_.join();
    }
    for (HANDLE handle : {stop_, answered_, asked_, lock_})
      if (handle) CloseHandle(handle);
  }

  void onActivate(std::function<void()> activate) override {
    std::lock_guard guard(mutex_);
    activate_ = std::move(activate);
  }

 private:
  void serve() {
    const HANDLE waits[] = {stop_, asked_};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      {
        std::lock_guard guard(mutex_);
        if (activate_) activate_();
      }
      SetEvent(answered_);
    }
  }

  HANDLE lock_;
  HANDLE asked_;
  HANDLE answered_;
  HANDLE stop_;
  std::mutex mutex_;
  std::function<void()> activate_;
  std::thread thread_;
};

// Asks the holder to show its window; true once it has answered.
bool reachHolder(const std::string& folder) {
  const HANDLE asked = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName(folder, L"show").c_str());
  const HANDLE answered = OpenEventW(SYNCHRONIZE, FALSE, eventName(folder, L"shown").c_str());
  bool reached = false;
  if (asked && answered) {
    // The holder may take the foreground from this start, which the user just made.
    AllowSetForegroundWindow(ASFW_ANY);
    reached = SetEvent(asked) && WaitForSingleObject(answered, kAnswerWaitMs) == WAIT_OBJECT_0;
  }
  if (asked) CloseHandle(asked);
  if (answered) CloseHandle(answered);
  return reached;
}

}  // namespace

Result<InstanceClaim> claimDataFolder(const std::string& dataFolder) {
  const std::string lockPath = dataFolder + "\\" + kLockName;
  const std::wstring wideLock = platform::pathFromUtf8(lockPath).wstring();
  // No sharing: a second open anywhere fails with a sharing violation.
  HANDLE lock = CreateFileW(wideLock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A folder this user may only read: an existing lock file still serves,
    // and the store then says what is wrong.
    lock = CreateFileW(wideLock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (lock == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return InstanceClaim{nullptr, reachHolder(dataFolder)};
    return fail(systemError("open " + lockPath, error));
  }
  // Auto-reset events: one request, one answer. Without them the claim still
  // holds; later starts then say that the folder is in use.
  HANDLE asked = CreateEventW(nullptr, FALSE, FALSE, eventName(dataFolder, L"show").c_str());
  HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, eventName(dataFolder, L"shown").c_str());
  return InstanceClaim{std::make_unique<WindowsFolderClaim>(lock, asked, answered), false};
}

}  // namespace quilvane
