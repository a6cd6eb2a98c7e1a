/*
 * Builds a ready award entry from an id, a member id and an amount, with defaults for time and
 * class; the remaining values are fixed, and all are passed by position.
 */
#pragma once
// Entries for the record's tests and benchmark.
#include <string>

#include "record.h"

namespace quilvane::testing {

inline RecordEntry awardEntry(std::string id, std::string memberId, std::int64_t amount,
                              std::string time = "2026-12-21T14:05:00+08:00",
                              std::string classId = "class-0") {
  return {std::move(id),
          std::move(time),
          std::move(classId),
          "三年级1班",
          std::move(memberId),
          "学生1",
          amount,
          "award",
          "",
          std::nullopt};
}

}  // namespace quilvane::testing
