#pragma once
// Sets the process's time zone (TZ) for as long as the object lives, for the
// tests whose figures are "today" or "this week" in the host's zone. Zones are
// written in the POSIX form ("CST-8" is UTC+8, "UTC0" is UTC), which glibc and
// Windows' C library both read; neither zone has summer time.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quilvane::testing {

class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    set(zone);
  }
  ~InTimeZone() { set(old_ ? old_->c_str() : nullptr); }
  InTimeZone(const InTimeZone&) = delete;
  InTimeZone& operator=(const InTimeZone&) = delete;

 private:
  static void set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    if (zone)
      setenv("TZ", zone, 1);
    else
      unsetenv("TZ");
    tzset();
#endif
  }
  std::optional<std::string> old_;
};

inline constexpr const char* kShanghai = "CST-8";
inline constexpr const char* kUtc = "UTC0";

}  // namespace quilvane::testing
