#pragma once
// The page files compiled into the program (generated at build time from page/).
#include <span>
#include <string_view>

namespace quilvane {

struct EmbeddedFile {
  std::string_view path;  // relative to the page root, e.g. "app.js", "assets/farm.jpg"
  std::string_view data;
};

std::span<const EmbeddedFile> embeddedFiles();

}  // namespace quilvane
