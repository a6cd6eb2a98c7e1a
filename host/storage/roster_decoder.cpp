// Reading of the roster document and of scalar arguments.
#include <cstddef>
#include <exception>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json_repair.h"
#include "roster_codec.h"

namespace quilvane {
namespace {

using nlohmann::json;

// Key matching ignores letter case; besides ASCII, the only characters whose
// case folds onto a letter of the field names are U+017F (s) and U+212A (k).
bool sameKey(std::string_view key, std::string_view field) {
  std::size_t k = 0;
  for (const char wanted : field) {
    if (k >= key.size()) return false;
    char c = key[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const char lower =
        (wanted >= 'A' && wanted <= 'Z') ? static_cast<char>(wanted - 'A' + 'a') : wanted;
    if (c == lower) {
      ++k;
    } else if (lower == 's' && key.substr(k, 2) == "\xC5\xBF") {
      k += 2;
    } else if (lower == 'k' && key.substr(k, 3) == "\xE2\x84\xAA") {
      k += 3;
    } else {
      return false;
    }
  }
  return k == key.size();
}

enum class Field { Unknown, Members, Classes, ActiveClassId, Mode, Muted, Id, Name, Score, Demo };

struct FieldName {
  Field field;
  std::string_view name;
};

constexpr FieldName kRosterFields[] = {{Field::Members, "members"},
                                       {Field::Classes, "classes"},
                                       {Field::ActiveClassId, "activeClassId"},
                                       {Field::Mode, "mode"},
                                       {Field::Muted, "muted"}};
constexpr FieldName kClassFields[] = {
    {Field::Id, "id"}, {Field::Name, "name"}, {Field::Members, "members"}};
constexpr FieldName kMemberFields[] = {
    {Field::Id, "id"}, {Field::Name, "name"}, {Field::Score, "score"}, {Field::Demo, "demo"}};

template <std::size_t N>
Field lookup(const FieldName (&fields)[N], std::string_view key) {
  for (const FieldName& f : fields)
    if (key == f.name) return f.field;
  for (const FieldName& f : fields)
    if (sameKey(key, f.name)) return f.field;
  return Field::Unknown;
}

// Builds the records straight from the parser's events, so that keys are seen
// in document order (a later duplicate wins, whatever its letter case) and
// unknown values are skipped without being stored.
class RosterReader final : public json::json_sax_t {
 public:
  std::optional<RosterState> state;
  std::string error;

  bool null() override {
    // null leaves the empty value; a null list element is an empty record.
    std::visit(
        [](auto* slot) {
          using T = std::remove_pointer_t<decltype(slot)>;
          if constexpr (std::is_same_v<T, std::vector<Member>> ||
                        std::is_same_v<T, std::vector<ClassRoster>>)
            slot->emplace_back();
          else if constexpr (!std::is_same_v<T, Skip>)
            *slot = T{};
        },
        target().slot);
    return true;
  }

  bool boolean(bool value) override { return scalar(value, "a boolean"); }
  bool number_integer(number_integer_t value) override {
    return scalar(std::int64_t{value}, "a number");
  }

  bool number_unsigned(number_unsigned_t value) override {
    if (value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return scalar(static_cast<std::int64_t>(value), "a number");
    const Target t = target();
    return isSkip(t) ||
           wrongType(t, std::get_if<std::int64_t*>(&t.slot) ? "an integer beyond signed 64 bits"
                                                            : "a number");
  }

  bool number_float(number_float_t, const string_t& text) override {
    const Target t = target();
    return isSkip(t) ||
           wrongType(t, std::get_if<std::int64_t*>(&t.slot) ? "the number " + text : "a number");
  }

  bool string(string_t& value) override { return scalar(std::move(value), "a string"); }
  bool binary(binary_t&) override { return fault("unexpected binary value"); }

  bool start_object(std::size_t) override {
    const Target t = target();
    if (isSkip(t)) return skipInto();
    if (auto* document = std::get_if<std::optional<RosterState>*>(&t.slot)) {
      frames_.push_back({&(*document)->emplace(), {}});
    } else if (auto* members = std::get_if<std::vector<Member>*>(&t.slot)) {
      frames_.push_back({&(*members)->emplace_back(), {}});
    } else if (auto* classes = std::get_if<std::vector<ClassRoster>*>(&t.slot)) {
      frames_.push_back({&(*classes)->emplace_back(), {}});
    } else {
      return wrongType(t, "an object");
    }
    return true;
  }

  bool key(string_t& name) override {
    if (skipDepth_ > 0) return true;
    Frame& frame = frames_.back();  // keys come only inside an open object
    frame.key = name;
    if (std::holds_alternative<RosterState*>(frame.record))
      frame.field = lookup(kRosterFields, name);
    else if (std::holds_alternative<ClassRoster*>(frame.record))
      frame.field = lookup(kClassFields, name);
    else
      frame.field = lookup(kMemberFields, name);
    return true;
  }

  bool start_array(std::size_t) override {
    const Target t = target();
    if (isSkip(t)) return skipInto();
    // A later list replaces an earlier one under the same key.
    if (auto* members = std::get_if<std::optional<std::vector<Member>>*>(&t.slot)) {
      frames_.push_back({&(*members)->emplace(), std::string(t.key)});
    } else if (auto* classes = std::get_if<std::optional<std::vector<ClassRoster>>*>(&t.slot)) {
      frames_.push_back({&(*classes)->emplace(), std::string(t.key)});
    } else {
      return wrongType(t, "an array");
    }
    return true;
  }

  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fault(e.what());
  }

 private:
  struct Skip {};  // a value no field takes

  // Where the next value goes; the pointer's type says what it must be.
  using Slot = std::variant<Skip*, std::optional<RosterState>*, std::optional<std::vector<Member>>*,
                            std::optional<std::vector<ClassRoster>>*, std::vector<Member>*,
                            std::vector<ClassRoster>*, std::string*, std::int64_t*, bool*>;

  // An open object (a record) or an open list (the vector its elements join).
  struct Frame {
    std::variant<RosterState*, ClassRoster*, Member*, std::vector<Member>*,
                 std::vector<ClassRoster>*>
        record;
    std::string key;  // an object's current key, or the key the list stands under
    Field field = Field::Unknown;
  };

  struct Target {
    Slot slot;
    std::string_view key;  // for messages
    bool element = false;  // an element of the list under key
  };

  Target target() {
    static Skip skip;
    if (skipDepth_ > 0) return {&skip, {}};
    if (frames_.empty()) return {&state, {}};
    const Frame& frame = frames_.back();
    return std::visit(
        [&](auto* record) -> Target {
          using T = std::remove_pointer_t<decltype(record)>;
          if constexpr (std::is_same_v<T, RosterState>) {
            switch (frame.field) {
              case Field::Members: return {&record->members, frame.key};
              case Field::Classes: return {&record->classes, frame.key};
              case Field::ActiveClassId: return {&record->activeClassId, frame.key};
              case Field::Mode: return {&record->mode, frame.key};
              case Field::Muted: return {&record->muted, frame.key};
              default: return {&skip, {}};
            }
          } else if constexpr (std::is_same_v<T, ClassRoster>) {
            switch (frame.field) {
              case Field::Id: return {&record->id, frame.key};
              case Field::Name: return {&record->name, frame.key};
              case Field::Members: return {&record->members, frame.key};
              default: return {&skip, {}};
            }
          } else if constexpr (std::is_same_v<T, Member>) {
            switch (frame.field) {
              case Field::Id: return {&record->id, frame.key};
              case Field::Name: return {&record->name, frame.key};
              case Field::Score: return {&record->score, frame.key};
              case Field::Demo: return {&record->demo, frame.key};
              default: return {&skip, {}};
            }
          } else {
            return {record, frame.key, true};
          }
        },
        frame.record);
  }

  static bool isSkip(const Target& t) { return std::holds_alternative<Skip*>(t.slot); }

  template <class T>
  bool scalar(T value, const char* found) {
    const Target t = target();
    if (isSkip(t)) return true;
    T* const* slot = std::get_if<T*>(&t.slot);
    if (!slot) return wrongType(t, found);
    **slot = std::move(value);
    return true;
  }

  bool skipInto() {
    ++skipDepth_;
    return true;
  }

  bool leave() {
    if (skipDepth_ > 0)
      --skipDepth_;
    else
      frames_.pop_back();
    return true;
  }

  // What each kind of slot takes, in the order of Slot's alternatives.
  static constexpr const char* kWanted[] = {
      "",
      "an object or null",
      "an array or null",
      "an array or null",
      "an object or null",
      "an object or null",
      "a string or null",
      "an integer within signed 64 bits or null",
      "a boolean or null",
  };
  template <std::size_t I, class T>
  static constexpr bool slotIs = std::is_same_v<std::variant_alternative_t<I, Slot>, T*>;
  // A slot added, removed or moved must move its text with it.
  static_assert(std::size(kWanted) == std::variant_size_v<Slot>);
  static_assert(slotIs<0, Skip> && slotIs<1, std::optional<RosterState>> &&
                slotIs<2, std::optional<std::vector<Member>>> &&
                slotIs<3, std::optional<std::vector<ClassRoster>>> &&
                slotIs<4, std::vector<Member>> && slotIs<5, std::vector<ClassRoster>> &&
                slotIs<6, std::string> && slotIs<7, std::int64_t> && slotIs<8, bool>);

  bool wrongType(const Target& t, const std::string& found) {
    std::string message = "cannot read ";
    if (t.key.empty()) {
      message += "the document";
    } else {
      if (t.element) message += "an element of ";
      message.append("\"").append(t.key).append("\"");
    }
    message.append(": expected ").append(kWanted[t.slot.index()]).append(", found ").append(found);
    return fault(std::move(message));
  }

  bool fault(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  std::vector<Frame> frames_;
  std::size_t skipDepth_ = 0;
};

std::string describe(const json& value) {
  return value.is_number() ? "the number " + value.dump() : std::string("a ") + value.type_name();
}

Result<json> parseScalar(std::string_view text) {
  try {
    const std::optional<std::string> repaired = repairJsonText(text);
    return json::parse(repaired ? std::string_view(*repaired) : text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<std::optional<RosterState>> decodeRoster(std::string_view text) {
  try {
    const std::optional<std::string> repaired = repairJsonText(text);
    RosterReader reader;
    const bool ok = json::sax_parse(repaired ? std::string_view(*repaired) : text, &reader);
    if (!ok) return fail(reader.error.empty() ? "invalid roster document" : reader.error);
    return std::move(reader.state);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Result<std::int64_t> decodeInteger(std::string_view text) {
  Result<json> value = parseScalar(text);
  if (!value) return fail(value.error());
  const json& v = value.value();
  if (v.is_null()) return std::int64_t{0};
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail("expected an integer within signed 64 bits, found " + describe(v));
  if (!v.is_number_integer())
    return fail("expected an integer within signed 64 bits, found " + describe(v));
  return v.get<std::int64_t>();
}

Result<bool> decodeBoolean(std::string_view text) {
  Result<json> value = parseScalar(text);
  if (!value) return fail(value.error());
  if (value.value().is_null()) return false;
  if (!value.value().is_boolean())
    return fail("expected a boolean, found " + describe(value.value()));
  return value.value().get<bool>();
}

Result<std::string> decodeText(std::string_view text) {
  Result<json> value = parseScalar(text);
  if (!value) return fail(value.error());
  if (value.value().is_null()) return std::string();
  if (!value.value().is_string())
    return fail("expected a string, found " + describe(value.value()));
  return value.value().get<std::string>();
}

}  // namespace quilvane
