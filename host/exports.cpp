#include "exports.h"

#include <cstring>
#include <optional>
#include <vector>

#include "file_extension.h"
#include "platform.h"
#include "ranking_workbook.h"
#include "roster_codec.h"
#include "roster_store.h"
#include "roster_validation.h"

namespace quilvane {
namespace {

// The dialog either names a target, gives nothing (asked before the window
// exists), or fails; a cancel is the error "cancelled by user".
Result<std::string> askForTarget(const Desktop& desktop, const shell::SaveDialogOptions& options) {
  if (desktop.window == nullptr) return std::string();
  return desktop.window->saveDialog(options);
}

}  // namespace

std::string withExtension(std::string path, std::string_view required) {
  if (!sameExtension(extensionOf(path), required)) path += required;
  return path;
}

std::string safeClassName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // Bytes below 0x20 are exactly the control characters in UTF-8: every
    // byte of a multi-byte sequence is 0x80 or above.
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '-';
  }
  return safe;
}

shell::SaveDialogOptions backupDialogOptions(const std::string& directory) {
  return {.initialFolder = directory,
          .proposedName = kBackupName,
          .filterName = "名单备份",
          .filterPattern = "*.json",
          .defaultExtension = ".json",
          .canCreateFolders = true};
}

shell::SaveDialogOptions rankingDialogOptions(const std::string& directory,
                                              std::string_view className) {
  return {.initialFolder = directory,
          .proposedName = safeClassName(className) + kRankingSuffix,
          .filterName = "Excel 工作簿",
          .filterPattern = "*.xlsx",
          .defaultExtension = ".xlsx",
          .canCreateFolders = true};
}

Status writePrivateFile(const std::string& path, std::string_view bytes) {
  return platform::writePrivateFile(path, bytes);
}

Result<std::string> exportBackup(const Desktop& desktop, const RosterState& state) {
  // An invalid board is refused before the user is asked anything.
  if (auto valid = validateRoster(state); !valid) return fail(valid.error());
  const std::string text = encodeIndented(state);

  auto target = askForTarget(desktop, backupDialogOptions(desktop.directory));
  if (!target) return fail(target.error());
  if (target.value().empty()) return std::string();

  std::string path = withExtension(std::move(target.value()), ".json");
  if (auto written = writePrivateFile(path, text); !written) return fail(written.error());
  return path;
}

Result<std::string> exportRanking(const Desktop& desktop, const std::string& classId) {
  auto snapshot = loadSnapshot(*desktop.db);
  if (!snapshot) return fail(snapshot.error());
  if (!snapshot.value().state) return std::string();
  const RosterState& state = *snapshot.value().state;

  std::optional<ClassRoster> chosen;
  const bool withoutClasses = !state.classes || state.classes->empty();
  if (withoutClasses && classId == "default") {
    // A document without classes keeps its one class in the top-level list.
    chosen = ClassRoster{"default", "默认班级", state.members};
  } else if (state.classes) {
    for (const ClassRoster& candidate : *state.classes) {
      if (candidate.id == classId) {
        chosen = candidate;
        break;
      }
    }
  }
  if (!chosen) return fail(kClassNotFound);

  auto target = askForTarget(desktop, rankingDialogOptions(desktop.directory, chosen->name));
  if (!target) return fail(target.error());
  if (target.value().empty()) return std::string();

  std::string path = withExtension(std::move(target.value()), ".xlsx");
  const std::vector<Member> none;
  if (auto written = writeRanking(path, chosen->members ? *chosen->members : none); !written) {
    return fail(written.error());
  }
  return path;
}

}  // namespace quilvane
