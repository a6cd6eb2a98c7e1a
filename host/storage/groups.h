#pragma once
// A class's groups (小组) and who is absent today, kept beside the roster in
// the same database file and written in the same transaction as the roster
// change they belong to. The page sends the whole book with a write that
// changed it; field order here is the key order of every book written:
//   {"groups":[{"id","classId","name","color","members":[memberId, ...]}, ...],
//    "absent":{"day":"2027-01-05","members":[memberId, ...]}}
// A group's place in the list is its place on the board, within its class.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quilvane {

struct Group {
  std::string id;
  std::string classId;
  std::string name;   // 1 to kMaxGroupName code points, not blank
  std::string color;  // "#rrggbb"
  std::vector<std::string> members;

  bool operator==(const Group&) const = default;
};

// Who is absent on one day (the page's local date). Each day's list stands on
// its own: a write replaces only its own day's.
struct Absences {
  std::string day;  // "YYYY-MM-DD"
  std::vector<std::string> members;

  bool operator==(const Absences&) const = default;
};

struct GroupBook {
  std::vector<Group> groups;
  Absences absent;

  bool operator==(const GroupBook&) const = default;
};

// A book as read back: rows that no longer read as a group, a member's place
// or an absence (changed by hand, or no longer consistent with the others)
// are left out and counted; `setAside` counts the rows of a table that was
// not as the store makes it and was renamed at open.
struct GroupList {
  GroupBook book;
  std::int64_t skipped = 0;
  std::int64_t setAside = 0;

  bool operator==(const GroupList&) const = default;
};

inline constexpr std::size_t kMaxGroupName = 20;    // code points
inline constexpr std::size_t kMaxClassGroups = 20;  // per class
inline constexpr std::size_t kMaxGroupIdLength = 100;

}  // namespace quilvane
