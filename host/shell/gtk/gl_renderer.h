#pragma once
// The GL renderer the machine offers the window, asked at start.
#include <optional>
#include <string>

namespace quilvane::shell::gtk {

// GL_RENDERER of a GL ES context on the machine's first GPU device, or
// nothing when there is no such device or no context could be made.
std::optional<std::string> glRendererName();

}  // namespace quilvane::shell::gtk
