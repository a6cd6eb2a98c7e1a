#pragma once
// The class record as a workbook the user saves with the main window's save
// dialog (proposed name: the class name made safe + "-课堂记录.xlsx").
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop_service.h"
#include "shell.h"

namespace quilvane {

inline constexpr const char* kRecordSuffix = "-课堂记录.xlsx";

shell::SaveDialogOptions recordDialogOptions(const std::string& directory,
                                             std::string_view className);

// The class is named as it is now in the stored roster or, for a class no
// longer there, as in its newest entry; with neither, "找不到所选班级" and no
// dialog. "" without error when the dialog gave no path. The summary counts
// today, this week and this month around `nowMs` in the local time zone.
Result<std::string> exportRecord(const Desktop& desktop, const std::string& classId,
                                 std::int64_t nowMs);

}  // namespace quilvane
