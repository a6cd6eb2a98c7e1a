#pragma once
// A text of a table's case as a failure prints it: in quotes and as it reads
// (Chinese stays Chinese, where gtest's own printer shows bytes), with control
// characters escaped, so that a case stays on one line of the test list that
// CTest reads line by line.
#include <cstdio>
#include <string>
#include <string_view>

namespace quilvane::testing {

inline std::string caseText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace quilvane::testing
