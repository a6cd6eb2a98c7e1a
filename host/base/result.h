#pragma once
// Errors travel as values: a Result holds either a value or the message text of
// what went wrong. Messages pass unchanged from the store up to the page, so
// nothing here rewrites or prefixes them.
#include <string>
#include <utility>
#include <variant>

namespace quilvane {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }

  // The message of a failed result; empty for a successful one.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(data_).message;
  }

 private:
  std::variant<T, Error> data_;
};

// Outcome of an operation that yields nothing but may fail.
using Status = Result<std::monostate>;
inline Status success() { return std::monostate{}; }

}  // namespace quilvane
