// Writing of the roster document and of texts.
#include "roster_codec.h"

#include <charconv>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace quilvane {
namespace {

using nlohmann::json;

// nlohmann writes the quotation mark, the backslash, \b \f \n \r \t and the other
// controls (as \u00xx) and replaces bad UTF-8 by U+FFFD. The document is also put
// inside HTML and JavaScript, so <, >, & and the two line separators are escaped
// here, in the serialiser's output for one text.
std::string escapeMarkupAndSeparators(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && text.substr(i + 1, 2) == "\x80\xA8") {
      out += "\\u2028";
      i += 2;
    } else if (c == '\xE2' && text.substr(i + 1, 2) == "\x80\xA9") {
      out += "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Lays out a document token by token; compact, or indented by two spaces with
// `[]` for an empty list. The layout of a roster is fixed, so only the texts need
// a serialiser: nlohmann's, kept for the whole document so that a large roster
// does not pay for a JSON value and a serialiser per member. detail::serializer
// is the writer behind json::dump(); it is not public API, so a new major
// version of the library may ask for this class to change.
class DocumentWriter {
 public:
  explicit DocumentWriter(bool indented)
      : indented_(indented),
        serializer_(nlohmann::detail::output_adapter<char>(out_), ' ',
                    json::error_handler_t::replace),
        holder_(std::string()) {}

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) lineBreak();
    out_ += bracket;
    first_ = false;
  }
  // Starts an object member; keys are the records' own ASCII names.
  void key(std::string_view name) {
    element();
    out_ += '"';
    out_ += name;
    out_ += indented_ ? "\": " : "\":";
  }
  // Starts a list element.
  void element() {
    if (!first_) out_ += ',';
    lineBreak();
    first_ = false;
  }
  void text(std::string_view value) {
    const std::size_t start = out_.size();
    holder_.get_ref<std::string&>().assign(value);
    serializer_.dump(holder_, false, false, 0);
    if (out_.find_first_of("<>&\xE2", start) != std::string::npos) {
      const std::string escaped = escapeMarkupAndSeparators(std::string_view(out_).substr(start));
      out_.resize(start);
      out_ += escaped;
    }
  }
  void integer(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void null() { out_ += "null"; }

  void members(const std::optional<std::vector<Member>>& list) {
    if (!list) return null();
    open('[');
    for (const Member& member : *list) {
      element();
      open('{');
      key("id");
      text(member.id);
      key("name");
      text(member.name);
      key("score");
      integer(member.score);
      if (member.demo) {
        key("demo");
        boolean(true);
      }
      close('}');
    }
    close(']');
  }

  void roster(const RosterState& state) {
    open('{');
    key("members");
    members(state.members);
    if (state.classes && !state.classes->empty()) {
      key("classes");
      open('[');
      for (const ClassRoster& roster : *state.classes) {
        element();
        open('{');
        key("id");
        text(roster.id);
        key("name");
        text(roster.name);
        key("members");
        members(roster.members);
        close('}');
      }
      close(']');
    }
    if (!state.activeClassId.empty()) {
      key("activeClassId");
      text(state.activeClassId);
    }
    key("mode");
    text(state.mode);
    key("muted");
    boolean(state.muted);
    close('}');
  }

  std::string take() { return std::move(out_); }

 private:
  void lineBreak() {
    if (!indented_) return;
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string out_;  // declared before the serialiser, which writes into it
  bool indented_;
  std::size_t depth_ = 0;
  bool first_ = true;
  nlohmann::detail::serializer<json> serializer_;
  json holder_;
};

}  // namespace

std::string encodeCompact(const RosterState& state) {
  DocumentWriter writer(false);
  writer.roster(state);
  return writer.take();
}

std::string encodeCompact(const Snapshot& snapshot) {
  DocumentWriter writer(false);
  writer.open('{');
  writer.key("revision");
  writer.integer(snapshot.revision);
  writer.key("state");
  if (snapshot.state) {
    writer.roster(*snapshot.state);
  } else {
    writer.null();
  }
  writer.close('}');
  return writer.take();
}

std::string encodeIndented(const RosterState& state) {
  DocumentWriter writer(true);
  writer.roster(state);
  return writer.take();
}

std::string encodeText(std::string_view text) {
  DocumentWriter writer(false);
  writer.text(text);
  return writer.take();
}

}  // namespace quilvane
