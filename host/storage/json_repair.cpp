// Repair of ill-formed UTF-8 and unpaired surrogate escapes in JSON text.
#include "json_repair.h"

#include <cstddef>

namespace quilvane {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when there is
// none; then `bad` is the length of the maximal ill-formed prefix, which is what
// one U+FFFD stands for (the same rule nlohmann's writer uses).
std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  std::size_t follow = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    follow = 1;
  else if (lead == 0xE0) {
    follow = 2;
    low = 0xA0;
  } else if (lead == 0xED) {
    follow = 2;
    high = 0x9F;
  }  // no UTF-16 surrogates
  else if (lead >= 0xE1 && lead <= 0xEF)
    follow = 2;
  else if (lead == 0xF0) {
    follow = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3)
    follow = 3;
  else if (lead == 0xF4) {
    follow = 3;
    high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t n = 1;
  for (; n <= follow && i + n < text.size(); ++n) {
    const auto next = static_cast<unsigned char>(text[i + n]);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
  }
  if (n > follow) return follow + 1;
  bad = n;
  return 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at text[i], or -1.
long escapedUnit(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = hexValue(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

std::optional<std::string> repairJsonText(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
    if (!out) {
      out.emplace();
      out->reserve(text.size() + 16);
    }
    out->append(text.substr(copied, at - copied));
    out->append(with);
    copied = at + length;
  };
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t bad = 0;
      const std::size_t length = sequenceLength(text, i, bad);
      if (length == 0) {
        replace(i, bad, "\xEF\xBF\xBD");
        i += bad;
      } else {
        i += length;
      }
      continue;
    }
    if (!inString) {
      inString = c == '"';
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      ++i;
    } else if (c != '\\') {
      ++i;
    } else if (const long unit = escapedUnit(text, i); unit >= 0xD800 && unit <= 0xDFFF) {
      const long next = escapedUnit(text, i + 6);
      if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        i += 12;
      } else {
        replace(i, 6, "\\ufffd");
        i += 6;
      }
    } else {
      i += 2;  // an escape never ends the string
    }
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace quilvane
