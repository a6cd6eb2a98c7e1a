#pragma once
// Reads a written workbook back with a real XLSX reader (openpyxl).
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace quilvane::testing {

// {"sheets": [...], "rows": [[{"type", "value"}, ...], ...], "widths": {"B": ...}}
// of the named sheet, or of the first one when `sheet` is empty.
inline nlohmann::json readWorkbook(const std::string& path, const std::string& sheet = "") {
  std::string command = std::string(QUILVANE_PYTHON) + " " + QUILVANE_WORKBOOK_READER + " '" + path + "'";
  if (!sheet.empty()) command += " '" + sheet + "'";
  command += " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "cannot start the reader";
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  auto book = nlohmann::json::parse(output, nullptr, false);
  // The reader's own complaint, if any, shows in the failing assertion.
  return book.is_discarded() ? nlohmann::json(output) : book;
}

}  // namespace quilvane::testing
