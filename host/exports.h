#pragma once
// The two files the page exports through the host: the indented JSON backup
// of the whole board and the ranking workbook of one class. Both ask for the
// target with the main window's save dialog.
#include <string>
#include <string_view>

#include "desktop_service.h"
#include "roster.h"
#include "shell.h"

namespace quilvane {

inline constexpr const char* kBackupName = "Quilvane-名单备份.json";
inline constexpr const char* kRankingSuffix = "-排行榜.xlsx";
inline constexpr const char* kClassNotFound = "找不到所选班级";

// The extension of `path` is the part from its last '.', unless a '/' or '\'
// follows it. When that differs from `required` (letter case ignored), the
// required extension is appended to the whole path.
std::string withExtension(std::string path, std::string_view required);

// Characters below U+0020 and < > : " / \ | ? * each become one '-'.
std::string safeClassName(std::string_view name);

shell::SaveDialogOptions backupDialogOptions(const std::string& directory);
shell::SaveDialogOptions rankingDialogOptions(const std::string& directory,
                                              std::string_view className);

// Validates before any dialog. "" without error when the dialog gave no path.
Result<std::string> exportBackup(const Desktop& desktop, const RosterState& state);

// Ranks the class as stored, not as the page shows it. "" without error, and
// no dialog, when nothing was ever saved.
Result<std::string> exportRanking(const Desktop& desktop, const std::string& classId);

// Writes `bytes` to `path`, creating it with mode 0600 or replacing its
// content. A failure carries the file system's text.
Status writePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace quilvane
