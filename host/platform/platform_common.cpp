// The parts of the platform seam that standard C++ already gives alike everywhere.
#include "platform.h"

namespace quilvane::platform {

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quilvane::platform
