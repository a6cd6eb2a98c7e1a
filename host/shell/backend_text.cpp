#include "backend_text.h"

#include <nlohmann/json.hpp>

namespace quilvane::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool isOurs(std::string_view origin, std::string_view uri) {
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

std::optional<std::string> requestPath(std::string_view origin, std::string_view uri) {
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view path = uri.substr(origin.size());
  // "quilvane://app?x" is the origin's own root; "quilvane://application/" is not ours.
  if (!path.empty() && path[0] != '/' && path[0] != '?' && path[0] != '#') return std::nullopt;
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hexValue(path[i + 1]);
    const int low = hexValue(path[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded.empty() ? std::string("/") : decoded;
}

std::optional<std::string_view> behindKey(std::string_view key, std::string_view message) {
  if (key.empty() || !message.starts_with(key)) return std::nullopt;
  return message.substr(key.size());
}

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace quilvane::shell
