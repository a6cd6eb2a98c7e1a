#pragma once
// The group book's JSON (groups.h) and its checks against the roster it is
// written with. Messages are the page's own, shown after "保存失败：".
#include <string>
#include <string_view>

#include "groups.h"
#include "result.h"
#include "roster.h"

namespace quilvane {

inline constexpr const char* kGroupBookInvalid = "小组数据格式无效";
inline constexpr const char* kGroupIdInvalid = "小组编号无效：";
inline constexpr const char* kGroupNameInvalid = "小组名称须为 1 到 20 个字：";
inline constexpr const char* kGroupNameTaken = "小组名称重复：";
inline constexpr const char* kGroupColorInvalid = "小组颜色无效：";
inline constexpr const char* kTooManyGroups = "小组数量超过上限（每班最多 20 个小组）";
inline constexpr const char* kGroupClassInvalid = "小组所属的班级不存在：";
inline constexpr const char* kGroupMemberInvalid = "小组成员不在该班级或已在其他小组：";
inline constexpr const char* kAbsentDayInvalid = "缺勤日期无效：";
inline constexpr const char* kAbsentMemberInvalid = "缺勤成员无效：";

// Keys match exactly; unknown keys are dropped. Shape only: not yet validated.
Result<GroupBook> decodeGroupBook(std::string_view json);
std::string encodeGroupBook(const GroupBook& book);
// {"groups":[...],"absent":{...},"skipped":n[,"setAside":n]}
std::string encodeGroupList(const GroupList& list);

// "YYYY-MM-DD", a day that exists.
bool isGroupDay(std::string_view day);
// "#" and six hexadecimal digits.
bool isGroupColor(std::string_view color);

// The book as it may be stored with `state`: every group of a class in the
// document, at most kMaxClassGroups a class, distinct ids and (within a
// class) names, each member in its group's class and in one group at most;
// each absent member in the document, once. The first fault's message.
Status validateGroupBook(const GroupBook& book, const RosterState& state);

}  // namespace quilvane
