#pragma once
// The ranking of one class as an XLSX workbook (one sheet "排行榜").
#include <string>
#include <vector>

#include "result.h"
#include "roster.h"

namespace quilvane {

Status writeRanking(const std::string& path, const std::vector<Member>& members);

}  // namespace quilvane
