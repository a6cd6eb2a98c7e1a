#pragma once
// Reads a written workbook back with a real XLSX reader (openpyxl).
#ifdef _WIN32
#include <windows.h>

#include <fstream>
#include <iterator>

#include "platform.h"
#endif
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quilvane::testing {

#ifdef _WIN32
// The Windows build's tests run under Wine, and the reader is Linux's Python:
// Wine's `start /unix` starts a Linux program, which gets no pipe back, so the
// reader writes its JSON to a file beside the workbook. The test folders are
// on Wine's Z: drive, the Linux root (tools/windows/test.sh points TEMP
// there), so a path's Linux form is the path without "Z:", with '/'.
inline nlohmann::json readWorkbook(const std::string& path, const std::string& sheet = "") {
  if (path.size() < 3 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':') {
    return "the workbook is not on Wine's Z: drive (TEMP must name a Linux folder): " + path;
  }
  std::string linuxPath = path.substr(2);
  for (char& c : linuxPath) c = c == '\\' ? '/' : c;
  const std::string answer = path + ".json";
  const std::string command = std::string("start.exe /unix ") + QUILVANE_PYTHON + " " +
                              QUILVANE_WORKBOOK_READER + " " + linuxPath + " --out " + linuxPath +
                              ".json" + (sheet.empty() ? "" : " --sheet " + sheet);
  const std::wstring wideAnswer = platform::pathFromUtf8(answer).wstring();
  std::wstring line = platform::pathFromUtf8(command).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  DeleteFileW(wideAnswer.c_str());
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return "cannot start the reader: " + command;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // start.exe does not wait for a Linux program; the answer appears whole.
  for (int waited = 0;
       waited < 600 && GetFileAttributesW(wideAnswer.c_str()) == INVALID_FILE_ATTRIBUTES;
       ++waited) {
    Sleep(50);
  }
  std::ifstream file(platform::pathFromUtf8(answer), std::ios::binary);
  const std::string output((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  file.close();
  DeleteFileW(wideAnswer.c_str());
  if (output.empty()) return "the reader gave no answer: " + command;
  auto book = nlohmann::json::parse(output, nullptr, false);
  return book.is_discarded() ? nlohmann::json(output) : book;
}
#else
// {"sheets": [...], "rows": [[{"type", "value"}, ...], ...], "widths": {"B": ...}}
// of the named sheet, or of the first one when `sheet` is empty.
inline nlohmann::json readWorkbook(const std::string& path, const std::string& sheet = "") {
  std::string command =
      std::string(QUILVANE_PYTHON) + " " + QUILVANE_WORKBOOK_READER + " '" + path + "'";
  if (!sheet.empty()) command += " --sheet '" + sheet + "'";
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
#endif

}  // namespace quilvane::testing
