#pragma once
// JSON writing (roster_codec.cpp) and reading (roster_decoder.cpp) of the roster
// document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "roster.h"

namespace quilvane {

std::string encodeCompact(const RosterState& state);
std::string encodeCompact(const Snapshot& snapshot);
// Two spaces per level, `[]` for empty lists, no line break after the last brace.
std::string encodeIndented(const RosterState& state);

// One JSON value; `null` gives no document. Keys match exactly first, then
// ignoring letter case; unknown keys are dropped; a later duplicate wins.
// Ill-formed UTF-8 and unpaired surrogate escapes read as U+FFFD, so any bytes
// give a document or a decoding error.
Result<std::optional<RosterState>> decodeRoster(std::string_view json);

// Scalar arguments by the same reading rules (`null` gives the empty value).
Result<std::int64_t> decodeInteger(std::string_view json);
Result<bool> decodeBoolean(std::string_view json);
Result<std::string> decodeText(std::string_view json);

// A text as a JSON string literal, escaped by the writing rules.
std::string encodeText(std::string_view text);

}  // namespace quilvane
