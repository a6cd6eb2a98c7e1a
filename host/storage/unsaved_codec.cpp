#include "unsaved_codec.h"

#include <nlohmann/json.hpp>

#include "record_codec.h"
#include "roster_codec.h"

namespace quilvane {
namespace {

using json = nlohmann::ordered_json;

bool readInteger(const json& object, const char* key, std::int64_t& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  out = found->get<std::int64_t>();
  return true;
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string encodeUnsaved(const UnsavedChanges& changes) {
  std::string out = "{\"version\":" + std::to_string(kUnsavedVersion) +
                    ",\"savedAt\":" + std::to_string(changes.savedAtMs) +
                    ",\"revision\":" + std::to_string(changes.revision) +
                    ",\"awards\":" + std::to_string(changes.awards) +
                    ",\"roster\":" + encodeCompact(changes.roster) + ",\"entries\":[";
  for (std::size_t i = 0; i < changes.entries.size(); ++i) {
    if (i > 0) out += ',';
    out += encodeEntry(changes.entries[i]);
  }
  out += "]}";
  return out;
}

Result<UnsavedChanges> decodeUnsaved(std::string_view text) {
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail(kUnsavedNotJson);
  if (!value.is_object()) return fail(kUnsavedBadShape);
  std::int64_t version = 0;
  if (!readInteger(value, "version", version) || version != kUnsavedVersion)
    return fail(kUnsavedUnknownVersion);

  UnsavedChanges changes;
  const auto roster = value.find("roster");
  const auto entries = value.find("entries");
  if (!readInteger(value, "savedAt", changes.savedAtMs) ||
      !readInteger(value, "revision", changes.revision) || changes.revision < 0 ||
      !readInteger(value, "awards", changes.awards) || changes.awards < 0 ||
      roster == value.end() || !roster->is_object() || entries == value.end() ||
      !entries->is_array())
    return fail(kUnsavedBadShape);
  auto document = decodeRoster(dump(*roster));
  if (!document || !document.value()) return fail(kUnsavedBadShape);
  changes.roster = std::move(*document.value());
  auto decoded = decodeEntries(dump(*entries));
  if (!decoded) return fail(kUnsavedBadShape);
  changes.entries = std::move(decoded).value();
  return changes;
}

}  // namespace quilvane
