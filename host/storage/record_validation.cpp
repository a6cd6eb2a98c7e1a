#include "record_validation.h"

#include <unordered_set>

#include "record_time.h"
#include "text_rules.h"

namespace quilvane {
namespace {

struct Kind {
  std::string_view name, label;
  enum class Sign { Gain, Loss, None, Any } sign;
};
// An undo takes back the last change whichever way it went: an award (a
// loss) or a revoke (a gain).
constexpr Kind kKinds[] = {{"award", "加分", Kind::Sign::Gain},
                           {"undo", "撤销", Kind::Sign::Any},
                           {"revoke", "撤回", Kind::Sign::Loss},
                           {"pick", "点名", Kind::Sign::None},
                           // A new term: the score the member had, taken to 0.
                           {"reset", "清零", Kind::Sign::Loss}};

bool signFits(Kind::Sign sign, std::int64_t amount) {
  switch (sign) {
    case Kind::Sign::Gain: return amount >= 0;
    case Kind::Sign::Loss: return amount <= 0;
    case Kind::Sign::None: return amount == 0;
    case Kind::Sign::Any: return true;
  }
  return false;
}

const Kind* findKind(std::string_view name) {
  for (const Kind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

bool usableText(std::string_view text) {
  return !isBlankText(text) && codePoints(text) <= kMaxRecordText;
}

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
  if (!signFits(kind->sign, entry.amount) || entry.amount > kMaxRecordAmount ||
      entry.amount < -kMaxRecordAmount)
    return fail("课堂记录条目分值无效：" + std::to_string(entry.amount));
  if (Status reason = validateReason(entry.reason); !reason) return reason;
  if (kind->name == "revoke" ? !entry.revokes || !usableText(*entry.revokes)
                             : entry.revokes.has_value())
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
