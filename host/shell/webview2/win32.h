#pragma once
// <windows.h> as every file of this backend includes it: without the rarely
// used parts, and without the min/max macros that would break std::min.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
