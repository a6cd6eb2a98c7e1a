#pragma once
// How the window paints, chosen at start from the GL renderer the machine
// offers. Measured under Xvfb with Mesa's software GL (llvmpipe) on a 15-core
// machine (bench/window/run.mjs): the compositor with the engine's GL drew an
// award 0.7 s or more after the click, ran effects at 3-13 fps, used two cores
// idle and peaked at 573 MiB; without it, in software, with the page's idle
// motion stepped, awards show in 10-20 ms, effects run at 57-59 fps, idle
// takes 0-3 % of a core and the tree peaks near 250 MiB. So a software GL, or
// none, paints without the compositor. A hardware GPU composites, where the
// page's motion runs as designed, smoothly.
#include <optional>
#include <string>
#include <string_view>

namespace quilvane::shell::gtk {

struct PaintChoice {
  bool software = true;  // paint without the compositor, the page's motion stepped
  std::string reason;    // what was found, in a sentence
};

// Renderer names of GL implementations that draw on the CPU: Mesa's
// llvmpipe, softpipe and swrast, its Vulkan lavapipe (under zink), and
// Windows' WARP.
inline constexpr std::string_view kSoftwareRenderers[] = {
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "microsoft basic render",
};

inline std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// `renderer`: GL_RENDERER of the machine's GL, or nothing when no GPU
// device or no GL context was found.
inline PaintChoice choosePainting(const std::optional<std::string>& renderer) {
  if (!renderer || renderer->empty()) {
    return {true, "no GPU: no GL renderer was found, so the window paints in software"};
  }
  const std::string name = lowerAscii(*renderer);
  for (std::string_view software : kSoftwareRenderers) {
    if (name.find(software) != std::string::npos) {
      return {true, "the GL renderer \"" + *renderer +
                        "\" draws on the CPU, so the window paints in software"};
    }
  }
  return {false, "the GL renderer \"" + *renderer + "\" is a GPU, so the window composites"};
}

}  // namespace quilvane::shell::gtk
