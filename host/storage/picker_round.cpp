#include "picker_round.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "text_rules.h"

namespace quilvane {
namespace {

using nlohmann::json;

// Appends the list's ids to `seen`; false on anything but distinct, non-blank texts.
bool collectIds(const json& list, std::unordered_set<std::string>& seen) {
  if (!list.is_array()) return false;
  for (const json& id : list) {
    if (!id.is_string()) return false;
    const auto& text = id.get_ref<const std::string&>();
    if (isBlankText(text) || !seen.insert(text).second || seen.size() > kMaxRoundMembers)
      return false;
  }
  return true;
}

}  // namespace

Result<std::string> normalizePickerRound(std::string_view text) {
  const json round = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!round.is_object() || !round.contains("remaining") || !round.contains("picked"))
    return fail(kRoundInvalid);
  std::unordered_set<std::string> seen;
  if (!collectIds(round["remaining"], seen) || !collectIds(round["picked"], seen))
    return fail(kRoundInvalid);
  return json{{"remaining", round["remaining"]}, {"picked", round["picked"]}}.dump();
}

}  // namespace quilvane
