#include "gtk/web_process/gl_driver_code.h"

#include <gtest/gtest.h>

#include <string>

namespace quilvane::shell::gtk {
namespace {

// One mapping as /proc/self/smaps lists it, with the fields that matter here.
std::string mapping(const std::string& header, int privateDirtyKiB) {
  return header +
         "\nSize:                 64 kB\nRss:                  64 kB\nPrivate_Clean:        64 kB\n"
         "Private_Dirty:        " +
         std::to_string(privateDirtyKiB) + " kB\nVmFlags: rd ex mr mw me\n";
}

TEST(GlDriverCode, TakesTheDriversCleanReadOnlyPagesOnly) {
  const std::string llvm = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
  const std::string smaps =
      mapping("7f0000000000-7f0000400000 r--p 00000000 08:01 11 " + llvm, 0) +
      mapping("7f0000400000-7f0003600000 r-xp 00400000 08:01 11 " + llvm, 0) +
      mapping("7f0003600000-7f0003e00000 r--p 03600000 08:01 11 " + llvm, 8192) +  // relocated data
      mapping(
          "7f1000000000-7f1000100000 r-xp 00000000 08:01 12 "
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
          0) +
      mapping(
          "7f1100000000-7f1100010000 r-xp 00000000 08:01 13 "
          "/usr/lib/x86_64-linux-gnu/libgallium-24.so",
          4) +
      mapping(
          "7f2000000000-7f2000100000 r-xp 00000000 08:01 14 "
          "/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0",
          0) +
      mapping(
          "7f2100000000-7f2100001000 rw-p 00010000 08:01 12 "
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
          0) +
      mapping("7f3000000000-7f3000001000 rw-p 00000000 00:00 0 ", 4) +
      mapping("7f4000000000-7f4000001000 r-xp 00000000 08:01 15 /opt/my dri/x_dri.so", 0);
  const std::vector<PageRange> expected = {
      {0x7f0000000000, 0x400000},   // LLVM's constants
      {0x7f0000400000, 0x3200000},  // its code
      {0x7f1000000000, 0x100000},   // the DRI driver's
      {0x7f4000000000, 0x1000},     // a path with a space
  };
  EXPECT_EQ(glDriverPageRanges(smaps), expected);
}

TEST(GlDriverCode, LeavesAMappingWhoseCleanlinessIsUnknown) {
  struct Case {
    const char* name;
    std::string smaps;
  };
  const Case cases[] = {
      {"no Private_Dirty line",
       "7f0000400000-7f0003600000 r-xp 00400000 08:01 11 /usr/lib/libLLVM-15.so.1\nRss: 4 kB\n"},
      {"a written page",
       mapping("7f0000400000-7f0003600000 r-xp 00400000 08:01 11 /usr/lib/libLLVM-15.so.1", 4)},
      {"a bad address",
       mapping("7f0000400000-zz r-xp 00400000 08:01 11 /usr/lib/libLLVM-15.so.1", 0)},
      {"an empty range",
       mapping("7f0000400000-7f0000400000 r-xp 00400000 08:01 11 /usr/lib/libLLVM-15.so.1", 0)},
      {"a shared mapping",
       mapping("7f0000400000-7f0003600000 r-xs 00400000 08:01 11 /usr/lib/libLLVM-15.so.1", 0)},
      {"no path", mapping("7f0000400000-7f0003600000 r-xp 00400000 08:01 11", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(glDriverPageRanges(c.smaps).empty());
  }
}

}  // namespace
}  // namespace quilvane::shell::gtk
