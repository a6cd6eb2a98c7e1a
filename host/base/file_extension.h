#pragma once
// The one rule for a file name's extension, shared by the backup path, the
// workbook path and anything else that looks at what a chosen file ends in.
#include <cstddef>
#include <string_view>

namespace quilvane {

// The part of `path` from its last '.', unless a '/' or '\' follows it (then
// the dot belongs to a folder name and the file has no extension).
inline std::string_view extensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (path.find_first_of("/\\", dot) != std::string_view::npos) return {};
  return path.substr(dot);
}

// ASCII letters compare without case; every other byte exactly.
inline bool sameExtension(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace quilvane
