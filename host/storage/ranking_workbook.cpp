#include "ranking_workbook.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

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
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find_first_of("/\\", dot) != std::string_view::npos) {
    return false;
  }
  std::string extension(path.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 5> kWorkbookExtensions = {".xlsx", ".xlsm", ".xltx",
                                                                   ".xltm", ".xlam"};
  return std::find(kWorkbookExtensions.begin(), kWorkbookExtensions.end(), extension) !=
         kWorkbookExtensions.end();
}

Status checkPath(const std::string& path) {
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

// Closing is what saves an xlsxwriter workbook, so its error is the save's.
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

Status fillSheet(lxw_worksheet* sheet, const std::vector<Member>& ranked) {
  const std::array<const char*, 3> header = {"名次", "姓名", "积分"};
  for (lxw_col_t column = 0; column < header.size(); ++column) {
    if (auto written = fromWriter(worksheet_write_string(sheet, 0, column, header[column], nullptr));
        !written) {
      return written;
    }
  }
  std::int64_t rank = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    // Competition ranking: equal scores share a place, the next place skips.
    if (i == 0 || ranked[i].score != ranked[i - 1].score) rank = static_cast<std::int64_t>(i) + 1;
    const auto row = static_cast<lxw_row_t>(i + 1);
    lxw_error error = worksheet_write_number(sheet, row, 0, static_cast<double>(rank), nullptr);
    if (error == LXW_NO_ERROR) {
      error = worksheet_write_string(sheet, row, 1, ranked[i].name.c_str(), nullptr);
    }
    if (error == LXW_NO_ERROR) {
      error = worksheet_write_number(sheet, row, 2, static_cast<double>(ranked[i].score), nullptr);
    }
    if (error != LXW_NO_ERROR) return fromWriter(error);
  }
  return fromWriter(worksheet_set_column(sheet, 1, 1, 26, nullptr));
}

}  // namespace

Status writeRanking(const std::string& path, const std::vector<Member>& members) {
  // The stored list keeps its order; ties keep their class-list order.
  std::vector<Member> ranked = members;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Member& a, const Member& b) { return a.score > b.score; });

  if (auto checked = checkPath(path); !checked) return checked;

  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.c_str()));
  if (!workbook) return fail("cannot create the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "排行榜");
  if (sheet == nullptr) return fail("cannot add the sheet 排行榜");
  if (auto filled = fillSheet(sheet, ranked); !filled) return filled;

  return fromWriter(workbook_close(workbook.release()));
}

}  // namespace quilvane
