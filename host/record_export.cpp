#include "record_export.h"

#include <optional>
#include <unordered_set>

#include "exports.h"
#include "record_store.h"
#include "record_workbook.h"
#include "roster_store.h"

namespace quilvane {
namespace {

struct StoredClass {
  std::string name;
  std::unordered_set<std::string> members;  // ids
};

std::unordered_set<std::string> idsOf(const std::optional<std::vector<Member>>& members) {
  std::unordered_set<std::string> ids;
  if (members)
    for (const Member& member : *members) ids.insert(member.id);
  return ids;
}

// The class in the stored document, if the class is there.
Result<std::optional<StoredClass>> storedClass(const Desktop& desktop, const std::string& classId) {
  auto snapshot = loadSnapshot(*desktop.db);
  if (!snapshot) return fail(snapshot.error());
  const std::optional<RosterState>& state = snapshot.value().state;
  if (!state) return std::optional<StoredClass>();
  if ((!state->classes || state->classes->empty()) && classId == "default")
    return std::optional<StoredClass>(StoredClass{"默认班级", idsOf(state->members)});
  if (state->classes)
    for (const ClassRoster& candidate : *state->classes)
      if (candidate.id == classId)
        return std::optional<StoredClass>(StoredClass{candidate.name, idsOf(candidate.members)});
  return std::optional<StoredClass>();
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
  auto stored = storedClass(desktop, classId);
  if (!stored) return fail(stored.error());
  const std::optional<StoredClass>& klass = stored.value();
  auto record = loadRecord(*desktop.db, classId);
  if (!record) return fail(record.error());
  const std::vector<RecordEntry>& entries = record.value().entries;
  if (!klass && entries.empty()) return fail(kClassNotFound);
  const std::string className = klass ? klass->name : entries.back().className;

  if (desktop.window == nullptr) return std::string();
  auto target = desktop.window->saveDialog(recordDialogOptions(desktop.directory, className));
  if (!target) return fail(target.error());
  if (target.value().empty()) return std::string();

  std::string path = withExtension(std::move(target.value()), ".xlsx");
  const std::unordered_set<std::string> current =
      klass ? klass->members : std::unordered_set<std::string>();
  if (Status written = writeRecord(path, entries, nowMs, current); !written)
    return fail(written.error());
  return path;
}

}  // namespace quilvane
