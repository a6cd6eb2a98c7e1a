#include "roster_validation.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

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

// Length of the character at text[i] (UTF-8) when it has the Unicode
// White_Space property or is one of the invisible U+200B, U+200C, U+200D,
// U+2060 and U+FEFF, or 0. A name made only of those shows as nothing.
std::size_t invisibleLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  const unsigned b1 = byte(1), b2 = byte(2);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80 &&
      ((b2 >= 0x80 && b2 <= 0x8D) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
    return 3;  // U+2000..U+200A, U+200B..U+200D, U+2028, U+2029, U+202F
  if (b0 == 0xE2 && b1 == 0x81 && (b2 == 0x9F || b2 == 0xA0)) return 3;  // U+205F, U+2060
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return 3;  // U+FEFF
  return 0;
}

// Blank: nothing left once white space and the invisible characters are
// trimmed from both ends.
bool isBlank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = invisibleLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Code points of well-formed UTF-8 (the decoder has replaced any stray byte):
// every byte that does not continue a sequence starts one.
bool isTooLong(std::string_view name) {
  std::size_t count = 0;
  for (const char c : name) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > kMaxNameLength) return true;
  }
  return false;
}

}  // namespace

Status validateMembers(const std::optional<std::vector<Member>>& members) {
  if (!members) return fail("名单格式无效");
  if (members->size() > kMaxClassMembers) return fail(kTooManyClassMembers);
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(members->size());
  names.reserve(members->size());
  for (const Member& member : *members) {
    // One message for every reason; ids and names compare exactly as stored.
    if (isBlank(member.id) || isBlank(member.name) || isTooLong(member.name) || member.score < 0 ||
        member.score > kMaxScore ||
        !ids.insert(member.id).second || !names.insert(member.name).second)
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
  for (const ClassRoster& roster : *state.classes) total += roster.members ? roster.members->size() : 0;
  if (total > kMaxMembers) return fail(kTooManyMembers);
  std::unordered_set<std::string_view> ids, names;
  ids.reserve(state.classes->size());
  names.reserve(state.classes->size());
  for (const ClassRoster& roster : *state.classes) {
    if (isBlank(roster.id) || isBlank(roster.name) || isTooLong(roster.name) ||
        !ids.insert(roster.id).second ||
        !names.insert(roster.name).second)
      return fail("班级名称或编号无效，或存在重复班级");
    if (Status members = validateMembers(roster.members); !members) return members;
  }
  if (!ids.contains(state.activeClassId)) return fail("当前班级不存在");
  return success();
}

}  // namespace quilvane
