#pragma once
// WebKitGTK 2.50 starts EGL in the web process while it makes the page: it
// reads the compositing setting before the view's own settings have reached
// that process, sees the default (on) and loads the GL driver. With Mesa that
// is its gallium driver and LLVM, whose start-up runs static constructors all
// over LLVM's code and leaves about 35 MiB of it mapped in the web process.
// The window draws without the compositor, so that code never runs again;
// dropping its pages (and the driver's constants read with it) once the
// page's document has loaded gives that memory back. The pages are the
// file's own, never written, so anything that does run the driver later
// reads them back from the file.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quilvane::shell::gtk {

struct PageRange {
  std::uintptr_t start = 0;
  std::size_t length = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

// The GL driver's files: Mesa's driver (its DRI file or gallium library) and the LLVM it runs on.
inline bool isGlDriverFile(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.starts_with("libLLVM") || name.starts_with("libgallium") || name.ends_with("_dri.so");
}

// "start-end perms offset dev inode path": true, with the range, for a
// read-only private mapping of a GL driver file: its code or its constants.
inline bool parseDriverMapping(std::string_view line, PageRange& range) {
  std::string_view fields[6];
  std::size_t count = 0;
  for (std::size_t at = 0; count < 6;) {
    const std::size_t from = line.find_first_not_of(' ', at);
    if (from == std::string_view::npos) break;
    // The path is the rest of the line: it may hold spaces.
    const std::size_t to = count == 5 ? line.size() : std::min(line.find(' ', from), line.size());
    fields[count++] = line.substr(from, to - from);
    at = to;
  }
  if (count < 6 || (fields[1] != "r-xp" && fields[1] != "r--p") || !isGlDriverFile(fields[5])) {
    return false;
  }
  const std::string_view span = fields[0];
  const char* const last = span.data() + span.size();
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  const auto [dash, startError] = std::from_chars(span.data(), last, from, 16);
  if (startError != std::errc() || dash == last || *dash != '-') return false;
  const auto [stop, endError] = std::from_chars(dash + 1, last, to, 16);
  if (endError != std::errc() || stop != last || to <= from) return false;
  range = {from, static_cast<std::size_t>(to - from)};
  return true;
}

// From the text of /proc/self/smaps: the GL driver's read-only mappings whose
// pages are all clean, in the order listed. A mapping with a written page
// (its relocated data, a debugger's breakpoint) is left alone: dropping it
// would undo the write.
inline std::vector<PageRange> glDriverPageRanges(std::string_view smaps) {
  std::vector<PageRange> ranges;
  PageRange current;
  bool driverCode = false;  // the mapping being read is the driver's, read-only
  bool clean = false;       // and its Private_Dirty line says 0 kB
  auto finish = [&] {
    if (driverCode && clean) ranges.push_back(current);
    driverCode = clean = false;
  };
  while (!smaps.empty()) {
    const std::size_t end = smaps.find('\n');
    const std::string_view line = smaps.substr(0, end);
    smaps = end == std::string_view::npos ? std::string_view() : smaps.substr(end + 1);
    if (line.empty()) continue;
    // A mapping's own line starts with its hex address; its fields with a capital.
    if (std::isxdigit(static_cast<unsigned char>(line.front())) &&
        !std::isupper(static_cast<unsigned char>(line.front()))) {
      finish();
      driverCode = parseDriverMapping(line, current);
    } else if (driverCode && line.starts_with("Private_Dirty:")) {
      std::string_view value = line.substr(line.find(':') + 1);
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
      clean = value == "0 kB";
    }
  }
  finish();
  return ranges;
}

}  // namespace quilvane::shell::gtk
