#include "unsaved_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// "quilvane-recovery.damaged-1.json" beside it, the first number not taken;
// spelt as the file's own path is, so the two read alike in a message.
std::string asideName(const std::string& file) {
  const std::string suffix = ".json";
  const bool named = file.size() > suffix.size() && file.ends_with(suffix);
  const std::string stem = named ? file.substr(0, file.size() - suffix.size()) : file;
  for (int n = 1;; ++n) {
    std::string candidate = stem;
    candidate.append(".damaged-").append(std::to_string(n)).append(suffix);
    std::error_code error;
    if (!fs::exists(platform::pathFromUtf8(candidate), error) || n >= 1000) return candidate;
  }
}

}  // namespace

UnsavedFile::UnsavedFile(std::string path, std::function<void(const std::string&)> say)
    : path_(std::move(path)), say_(std::move(say)) {}

Status UnsavedFile::keep(const UnsavedChanges& changes) {
  std::lock_guard lock(mutex_);
  if (Status written = platform::replacePrivateFile(path_, encodeUnsaved(changes)); !written) {
    if (say_) say_(path_ + ": 未保存的内容也无法写入恢复文件：" + written.error());
    return written;
  }
  if (say_) {
    say_(path_ + ": " +
         (changes.awards > 0 ? std::to_string(changes.awards) + " 次加分"
                             : std::string("名单的更改")) +
         "未能保存到数据库，已写入此恢复文件；下次启动时可以恢复");
  }
  return success();
}

UnsavedFound UnsavedFile::load() {
  std::lock_guard lock(mutex_);
  const fs::path file = platform::pathFromUtf8(path_);
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};  // no file: nothing was left unsaved
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  auto decoded = decodeUnsaved(text.str());
  if (decoded) return {std::move(decoded).value(), "", ""};

  // Set aside, not deleted: what it holds may still be read by hand.
  UnsavedFound found;
  found.problem = decoded.error();
  const std::string aside = asideName(path_);
  std::error_code error;
  fs::rename(file, platform::pathFromUtf8(aside), error);
  if (error) {
    // Left where it is, it would be found damaged at every start; said each time.
    if (say_)
      say_(path_ + ": 恢复文件无法读取（" + found.problem + "），也无法改名：" + error.message());
    found.setAside = path_;
    return found;
  }
  found.setAside = aside;
  if (say_)
    say_(path_ + ": 恢复文件无法读取（" + found.problem + "），已改名为 " + found.setAside +
         " 留存，未作恢复");
  return found;
}

Status UnsavedFile::discard() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  fs::remove(platform::pathFromUtf8(path_), error);
  if (error) return fail(path_ + ": " + error.message());
  return success();
}

}  // namespace quilvane
