// The platform seam on Linux: /proc for the executable, mkdir and open(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform.h"

namespace quilvane::platform {
namespace fs = std::filesystem;

Result<fs::path> programFolder() {
  std::error_code error;
  // The link's target is the executable itself, so neither the working directory nor the way the
  // program was started affects the answer.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("readlink /proc/self/exe: " + error.message());
  return executable.parent_path();
}

Status makeFolders(const fs::path& folder) {
  fs::path built;
  // Builds the path one part at a time, parents first: "/opt/q/data" tries "/", "/opt", "/opt/q",
  // then "/opt/q/data".
  for (const fs::path& part : folder) {
    built /= part;
    if (::mkdir(built.c_str(), 0755) == 0) continue;
    // Kept at once, because the stat below may overwrite errno.
    const int cause = errno;
    // An existing folder is no error even where this user could not create
    // it: mkdir reports the missing write permission on the parent first.
    struct stat info {};
    if (::stat(built.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      // A file in the way is reported as "not a directory", which says more than mkdir's own "file
      // exists".
      if (cause == EEXIST) return fail("mkdir " + built.string() + ": " + std::strerror(ENOTDIR));
    }
    return fail("mkdir " + built.string() + ": " + std::strerror(cause));
  }
  return success();
}

Status writePrivateFile(const std::string& path, std::string_view bytes) {
  const auto fileError = [&path](int error) { return fail(path + ": " + std::strerror(error)); };
  // The mode counts only when the file is created; an existing one keeps its permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fileError(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      return fileError(error);
    }
    // A write may take only part: if 4 of 10 bytes went out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(fd) != 0) return fileError(errno);
  return success();
}

std::string datedLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(stamp) + " " + std::string(message);
}

}  // namespace quilvane::platform
