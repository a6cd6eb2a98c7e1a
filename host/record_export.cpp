#include "record_export.h"

#include <optional>

#include "exports.h"
#include "record_store.h"
#include "record_workbook.h"
#include "roster_store.h"

namespace quilvane {
namespace {

// The class's name in the stored document, if the class is there.
Result<std::optional<std::string>> storedClassName(const Desktop& desktop,
                                                   const std::string& classId) {
  auto snapshot = loadSnapshot(*desktop.db);
  if (!snapshot) return fail(snapshot.error());
  const std::optional<RosterState>& state = snapshot.value().state;
  if (!state) return std::optional<std::string>();
  if ((!state->classes || state->classes->empty()) && classId == "default")
    return std::optional<std::string>("默认班级");
  if (state->classes)
    for (const ClassRoster& candidate : *state->classes)
      if (candidate.id == classId) return std::optional<std::string>(candidate.name);
  return std::optional<std::string>();
}

}  // namespace

shell::SaveDialogOptions recordDialogOptions(const std::string& directory,
                                             std::string_view className) {
  shell::SaveDialogOptions options = rankingDialogOptions(directory, className);
  options.proposedName = safeClassName(className) + kRecordSuffix;
  return options;
}

Result<std::string> exportRecord(const Desktop& desktop, const std::string& classId,
                                 std::int64_t nowMs) {
  auto name = storedClassName(desktop, classId);
  if (!name) return fail(name.error());
  auto record = loadRecord(*desktop.db, classId);
  if (!record) return fail(record.error());
  const std::vector<RecordEntry>& entries = record.value().entries;
  if (!name.value() && entries.empty()) return fail(kClassNotFound);
  const std::string className = name.value() ? *name.value() : entries.back().className;

  if (desktop.window == nullptr) return std::string();
  auto target = desktop.window->saveDialog(recordDialogOptions(desktop.directory, className));
  if (!target) return fail(target.error());
  if (target.value().empty()) return std::string();

  std::string path = withExtension(std::move(target.value()), ".xlsx");
  if (Status written = writeRecord(path, entries, nowMs); !written) return fail(written.error());
  return path;
}

}  // namespace quilvane
