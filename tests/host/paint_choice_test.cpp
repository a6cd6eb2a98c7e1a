#include "gtk/paint_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quilvane::shell::gtk {
namespace {

TEST(PaintChoice, SoftwareWhereTheGlDrawsOnTheCpuOrThereIsNone) {
  struct Case {
    const char* name;
    std::optional<std::string> renderer;
    bool software;
  };
  const Case cases[] = {
      {"no GPU device or no GL context", std::nullopt, true},
      {"an empty answer", std::string(), true},
      {"Mesa's llvmpipe, as under Xvfb here", std::string("llvmpipe (LLVM 15.0.6, 256 bits)"),
       true},
      {"Mesa's softpipe", std::string("softpipe"), true},
      {"the classic swrast", std::string("Software Rasterizer"), true},
      {"zink over lavapipe",
       std::string("zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (LLVMPIPE))"), true},
      {"Windows' WARP", std::string("Microsoft Basic Render Driver"), true},
      {"upper case is the same name", std::string("LLVMPIPE"), true},
      {"an AMD GPU", std::string("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"),
       false},
      {"an Intel GPU", std::string("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), false},
      {"an NVIDIA GPU", std::string("NVIDIA GeForce GTX 1650/PCIe/SSE2"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaintChoice choice = choosePainting(c.renderer);
    EXPECT_EQ(choice.software, c.software);
    // The reason names what was found.
    if (c.renderer && !c.renderer->empty()) {
      EXPECT_NE(choice.reason.find(*c.renderer), std::string::npos);
    }
    EXPECT_FALSE(choice.reason.empty());
  }
}

}  // namespace
}  // namespace quilvane::shell::gtk
