#pragma once
// Inside the storage library only: what the ranking and the record workbooks
// share (xlsxwriter's types appear here, so this header stays out of the host).
#include <xlsxwriter.h>

#include <memory>
#include <string>

#include "result.h"

namespace quilvane {

// At most 207 UTF-16 code units and a workbook extension, as the writer itself
// demands; then the file is created (or emptied) so that a folder that cannot
// be written reports the file system's reason, not the writer's vague one.
Status checkWorkbookPath(const std::string& path);

Status fromWriter(lxw_error error);

// Closing is what saves an xlsxwriter workbook, so its error is the save's;
// the closer runs only on a way out that already failed.
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookCloser>;

}  // namespace quilvane
