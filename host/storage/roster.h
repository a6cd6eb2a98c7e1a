#pragma once
// The roster document: the one data format of the program (database payload,
// bridge argument, backup file, local-storage value). Field order here is the
// key order of every document the host writes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

struct Member {
  std::string id;
  std::string name;
  std::int64_t score = 0;
  bool demo = false;  // written only when true

  bool operator==(const Member&) const = default;
};

struct ClassRoster {
  std::string id;
  std::string name;
  std::optional<std::vector<Member>> members;  // absent is written as null

  bool operator==(const ClassRoster&) const = default;
};

struct RosterState {
  std::optional<std::vector<Member>> members;       // always written; absent -> null
  std::optional<std::vector<ClassRoster>> classes;  // written only when non-empty
  std::string activeClassId;                        // written only when not empty
  std::string mode;                                 // always written
  bool muted = false;                               // always written

  bool operator==(const RosterState&) const = default;
};

struct Snapshot {
  std::int64_t revision = 0;
  std::optional<RosterState> state;  // nothing is written as null

  bool operator==(const Snapshot&) const = default;
};

}  // namespace quilvane
