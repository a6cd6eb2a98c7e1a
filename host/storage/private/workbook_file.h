#pragma once
// Inside the storage library only: what the ranking and the record workbooks
// share (xlsxwriter's types appear here, so this header stays out of the host).
#include <xlsxwriter.h>

#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace quilvane {

// At most 207 UTF-16 code units and a workbook extension, as the writer itself
// demands; then the file is created (or emptied) so that a folder that cannot
// be written reports the file system's reason, not the writer's vague one.
Status checkWorkbookPath(const std::string& path);

Status fromWriter(lxw_error error);

// A text cell that reads back as `text`: the writer takes C strings, so a
// NUL would cut the text (it becomes U+FFFD, as the host's repairs do), and a
// run that reads as the format's own escape of a character ("_x" with four
// hex digits and "_") gets its underscore escaped ("_x005F_"). The writer
// itself escapes the other control characters.
std::string cellText(std::string_view text);
lxw_error writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, std::string_view text);

// Closing is what saves an xlsxwriter workbook, so its error is the save's;
// the closer runs only on a way out that already failed.
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookCloser>;

}  // namespace quilvane
