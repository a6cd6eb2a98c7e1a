#pragma once
// The shell's runtime script (runtime.js), compiled in at build time.
#include <string_view>

std::string_view runtimeSource();

// Test builds only: logs the time of the board's first redraw (render_probe.js).
std::string_view renderProbeSource();
