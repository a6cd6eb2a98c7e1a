#include "roster_validation.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "text_rules.h"

namespace quilvane {
namespace {

constexpr std::int64_t kMaxScore = 9007199254740991;  // 2^53 - 1: exact in the page's numbers
// Bounds on what one document may hold; the page refuses the same documents
// with the same texts, so a board the page accepts is always one the host stores.
constexpr std::size_t kMaxNameLength = 100;  // code points, for member and class names
constexpr std::size_t kMaxClassMembers = 10000;
constexpr std::size_t kMaxClasses = 100;
constexpr std::size_t kMaxMembers = 20000;  // across all classes
constexpr const char* kTooManyClassMembers = "班级人数超过上限（每班最多 10000 人）";
constexpr const char* kTooManyClasses = "班级数量超过上限（最多 100 个班级）";
constexpr const char* kTooManyMembers = "成员总数超过上限（最多 20000 人）";

// Code points, as the page counts a name's length.
bool isTooLong(std::string_view name) { return codePoints(name) > kMaxNameLength; }

}  // namespace

Status validateMembers(const std::optional<std::vector<Member>>& members) {
  if (!members) return fail("名单格式无效");
  if (members->size() > kMaxClassMembers) return fail(kTooManyClassMembers);
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(members->size());
  names.reserve(members->size());
  for (const Member& member : *members) {
    // One message for every reason; ids and names compare exactly as stored.
    if (isBlankText(member.id) || isBlankText(member.name) || isTooLong(member.name) ||
        member.score < 0 || member.score > kMaxScore || !ids.insert(member.id).second ||
        !names.insert(member.name).second)
      return fail("名单包含无效或重复的成员：" + member.name);
  }
  return success();
}

Status validateRoster(const RosterState& state) {
  // A document without classes carries its members in the top-level list.
  if (!state.classes) return validateMembers(state.members);
  // The limits on the whole document come first: they bound the work of the
  // checks below, and each names the document rather than one of its records.
  if (state.classes->size() > kMaxClasses) return fail(kTooManyClasses);
  std::size_t total = 0;
  for (const ClassRoster& roster : *state.classes)
    total += roster.members ? roster.members->size() : 0;
  if (total > kMaxMembers) return fail(kTooManyMembers);
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(state.classes->size());
  names.reserve(state.classes->size());
  for (const ClassRoster& roster : *state.classes) {
    if (isBlankText(roster.id) || isBlankText(roster.name) || isTooLong(roster.name) ||
        !ids.insert(roster.id).second || !names.insert(roster.name).second)
      return fail("班级名称或编号无效，或存在重复班级");
    if (Status members = validateMembers(roster.members); !members) return members;
  }
  if (!ids.contains(state.activeClassId)) return fail("当前班级不存在");
  return success();
}

}  // namespace quilvane
