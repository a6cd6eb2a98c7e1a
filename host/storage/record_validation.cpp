#include "record_validation.h"

#include <unordered_set>

#include "record_time.h"
#include "text_rules.h"

namespace quilvane {
namespace {

struct Kind {
  std::string_view name, label;
  int sign;  // +1: amount >= 0, -1: amount <= 0, 0: amount == 0
};
constexpr Kind kKinds[] = {
    {"award", "加分", +1}, {"undo", "撤销", -1}, {"revoke", "撤回", -1}, {"pick", "点名", 0}};

const Kind* findKind(std::string_view name) {
  for (const Kind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

bool usableText(std::string_view text) { return !isBlankText(text) && codePoints(text) <= kMaxRecordText; }

}  // namespace

Status validateReason(std::string_view reason) {
  if (codePoints(reason) > kMaxRecordText) return fail(kReasonTooLong);
  return success();
}

Status validateEntry(const RecordEntry& entry) {
  if (!usableText(entry.id)) return fail("课堂记录条目编号无效：" + entry.id);
  if (!parseEntryTime(entry.time)) return fail("课堂记录条目时间无效：" + entry.time);
  if (!usableText(entry.classId) || !usableText(entry.className))
    return fail("课堂记录条目的班级无效：" + entry.className);
  if (!usableText(entry.memberId) || !usableText(entry.memberName))
    return fail("课堂记录条目的成员无效：" + entry.memberName);
  const Kind* kind = findKind(entry.kind);
  if (kind == nullptr) return fail("课堂记录条目类型无效：" + entry.kind);
  const bool signFits = kind->sign > 0 ? entry.amount >= 0 : kind->sign < 0 ? entry.amount <= 0 : entry.amount == 0;
  if (!signFits || entry.amount > kMaxRecordAmount || entry.amount < -kMaxRecordAmount)
    return fail("课堂记录条目分值无效：" + std::to_string(entry.amount));
  if (Status reason = validateReason(entry.reason); !reason) return reason;
  if (kind->name == "revoke" ? !entry.revokes || !usableText(*entry.revokes) : entry.revokes.has_value())
    return fail("课堂记录条目的撤回对象无效：" + entry.id);
  return success();
}

Status validateEntries(const std::vector<RecordEntry>& entries) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(entries.size());
  for (const RecordEntry& entry : entries) {
    if (Status valid = validateEntry(entry); !valid) return valid;
    if (!ids.insert(entry.id).second) return fail("课堂记录条目编号重复：" + entry.id);
  }
  return success();
}

std::string_view kindLabel(std::string_view name) {
  const Kind* kind = findKind(name);
  return kind ? kind->label : name;
}

}  // namespace quilvane
