// The platform seam on Windows: wide-character calls throughout, so that any
// folder name (Chinese ones included) works whatever the ANSI code page is.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"

namespace quilvane::platform {
namespace fs = std::filesystem;
namespace {

// The system's own text for an error code, or "system error N".
std::string systemText(DWORD code) {
  const std::wstring text = systemMessage(code);
  if (text.empty()) return "system error " + std::to_string(code);
  return utf8FromWide(text);
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

std::string utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  }
  return text;
}

std::wstring systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

Result<fs::path> programFolder() {
  // The path may be longer than MAX_PATH; grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail("GetModuleFileNameW: " + systemText(GetLastError()));
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

Status makeFolders(const fs::path& folder) {
  // The drive or share itself is never created, only the folders below it.
  fs::path built = folder.root_path();
  for (const fs::path& part : folder.relative_path()) {
    built /= part;
    if (CreateDirectoryW(built.c_str(), nullptr)) continue;
    const DWORD cause = GetLastError();
    const DWORD attributes = GetFileAttributesW(built.c_str());
    if (cause == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    return fail("mkdir " + utf8FromPath(built) + ": " + systemText(cause));
  }
  return success();
}

// Through the C library rather than CreateFileW, so that a failure reads like
// the ranking workbook's (the C library's text for the same cause).
Status writePrivateFile(const std::string& path, std::string_view bytes) {
  const auto fileError = [&path](int error) { return fail(path + ": " + std::strerror(error)); };
  const fs::path target = pathFromUtf8(path);
  const int fd = _wopen(target.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return fileError(errno);
  while (!bytes.empty()) {
    const unsigned chunk =
        bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
    const int written = _write(fd, bytes.data(), chunk);
    if (written < 0) {
      const int error = errno;
      _close(fd);
      return fileError(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (_close(fd) != 0) return fileError(errno);
  return success();
}

Status replacePrivateFile(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  if (Status written = writePrivateFile(temporary, bytes); !written) {
    _wremove(pathFromUtf8(temporary).c_str());
    return written;
  }
  // WRITE_THROUGH: the call returns once the move (and the data) is on the disk.
  if (MoveFileExW(pathFromUtf8(temporary).c_str(), pathFromUtf8(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return success();
  const DWORD error = GetLastError();
  _wremove(pathFromUtf8(temporary).c_str());
  return fail(path + ": " + systemText(error));
}

std::string datedLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(stamp) + " " + std::string(message);
}

}  // namespace quilvane::platform
