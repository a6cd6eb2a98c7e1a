#include "roster_validation.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace quilvane {
namespace {

constexpr std::int64_t kMaxScore = 9007199254740991;  // 2^53 - 1: exact in the page's numbers

// Length of the Unicode White_Space character at text[i] (UTF-8), or 0.
std::size_t whiteSpaceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  const unsigned b1 = byte(1), b2 = byte(2);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80 &&
      ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

// Blank: nothing left once white space is trimmed from both ends.
bool isBlank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = whiteSpaceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

Status validateMembers(const std::optional<std::vector<Member>>& members) {
  if (!members) return fail("名单格式无效");
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(members->size());
  names.reserve(members->size());
  for (const Member& member : *members) {
    // One message for every reason; ids and names compare exactly as stored.
    if (isBlank(member.id) || isBlank(member.name) || member.score < 0 || member.score > kMaxScore ||
        !ids.insert(member.id).second || !names.insert(member.name).second)
      return fail("名单包含无效或重复的成员：" + member.name);
  }
  return success();
}

Status validateRoster(const RosterState& state) {
  // A document without classes carries its members in the top-level list.
  if (!state.classes) return validateMembers(state.members);
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(state.classes->size());
  names.reserve(state.classes->size());
  for (const ClassRoster& roster : *state.classes) {
    if (isBlank(roster.id) || isBlank(roster.name) || !ids.insert(roster.id).second ||
        !names.insert(roster.name).second)
      return fail("班级名称或编号无效，或存在重复班级");
    if (Status members = validateMembers(roster.members); !members) return members;
  }
  if (!ids.contains(state.activeClassId)) return fail("当前班级不存在");
  return success();
}

}  // namespace quilvane
