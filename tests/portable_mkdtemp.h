#pragma once
// mkdtemp(3) for the Windows build of the tests, which share their sources
// with Linux: Windows' C library has no mkdtemp. Same contract: the trailing
// "XXXXXX" of `pattern` is replaced and the folder created, or null.
#ifdef _WIN32
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

inline char* mkdtemp(char* pattern) {
  const std::string_view text(pattern);
  if (!text.ends_with("XXXXXX")) return nullptr;
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = text.size() - 6; i < text.size(); ++i) pattern[i] = letters[device() % 36];
    std::error_code error;
    if (std::filesystem::create_directory(pattern, error)) return pattern;
    if (error) return nullptr;
  }
  return nullptr;
}
#endif
