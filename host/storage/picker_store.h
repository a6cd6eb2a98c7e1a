#pragma once
// The random picker's rounds, one row per class, in the roster store's file
// and over its one connection (so every call is serialised with the roster's).
//
//   picker_rounds  class_id TEXT PRIMARY KEY, round TEXT NOT NULL (compact JSON)
//
// The table is created by openStore when missing, so an older file opens and
// gains it with its other tables untouched. A class's row outlives the class:
// a class removed and restored from a backup finds its round again.
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "roster_store.h"

namespace quilvane {

// The class's round as stored, or nothing when it has none. A row that no
// longer reads as a round (changed by hand) counts as none.
Result<std::optional<std::string>> loadPickerRound(BoardStore& store, std::string_view classId);

// Checks the round (normalizePickerRound) and stores it for the class,
// replacing the one before. kClassIdInvalid for a blank class id.
Status savePickerRound(BoardStore& store, std::string_view classId, std::string_view roundJson);

inline constexpr const char* kClassIdInvalid = "班级编号无效";

}  // namespace quilvane
