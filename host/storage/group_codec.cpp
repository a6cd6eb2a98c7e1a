#include "group_codec.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "json_repair.h"
#include "record_time.h"
#include "text_rules.h"

namespace quilvane {
namespace {

using json = nlohmann::ordered_json;

bool readText(const json& object, const char* key, std::string& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool readIds(const json& object, const char* key, std::vector<std::string>& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return false;
  out.reserve(found->size());
  for (const json& id : *found) {
    if (!id.is_string()) return false;
    out.push_back(id.get<std::string>());
  }
  return true;
}

json groupJson(const Group& group) {
  return {{"id", group.id},
          {"classId", group.classId},
          {"name", group.name},
          {"color", group.color},
          {"members", group.members}};
}

json bookJson(const GroupBook& book) {
  json groups = json::array();
  for (const Group& group : book.groups) groups.push_back(groupJson(group));
  return {{"groups", std::move(groups)},
          {"absent", {{"day", book.absent.day}, {"members", book.absent.members}}}};
}

bool usableId(std::string_view id) {
  return !isBlankText(id) && codePoints(id) <= kMaxGroupIdLength;
}

}  // namespace

Result<GroupBook> decodeGroupBook(std::string_view text) {
  const std::optional<std::string> repaired = repairJsonText(text);
  const json value = json::parse(repaired ? std::string_view(*repaired) : text, nullptr, false);
  if (!value.is_object()) return fail(kGroupBookInvalid);
  GroupBook book;
  const auto groups = value.find("groups");
  const auto absent = value.find("absent");
  if (groups == value.end() || !groups->is_array() || absent == value.end() || !absent->is_object())
    return fail(kGroupBookInvalid);
  book.groups.reserve(groups->size());
  for (const json& item : *groups) {
    Group group;
    if (!item.is_object() || !readText(item, "id", group.id) ||
        !readText(item, "classId", group.classId) || !readText(item, "name", group.name) ||
        !readText(item, "color", group.color) || !readIds(item, "members", group.members))
      return fail(kGroupBookInvalid);
    book.groups.push_back(std::move(group));
  }
  if (!readText(*absent, "day", book.absent.day) ||
      !readIds(*absent, "members", book.absent.members))
    return fail(kGroupBookInvalid);
  return book;
}

std::string encodeGroupBook(const GroupBook& book) { return bookJson(book).dump(); }

std::string encodeGroupList(const GroupList& list) {
  json out = bookJson(list.book);
  out["skipped"] = list.skipped;
  if (list.setAside > 0) out["setAside"] = list.setAside;
  return out.dump();
}

bool isGroupDay(std::string_view day) {
  return day.size() == 10 && parseEntryTime(std::string(day) + "T00:00Z").has_value();
}

bool isGroupColor(std::string_view color) {
  if (color.size() != 7 || color[0] != '#') return false;
  for (char c : color.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

Status validateGroupBook(const GroupBook& book, const RosterState& state) {
  // Each member's class; a document without classes has no class to group in.
  std::unordered_map<std::string_view, std::string_view> classOf;
  std::unordered_map<std::string_view, std::size_t> groupsOf;
  if (state.classes) {
    for (const ClassRoster& roster : *state.classes) {
      groupsOf.emplace(roster.id, 0);
      if (roster.members)
        for (const Member& member : *roster.members) classOf.emplace(member.id, roster.id);
    }
  } else if (state.members) {
    for (const Member& member : *state.members) classOf.emplace(member.id, std::string_view());
  }
  std::unordered_set<std::string_view> ids, grouped;
  std::unordered_set<std::string> names;  // class id + '\n' + name
  for (const Group& group : book.groups) {
    if (!usableId(group.id) || !ids.insert(group.id).second)
      return fail(kGroupIdInvalid + group.id);
    if (isBlankText(group.name) || codePoints(group.name) > kMaxGroupName)
      return fail(kGroupNameInvalid + group.name);
    if (!isGroupColor(group.color)) return fail(kGroupColorInvalid + group.color);
    const auto klass = groupsOf.find(group.classId);
    if (klass == groupsOf.end()) return fail(kGroupClassInvalid + group.classId);
    if (++klass->second > kMaxClassGroups) return fail(kTooManyGroups);
    if (!names.insert(group.classId + '\n' + group.name).second)
      return fail(kGroupNameTaken + group.name);
    for (const std::string& member : group.members) {
      const auto found = classOf.find(member);
      if (found == classOf.end() || found->second != group.classId ||
          !grouped.insert(member).second)
        return fail(kGroupMemberInvalid + member);
    }
  }
  if (!isGroupDay(book.absent.day)) return fail(kAbsentDayInvalid + book.absent.day);
  std::unordered_set<std::string_view> absent;
  for (const std::string& member : book.absent.members)
    if (!classOf.contains(member) || !absent.insert(member).second)
      return fail(kAbsentMemberInvalid + member);
  return success();
}

}  // namespace quilvane
