#pragma once
// A class's round of the random picker, as the page keeps it: the members
// still to be drawn in their drawing order and the members drawn so far.
//   {"remaining": [member id, ...], "picked": [member id, ...]}
// The host only checks and stores it; the drawing itself is the page's.
#include <cstddef>
#include <string>
#include <string_view>

#include "result.h"

namespace quilvane {

// The most members one round may name, as on the page.
inline constexpr std::size_t kMaxRoundMembers = 10000;

// Checks the round's JSON text (an object with the two lists of non-blank,
// distinct member id texts, at most kMaxRoundMembers of them) and gives it
// back compact with only those two fields, or kRoundInvalid.
Result<std::string> normalizePickerRound(std::string_view json);

inline constexpr const char* kRoundInvalid = "点名轮次无效";

}  // namespace quilvane
