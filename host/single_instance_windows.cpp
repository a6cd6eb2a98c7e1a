// The claim on a data folder under Windows: "quilvane.lock" in the folder,
// opened with no sharing, so no other process can open it while this one
// lives (the system closes it however the process ends), and three named
// events derived from the folder's path on which the holder hears later starts
// and answers them: shown, or going. Named objects vanish with their last
// handle, so nothing goes stale.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <thread>

#include "holder_wait.h"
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
  WindowsFolderClaim(HANDLE lock, HANDLE asked, HANDLE answered, HANDLE going)
      : lock_(lock),
        asked_(asked),
        answered_(answered),
        going_(going),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (asked_ && answered_ && going_ && stop_) thread_ = std::thread([this] { serve(); });
  }

  ~WindowsFolderClaim() override {
    if (thread_.joinable()) {
      SetEvent(stop_);
      thread_.join();
    }
    for (HANDLE handle : {stop_, going_, answered_, asked_, lock_})
      if (handle) CloseHandle(handle);
  }

  void onActivate(std::function<bool()> activate) override {
    std::lock_guard guard(mutex_);
    hooked_ = hooked_ || static_cast<bool>(activate);
    activate_ = std::move(activate);
  }

 private:
  void serve() {
    const HANDLE waits[] = {stop_, asked_};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      bool shown = false;
      {
        std::lock_guard guard(mutex_);
        shown = activate_ ? activate_() : !hooked_;
      }
      SetEvent(shown ? answered_ : going_);
    }
  }

  HANDLE lock_;
  HANDLE asked_;
  HANDLE answered_;
  HANDLE going_;
  HANDLE stop_;
  std::mutex mutex_;
  std::function<bool()> activate_;
  bool hooked_ = false;  // a hook was set once: without one now, the window is gone
  std::thread thread_;
};

using Answer = HolderAnswer;

// Asks the holder to show its window.
Answer askHolder(const std::string& folder) {
  const HANDLE asked = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName(folder, L"show").c_str());
  const HANDLE answered = OpenEventW(SYNCHRONIZE, FALSE, eventName(folder, L"shown").c_str());
  const HANDLE going = OpenEventW(SYNCHRONIZE, FALSE, eventName(folder, L"going").c_str());
  Answer answer = Answer::Unreachable;
  if (asked && answered && going) {
    // The holder may take the foreground from this start, which the user just made.
    AllowSetForegroundWindow(ASFW_ANY);
    const HANDLE answers[] = {answered, going};
    if (!SetEvent(asked)) {
      answer = Answer::Silent;
    } else {
      switch (WaitForMultipleObjects(2, answers, FALSE, kAnswerWaitMs)) {
        case WAIT_OBJECT_0: answer = Answer::Shown; break;
        case WAIT_OBJECT_0 + 1: answer = Answer::Going; break;
        default: answer = Answer::Silent; break;
      }
    }
  }
  for (HANDLE handle : {asked, answered, going})
    if (handle) CloseHandle(handle);
  return answer;
}

// The lock file, opened with no sharing; INVALID_HANDLE_VALUE with the
// system's error otherwise.
HANDLE openLock(const std::wstring& wideLock) {
  HANDLE lock = CreateFileW(wideLock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A folder this user may only read: an existing lock file still serves,
    // and the store then says what is wrong.
    lock = CreateFileW(wideLock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return lock;
}

}  // namespace

Result<InstanceClaim> claimDataFolder(const std::string& dataFolder) {
  const std::string lockPath = dataFolder + "\\" + kLockName;
  const std::wstring wideLock = platform::pathFromUtf8(lockPath).wstring();
  // No sharing: a second open anywhere fails with a sharing violation. Held
  // by another process: ask it for its window. One whose window goes is
  // waited for; the file comes free when it ends, however it ends.
  HolderWait wait(HolderWait::Clock::now());
  HANDLE lock = INVALID_HANDLE_VALUE;
  while ((lock = openLock(wideLock)) == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) return fail(systemError("open " + lockPath, error));
    const Answer answer = askHolder(dataFolder);
    switch (wait.after(answer, HolderWait::Clock::now())) {
      case HolderWait::Next::GiveUp: return InstanceClaim{nullptr, answer == Answer::Shown};
      case HolderWait::Next::AskAgainSoon:
        Sleep(static_cast<DWORD>(HolderWait::kPause.count()));
        break;
      case HolderWait::Next::AskAgainNow: break;
    }
  }
  // Auto-reset events: one request, one answer. Without them the claim still
  // holds; later starts then say that the folder is in use.
  HANDLE asked = CreateEventW(nullptr, FALSE, FALSE, eventName(dataFolder, L"show").c_str());
  HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, eventName(dataFolder, L"shown").c_str());
  HANDLE going = CreateEventW(nullptr, FALSE, FALSE, eventName(dataFolder, L"going").c_str());
  return InstanceClaim{std::make_unique<WindowsFolderClaim>(lock, asked, answered, going), false};
}

}  // namespace quilvane
