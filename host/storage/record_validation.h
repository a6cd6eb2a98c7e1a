#pragma once
// The host's checks of the entries of one award before any is stored. One bad
// entry refuses them all.
#include <string_view>
#include <vector>

#include "record.h"
#include "result.h"

namespace quilvane {

inline constexpr std::size_t kMaxRecordText = 100;  // code points of ids, names and reasons
inline constexpr std::int64_t kMaxRecordAmount = 9007199254740991;  // 2^53 - 1

// Kinds and the sign of their amount: "award" >= 0, "revoke" <= 0 (with the id
// it takes back), "pick" exactly 0, "undo" either way (it takes back the last
// award or revoke).
Status validateEntry(const RecordEntry& entry);
// Each entry, and no id twice among them.
Status validateEntries(const std::vector<RecordEntry>& entries);
Status validateReason(std::string_view reason);

// Chinese name of a kind for the workbook: 加分, 撤销, 撤回, 点名.
std::string_view kindLabel(std::string_view kind);

inline constexpr const char* kReasonTooLong = "原因不能超过 100 个字";

}  // namespace quilvane
