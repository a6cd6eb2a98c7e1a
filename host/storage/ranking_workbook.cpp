#include "ranking_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <memory>

#include "workbook_file.h"

namespace quilvane {
namespace {

Status fillSheet(lxw_worksheet* sheet, const std::vector<Member>& ranked) {
  const std::array<const char*, 3> header = {"名次", "姓名", "积分"};
  for (std::size_t column = 0; column < header.size(); ++column) {
    if (auto written = fromWriter(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                                         header[column], nullptr));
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
      error = writeText(sheet, row, 1, ranked[i].name);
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

  if (auto checked = checkWorkbookPath(path); !checked) return checked;

  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.c_str()));
  if (!workbook) return fail("cannot create the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "排行榜");
  if (sheet == nullptr) return fail("cannot add the sheet 排行榜");
  if (auto filled = fillSheet(sheet, ranked); !filled) return filled;

  return fromWriter(workbook_close(workbook.release()));
}

}  // namespace quilvane
