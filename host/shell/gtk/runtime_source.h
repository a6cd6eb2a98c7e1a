#pragma once
// The shell's runtime script (runtime.js), compiled in at build time.
#include <string_view>

std::string_view runtimeSource();
