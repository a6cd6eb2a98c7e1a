#pragma once
// What start-up and the exports need from the operating system, behind one
// seam: the POSIX version (platform_posix.cpp) and the Windows one
// (platform_windows.cpp). Texts crossing this seam are UTF-8 on every system;
// only the Windows side turns them into UTF-16 for its file calls.
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace quilvane::platform {

// The folder that holds the running executable.
Result<std::filesystem::path> programFolder();

// Creates `folder` and any missing parents (mode 0755 less the umask where the
// system has modes); an existing folder is no error, anything else in the way is.
Status makeFolders(const std::filesystem::path& folder);

// Writes `bytes` to `path` (UTF-8), creating it (mode 0600 where the system has
// modes) or replacing its content. A failure carries the file system's text.
Status writePrivateFile(const std::string& path, std::string_view bytes);

// The same, but whole or not at all: the bytes go to `path` + ".tmp", reach
// the disk, and then take the place of `path` in one rename. A reader (or a
// program killed halfway) finds the old content or the new, never a part.
Status replacePrivateFile(const std::string& path, std::string_view bytes);

// "YYYY/MM/DD HH:MM:SS " in local time, then `message`: the fatal start-up line.
std::string datedLine(std::string_view message);

// UTF-8 text <-> path, the same on every system (std::string conversions of
// std::filesystem::path use the ANSI code page on Windows, which cannot hold
// every name).
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

#ifdef _WIN32
// For the Windows calls of the other layers: UTF-8 <-> UTF-16, and the
// system's own text for an error code (HRESULTs included), without the line
// break it ends with; empty when the system has none.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
std::wstring systemMessage(unsigned long code);
#endif

}  // namespace quilvane::platform
