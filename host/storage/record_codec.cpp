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

namespace {

// An optional key: absent or null leaves `out` as it is.
bool readOptionalInteger(const json& object, const char* key, std::int64_t& out) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  return readInteger(object, key, out);
}

std::string cursorText(const RecordCursor& cursor) {
  return std::to_string(cursor.atMs) + ":" + std::to_string(cursor.seq) + ":" +
         std::to_string(cursor.pos);
}

std::optional<RecordCursor> parseCursor(const std::string& text) {
  RecordCursor cursor;
  std::size_t at = 0;
  for (std::int64_t* part : {&cursor.atMs, &cursor.seq, &cursor.pos}) {
    const std::size_t end = part == &cursor.pos ? text.size() : text.find(':', at);
    if (end == std::string::npos || end == at) return std::nullopt;
    try {
      std::size_t used = 0;
      *part = std::stoll(text.substr(at, end - at), &used);
      if (used != end - at) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    at = end + 1;
  }
  return cursor;
}

}  // namespace

Result<RecordPageQuery> decodeRecordPageQuery(std::string_view text) {
  const std::optional<json> value = parse(text);
  if (!value || !value->is_object()) return fail(kRecordQueryInvalid);
  RecordPageQuery query;
  std::string memberId, before;
  if (!readText(*value, "classId", query.classId) ||
      !readText(*value, "memberId", memberId, false) ||
      !readOptionalInteger(*value, "from", query.fromMs) ||
      !readOptionalInteger(*value, "to", query.toMs) ||
      !readText(*value, "before", before, false) ||
      !readOptionalInteger(*value, "limit", query.limit))
    return fail(kRecordQueryInvalid);
  if (query.limit < 1 || query.limit > kMaxRecordPage) return fail(kRecordQueryInvalid);
  if (value->contains("memberId") && !value->at("memberId").is_null())
    query.memberId = std::move(memberId);
  if (value->contains("before") && !value->at("before").is_null()) {
    query.before = parseCursor(before);
    if (!query.before) return fail(kRecordQueryInvalid);
  }
  return query;
}

std::string encodeRecordPage(const RecordPage& page) {
  std::string out = "{\"entries\":[";
  for (std::size_t i = 0; i < page.entries.size(); ++i) {
    if (i > 0) out += ',';
    out += encodeEntry(page.entries[i]);
  }
  out += "],\"next\":" + (page.next ? dump(json(cursorText(*page.next))) : std::string("null"));
  out += ",\"skipped\":" + std::to_string(page.skipped) + "}";
  return out;
}

Result<RecordDaysQuery> decodeRecordDaysQuery(std::string_view text) {
  const std::optional<json> value = parse(text);
  if (!value || !value->is_object()) return fail(kRecordQueryInvalid);
  RecordDaysQuery query;
  if (!readText(*value, "classId", query.classId) || !readInteger(*value, "from", query.fromMs) ||
      !readInteger(*value, "to", query.toMs))
    return fail(kRecordQueryInvalid);
  return query;
}

std::string encodeRecordDays(const std::vector<DayTotal>& days) {
  json list = json::array();
  for (const DayTotal& day : days) {
    json value = json::object();
    value["day"] = day.day;
    value["net"] = day.net;
    value["entries"] = day.entries;
    list.push_back(std::move(value));
  }
  json answer = json::object();
  answer["days"] = std::move(list);
  return dump(answer);
}

Result<RecordTotalsQuery> decodeRecordTotalsQuery(std::string_view text) {
  const std::optional<json> value = parse(text);
  if (!value || !value->is_object()) return fail(kRecordQueryInvalid);
  RecordTotalsQuery query;
  if (!readText(*value, "classId", query.classId) || !readInteger(*value, "today", query.todayMs) ||
      !readInteger(*value, "week", query.weekMs) || !readInteger(*value, "month", query.monthMs) ||
      !readOptionalInteger(*value, "to", query.toMs))
    return fail(kRecordQueryInvalid);
  return query;
}

std::string encodeRecordTotals(const RecordTotals& totals) {
  json members = json::array();
  for (const MemberTotal& total : totals.members) {
    json value = json::object();
    value["memberId"] = total.memberId;
    value["memberName"] = total.memberName;
    value["today"] = total.today;
    value["week"] = total.week;
    value["month"] = total.month;
    value["all"] = total.all;
    members.push_back(std::move(value));
  }
  json answer = json::object();
  answer["members"] = std::move(members);
  answer["picksToday"] = totals.picksToday;
  if (totals.setAside > 0) answer["setAside"] = totals.setAside;
  return dump(answer);
}

Result<std::string> normalisePreferenceValue(std::string_view text) {
  if (text.size() > kMaxPreferenceBytes) return fail("设置内容过大（最多 1 MB）");
  const std::optional<json> value = parse(text);
  if (!value) return fail("设置内容不是有效的 JSON");
  return dump(*value);
}

}  // namespace quilvane
