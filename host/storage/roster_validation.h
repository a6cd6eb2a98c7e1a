#pragma once
// The host's checks of a document before it is stored or backed up.
#include <optional>
#include <vector>

#include "result.h"
#include "roster.h"

namespace quilvane {

Status validateMembers(const std::optional<std::vector<Member>>& members);
Status validateRoster(const RosterState& state);

}  // namespace quilvane
