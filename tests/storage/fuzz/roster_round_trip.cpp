#include "roster_round_trip.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "roster_codec.h"
#include "roster_validation.h"

namespace quilvane {
namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "round trip broken: %s\n", what);
  std::abort();
}

// Nothing the writer produces may be read as markup or as a script line break.
bool safeForPages(std::string_view text) {
  return text.find_first_of("<>&") == std::string_view::npos &&
         text.find("\u2028") == std::string_view::npos &&
         text.find("\u2029") == std::string_view::npos;
}

void checkDocument(std::string_view input) {
  Result<std::optional<RosterState>> first = decodeRoster(input);
  if (!first) {
    require(!first.error().empty(), "a decoding error without text");
    return;
  }
  if (!first.value()) return;
  const RosterState& document = *first.value();
  const Status valid = validateRoster(document);
  const std::string compact = encodeCompact(document);
  require(safeForPages(compact), "compact form carries <, >, & or a line separator");

  Result<std::optional<RosterState>> second = decodeRoster(compact);
  require(second.ok() && second.value().has_value(), "own compact form does not decode");
  require(encodeCompact(*second.value()) == compact, "compact form changes on a second round");
  if (valid) {
    require(*second.value() == document, "a valid document reads back different");
    require(validateRoster(*second.value()).ok(), "a valid document reads back invalid");
  }

  const std::string indented = encodeIndented(document);
  Result<std::optional<RosterState>> third = decodeRoster(indented);
  require(third.ok() && third.value().has_value(), "own indented form does not decode");
  require(encodeCompact(*third.value()) == compact, "indented form reads back different");
}

void checkScalars(std::string_view input) {
  if (Result<std::string> text = decodeText(input); text) {
    const std::string written = encodeText(text.value());
    require(safeForPages(written), "text carries <, >, & or a line separator");
    Result<std::string> again = decodeText(written);
    require(again.ok() && again.value() == text.value(), "text changes on a round trip");
  }
  if (Result<std::int64_t> number = decodeInteger(input); number)
    require(decodeInteger(std::to_string(number.value())).value() == number.value(),
            "integer changes");
  (void)decodeBoolean(input);
}

}  // namespace

void checkRoundTrip(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDocument(input);
  checkScalars(input);
}

}  // namespace quilvane
