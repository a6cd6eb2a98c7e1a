// What every workbook the host writes shares: the path rules and the writer's errors.
#include "workbook_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "file_extension.h"

#ifdef _WIN32
// Windows' C library calls close-on-exec "not inherited".
#define O_CLOEXEC O_NOINHERIT
#endif

namespace quilvane {
namespace {

constexpr std::size_t kMaxPathUnits = 207;

// Length in UTF-16 code units: one per character, two for characters beyond
// U+FFFF (four-byte UTF-8 sequences). Stray bytes count as one each.
std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

bool isWorkbookPath(std::string_view path) {
  constexpr std::array<std::string_view, 5> kWorkbookExtensions = {".xlsx", ".xlsm", ".xltx",
                                                                   ".xltm", ".xlam"};
  const std::string_view extension = extensionOf(path);
  return std::any_of(kWorkbookExtensions.begin(), kWorkbookExtensions.end(),
                     [&](std::string_view known) { return sameExtension(extension, known); });
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" at `at`.
bool escapeAt(std::string_view text, std::size_t at) {
  if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
    return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                     text.begin() + static_cast<std::ptrdiff_t>(at) + 6, isHexDigit);
}

}  // namespace

std::string cellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\0') {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (escapeAt(text, at)) {
      out += "_x005F_";  // the underscore, escaped; the rest follows as it is
    } else {
      out += text[at];
    }
  }
  return out;
}

lxw_error writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, std::string_view text) {
  const std::string cell = cellText(text);
  return worksheet_write_string(sheet, row, column, cell.c_str(), nullptr);
}

Status checkWorkbookPath(const std::string& path) {
  if (utf16Length(path) > kMaxPathUnits) {
    return fail("file path length exceeds maximum limit " + std::to_string(kMaxPathUnits) +
                " characters");
  }
  if (!isWorkbookPath(path)) return fail("unsupported workbook file format");
  // The writer reports only "error creating output xlsx file"; opening the
  // target first gives the user the file system's own reason.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  ::close(fd);
  return success();
}

Status fromWriter(lxw_error error) {
  if (error == LXW_NO_ERROR) return success();
  return fail(lxw_strerror(error));
}

}  // namespace quilvane
