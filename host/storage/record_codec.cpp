#include "record_codec.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "json_repair.h"

namespace quilvane {
namespace {

// Ordered, so that entries and stored preferences keep their keys as written.
using json = nlohmann::ordered_json;

std::optional<json> parse(std::string_view text) {
  const std::optional<std::string> repaired = repairJsonText(text);
  json value = json::parse(repaired ? std::string_view(*repaired) : text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool readText(const json& object, const char* key, std::string& out, bool required = true) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return !required;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool readInteger(const json& object, const char* key, std::int64_t& out) {
  const auto found = object.find(key);
  if (found == object.end()) return false;
  if (found->is_number_unsigned()) {
    if (found->get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return false;
    out = static_cast<std::int64_t>(found->get<std::uint64_t>());
    return true;
  }
  if (!found->is_number_integer()) return false;
  out = found->get<std::int64_t>();
  return true;
}

std::optional<RecordEntry> readEntry(const json& object) {
  if (!object.is_object()) return std::nullopt;
  RecordEntry entry;
  if (!readText(object, "id", entry.id) || !readText(object, "time", entry.time) ||
      !readText(object, "classId", entry.classId) ||
      !readText(object, "className", entry.className) ||
      !readText(object, "memberId", entry.memberId) ||
      !readText(object, "memberName", entry.memberName) ||
      !readInteger(object, "amount", entry.amount) || !readText(object, "kind", entry.kind) ||
      !readText(object, "reason", entry.reason, false))
    return std::nullopt;
  std::string revokes;
  if (object.contains("revokes") && !object.at("revokes").is_null()) {
    if (!readText(object, "revokes", revokes)) return std::nullopt;
    entry.revokes = std::move(revokes);
  }
  return entry;
}

json entryValue(const RecordEntry& entry) {
  json value = json::object();
  value["id"] = entry.id;
  value["time"] = entry.time;
  value["classId"] = entry.classId;
  value["className"] = entry.className;
  value["memberId"] = entry.memberId;
  value["memberName"] = entry.memberName;
  value["amount"] = entry.amount;
  value["kind"] = entry.kind;
  value["reason"] = entry.reason;
  if (entry.revokes) value["revokes"] = *entry.revokes;
  return value;
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<std::vector<RecordEntry>> decodeEntries(std::string_view text) {
  const std::optional<json> value = parse(text);
  if (!value || !value->is_array()) return fail(kRecordFormatInvalid);
  std::vector<RecordEntry> entries;
  entries.reserve(value->size());
  for (const json& element : *value) {
    std::optional<RecordEntry> entry = readEntry(element);
    if (!entry) return fail(kRecordFormatInvalid);
    entries.push_back(std::move(*entry));
  }
  return entries;
}

Result<std::vector<std::string>> decodeEntryIds(std::string_view text) {
  const std::optional<json> value = parse(text);
  if (!value || !value->is_array()) return fail(kRecordFormatInvalid);
  std::vector<std::string> ids;
  ids.reserve(value->size());
  for (const json& element : *value) {
    if (!element.is_string()) return fail(kRecordFormatInvalid);
    ids.push_back(element.get<std::string>());
  }
  return ids;
}

std::string encodeEntry(const RecordEntry& entry) { return dump(entryValue(entry)); }

std::string encodeRecordList(const RecordList& list) {
  // Entry by entry, so a long record never stands as one JSON value.
  std::string out = "{\"entries\":[";
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (i > 0) out += ',';
    out += encodeEntry(list.entries[i]);
  }
  out += "],\"skipped\":" + std::to_string(list.skipped);
  // Only in a run whose open set a damaged record aside, for the page to say so.
  if (list.setAside > 0) out += ",\"setAside\":" + std::to_string(list.setAside);
  out += "}";
  return out;
}

Result<std::string> normalisePreferenceValue(std::string_view text) {
  if (text.size() > kMaxPreferenceBytes) return fail("设置内容过大（最多 1 MB）");
  const std::optional<json> value = parse(text);
  if (!value) return fail("设置内容不是有效的 JSON");
  return dump(*value);
}

}  // namespace quilvane
