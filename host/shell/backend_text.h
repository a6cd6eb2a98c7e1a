#pragma once
// The text work both backends do alike, toolkit-neutral so that it is written
// once and tested on every system: which addresses are our page's, the file
// path a request to it names, the per-run key in front of every call, and the
// pieces of script the backends build (a string literal, a template filled in).
#include <optional>
#include <string>
#include <string_view>

namespace quilvane::shell {

// True for a page address of `origin` ("quilvane://app", "https://…"): the
// origin itself followed by "/". Another scheme, host or port, a user name,
// or the origin as the start of a longer host name is not ours.
bool isOurs(std::string_view origin, std::string_view uri);

// The decoded path of a request to `origin` ("/" when the address has none),
// without its query or fragment. Nothing for any other origin, a broken
// escape ("%4", "%zz") or an encoded NUL. Escapes are decoded once and dot
// segments are left as they are: the page server answers only exact names.
std::optional<std::string> requestPath(std::string_view origin, std::string_view uri);

// The call behind the run's key, or nothing when `message` does not start with
// it. Only the runtime injected into our own top frame knows the key.
std::optional<std::string_view> behindKey(std::string_view key, std::string_view message);

// `text` as a JavaScript string literal (its JSON form); a byte that is not
// UTF-8 becomes U+FFFD, so the script always parses.
std::string quoted(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right; what `to` brings
// in is not searched again.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace quilvane::shell
