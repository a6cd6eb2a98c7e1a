#pragma once
// Any byte string must give a value or a decoding error. nlohmann's parser
// refuses ill-formed UTF-8 and unpaired surrogate escapes (which JSON.stringify
// produces for a name cut in the middle of an emoji), so both become U+FFFD
// first, as the writer would have written them.
#include <optional>
#include <string>
#include <string_view>

namespace quilvane {

// The repaired text, or nothing when the text needs no repair.
std::optional<std::string> repairJsonText(std::string_view text);

}  // namespace quilvane
