#include "bridge.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "backend_text.h"

namespace quilvane::shell {
namespace {

std::string argumentsWord(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

}  // namespace

Result<Bridge> Bridge::create(std::vector<Method> methods) {
  Bridge bridge;
  for (Method& method : methods) {
    std::string name = method.name;
    if (!bridge.methods_.emplace(name, std::move(method)).second) {
      return fail("method " + shell::quoted(name) + " is bound twice");
    }
  }
  return bridge;
}

Result<Reply> Bridge::dispatch(std::string_view name, const std::vector<std::string>& args) const {
  // Every way out settles the page's call: unlike a silent drop, a rejection
  // never leaves a promise hanging.
  const auto found = methods_.find(name);
  if (found == methods_.end()) return fail("unknown method " + shell::quoted(name));
  const Method& method = found->second;
  if (args.size() != method.arity) {
    return fail(shell::quoted(name) + " takes " + argumentsWord(method.arity) + ", got " +
                std::to_string(args.size()));
  }
  try {
    return method.handler(args);
  } catch (const std::exception& error) {
    return fail(shell::quoted(name) + " failed: " + error.what());
  } catch (...) {
    return fail(shell::quoted(name) + " failed");
  }
}

Result<Reply> Bridge::dispatchMessage(std::string_view message) const {
  const auto malformed = [](std::string_view why) {
    return fail("malformed bridge message: " + std::string(why));
  };
  const nlohmann::json call = nlohmann::json::parse(message, nullptr, false);
  if (call.is_discarded()) return malformed("not JSON");
  if (!call.is_object()) return malformed("not an object");
  const auto name = call.find("name");
  if (name == call.end() || !name->is_string()) return malformed("\"name\" is not a text");
  const auto args = call.find("args");
  if (args == call.end() || !args->is_array()) return malformed("\"args\" is not a list");

  std::vector<std::string> texts;
  texts.reserve(args->size());
  for (const nlohmann::json& arg : *args) {
    if (!arg.is_string()) return malformed("an argument is not JSON text");
    texts.push_back(arg.get<std::string>());
  }
  return dispatch(name->get<std::string>(), texts);
}

Bridge::Answer Bridge::answerMessage(std::string_view message) const noexcept {
  try {
    Result<Reply> result = dispatchMessage(message);
    if (!result) return {false, result.error()};
    return {true, encodeReply(result.value())};
  } catch (const std::exception& error) {
    return {false, error.what()};
  } catch (...) {
    return {false, "the call failed"};
  }
}

std::string Bridge::encodeReply(const Reply& reply) {
  const nlohmann::json wire = {
      {"kind", reply.kind == Reply::Kind::Text ? "text" : "json"},
      {"body", reply.body},
  };
  // A path is bytes from the file system; a stray invalid byte must not
  // make the reply itself fail.
  return wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quilvane::shell
