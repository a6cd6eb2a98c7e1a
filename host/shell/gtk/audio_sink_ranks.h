#pragma once
// GStreamer's automatic audio sink, which the web view's sound output uses,
// tries the installed sinks in rank order until one opens: PulseAudio (and
// PipeWire through it), ALSA, then JACK. On a machine where none of the first
// opens, the JACK sink's client library opens a Berkeley DB in /dev/shm on the
// web process's main thread, inside the teacher's first award. If any earlier
// process died while holding that database's lock, the open waits for ever:
// the board froze with the award unsaved, on a machine without a sound server
// after runs whose web processes were killed, until that database was removed.
// Ranking the JACK sink out keeps the automatic sink away from it; the user's
// own GST_PLUGIN_FEATURE_RANK entries are kept, and one that ranks the JACK
// sink itself wins.
#include <string>
#include <string_view>

namespace quilvane::shell::gtk {

inline constexpr std::string_view kJackSink = "jackaudiosink";

// The value of GST_PLUGIN_FEATURE_RANK ("name:rank" entries, comma separated)
// for WebKit's processes, given the one this program was started with.
inline std::string withJackSinkRankedOut(std::string_view current) {
  for (std::string_view rest = current; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    if (entry.substr(0, entry.find(':')) == kJackSink) return std::string(current);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  std::string ranks(current);
  if (!ranks.empty() && ranks.back() != ',') ranks += ',';
  ranks += kJackSink;
  ranks += ":NONE";
  return ranks;
}

}  // namespace quilvane::shell::gtk
