#pragma once
// Toolkit-neutral dispatch of the page's calls to the bound methods. Every
// failure (unknown name, wrong argument count, a method's error, a stray
// exception) becomes a rejection with a message; no call is ever dropped.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell.h"

namespace quilvane::shell {

class Bridge {
 public:
  // Fails when two methods share a name: which one the page would reach
  // would otherwise depend on the order of the list.
  static Result<Bridge> create(std::vector<Method> methods);

  Result<Reply> dispatch(std::string_view name, const std::vector<std::string>& args) const;

  // Wire form of one call from the runtime script: {"name": ..., "args": [json text, ...]}.
  Result<Reply> dispatchMessage(std::string_view message) const;
  // Wire form of a reply: {"kind":"text"|"json","body":...}.
  static std::string encodeReply(const Reply& reply);

  // What a backend sends back for one wire message: the encoded reply, or the
  // rejection's text. Never throws, so a request thread always has an answer.
  struct Answer {
    bool ok = false;
    std::string text;
  };
  Answer answerMessage(std::string_view message) const noexcept;

 private:
  Bridge() = default;
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace quilvane::shell
