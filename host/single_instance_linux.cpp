// The claim on a data folder under Linux: an flock on "quilvane.lock" in the
// folder, which the kernel drops when the process ends however it ends, and
// an abstract-namespace Unix socket named after the folder's path, on which
// the holder hears later starts. Abstract names vanish with their process as
// well, so neither leaves anything on disk to go stale.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "holder_wait.h"
#include "single_instance.h"

namespace quilvane {
namespace {

constexpr const char* kLockName = "quilvane.lock";
constexpr int kAnswerWaitMs = 3000;
// The holder's one-byte answers: its window is up, or it is going.
constexpr char kShown = '1';
constexpr char kGoing = '0';

std::string systemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// "quilvane-" and 16 hex digits of the FNV-1a hash of the folder's canonical
// path, in the abstract namespace (leading NUL, not NUL-terminated).
sockaddr_un socketAddress(const std::string& folder, socklen_t& length) {
  std::error_code ignored;
  const std::string path = std::filesystem::weakly_canonical(folder, ignored).string();
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  const int size =
      std::snprintf(name, sizeof name, "quilvane-%016llx", static_cast<unsigned long long>(hash));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(size));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

class LinuxFolderClaim final : public FolderClaim {
 public:
  LinuxFolderClaim(int lock, int listener) : lock_(lock), listener_(listener) {
    if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
  }

  ~LinuxFolderClaim() override {
    if (listener_ >= 0) {
      ::shutdown(listener_, SHUT_RDWR);  // wakes the accept below
      thread_.join();
      ::close(listener_);
    }
    ::close(lock_);
  }

  void onActivate(std::function<bool()> activate) override {
    std::lock_guard guard(mutex_);
    hooked_ = hooked_ || static_cast<bool>(activate);
    activate_ = std::move(activate);
  }

 private:
  void serve() {
    for (;;) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      // Only this user's own starts may ask for the window.
      ucred credentials{};
      socklen_t size = sizeof credentials;
      if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
          credentials.uid == ::getuid()) {
        bool shown = false;
        {
          std::lock_guard guard(mutex_);
          shown = activate_ ? activate_() : !hooked_;
        }
        const char answer = shown ? kShown : kGoing;
        [[maybe_unused]] const ssize_t sent = ::send(peer, &answer, 1, MSG_NOSIGNAL);
      }
      ::close(peer);
    }
  }

  const int lock_;
  const int listener_;
  std::mutex mutex_;
  std::function<bool()> activate_;
  bool hooked_ = false;  // a hook was set once: without one now, the window is gone
  std::thread thread_;
};

using Answer = HolderAnswer;

// Asks the holder to show its window.
Answer askHolder(const sockaddr_un& address, socklen_t length) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::Silent;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return Answer::Unreachable;
  }
  pollfd wait{fd, POLLIN, 0};
  char answer = 0;
  const bool answered = ::poll(&wait, 1, kAnswerWaitMs) == 1 && ::recv(fd, &answer, 1, 0) == 1;
  ::close(fd);
  if (!answered) return Answer::Silent;
  return answer == kShown ? Answer::Shown : Answer::Going;
}

}  // namespace

Result<InstanceClaim> claimDataFolder(const std::string& dataFolder) {
  const std::string lockPath = dataFolder + "/" + kLockName;
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock needs no write access: an existing lock file in a folder this user
  // may only read still serves, and the store then says what is wrong.
  if (lock < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    lock = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock < 0) return fail(systemError("open " + lockPath, errno));

  socklen_t length = 0;
  const sockaddr_un address = socketAddress(dataFolder, length);
  // Held by another process: ask it for its window. One whose window goes is
  // waited for; the lock comes free when it ends, however it ends.
  HolderWait wait(HolderWait::Clock::now());
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(lock);
      return fail(systemError("flock " + lockPath, error));
    }
    const Answer answer = askHolder(address, length);
    switch (wait.after(answer, HolderWait::Clock::now())) {
      case HolderWait::Next::GiveUp:
        ::close(lock);
        return InstanceClaim{nullptr, answer == Answer::Shown};
      case HolderWait::Next::AskAgainSoon: std::this_thread::sleep_for(HolderWait::kPause); break;
      case HolderWait::Next::AskAgainNow: break;
    }
  }

  // Without a socket the claim still holds; later starts then say that the
  // folder is in use instead of bringing the window up.
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener >= 0 &&
      (::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
       ::listen(listener, 8) != 0)) {
    ::close(listener);
    listener = -1;
  }
  return InstanceClaim{std::make_unique<LinuxFolderClaim>(lock, listener), false};
}

}  // namespace quilvane
