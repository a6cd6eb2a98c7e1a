#pragma once
// The script the web view runs in our top frame before any page script: the
// shell runtime shared with the GTK backend (gtk/runtime.js), posting through
// WebView2's channel (channel.js). Plain text work, no Windows headers, so it
// is tested on every system.
#include <string>
#include <string_view>

#include "result.h"

namespace quilvane::shell::webview2 {

// The runtime's own channel expression, which the composed script replaces.
inline constexpr std::string_view kRuntimeChannel = "window.webkit.messageHandlers.quilvane";

// One closure holding the channel and the runtime, with the origin and the
// per-run key filled in. Fails when the runtime does not name its channel
// exactly once (the two scripts went out of step).
Result<std::string> composeRuntime(std::string_view runtime, std::string_view channel,
                                   std::string_view origin, std::string_view key);

}  // namespace quilvane::shell::webview2

// The webview2 backend's compiled-in scripts (generated at build time).
std::string_view webview2RuntimeSource();
std::string_view webview2ChannelSource();
