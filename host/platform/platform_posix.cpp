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

namespace {

Status fileError(const std::string& path, int error) {
  return fail(path + ": " + std::strerror(error));
}

// Writes all of `bytes` to a file opened for writing; false with errno set.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Status writePrivateFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fileError(path, errno);
  if (!writeAll(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    return fileError(path, error);
  }
  if (::close(fd) != 0) return fileError(path, errno);
  return success();
}

Status replacePrivateFile(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fileError(temporary, errno);
  // A full disk shows here (or at fsync): the old file is left as it was.
  bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return success();
  if (written) error = errno;
  ::unlink(temporary.c_str());
  return fileError(written ? path : temporary, error);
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
