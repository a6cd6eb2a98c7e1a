#pragma once
// Text checks shared by the roster's and the record's validation: what counts
// as blank and how long a text is in the page's own terms (code points).
#include <cstddef>
#include <string_view>

namespace quilvane {

// Nothing left once Unicode White_Space and the invisible U+200B, U+200C,
// U+200D, U+2060 and U+FEFF are trimmed from both ends: such a text shows as
// nothing.
bool isBlankText(std::string_view text);

// Code points of UTF-8 text; a stray byte counts as one.
std::size_t codePoints(std::string_view text);

}  // namespace quilvane
