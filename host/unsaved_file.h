#pragma once
// The recovery file beside the database, "quilvane-recovery.json" in the data
// folder: what a closing window could not store (unsaved_codec.h). Written
// whole or not at all, private to the user like the database; found damaged,
// it is renamed aside and said, never in the way of a start. Any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "unsaved_codec.h"

namespace quilvane {

inline constexpr const char* kUnsavedFileName = "quilvane-recovery.json";

struct UnsavedFound {
  std::optional<UnsavedChanges> changes;  // none when there is no file (or it was damaged)
  std::string setAside;                   // a damaged file's new path, else empty
  std::string problem;                    // what was wrong with it
};

class UnsavedFile {
 public:
  // `say`: one line for standard error (main() dates it).
  UnsavedFile(std::string path, std::function<void(const std::string&)> say);

  const std::string& path() const { return path_; }
  // Replaces the file with `changes` and says so, naming the file.
  Status keep(const UnsavedChanges& changes);
  UnsavedFound load();
  // No file is no error.
  Status discard();

 private:
  std::string path_;
  std::function<void(const std::string&)> say_;
  std::mutex mutex_;
};

}  // namespace quilvane
