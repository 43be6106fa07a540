#include "desktop/shell/bound_call.h"

#include <exception>
#include <nlohmann/json.hpp>

namespace mirvale::shell {
namespace {

using nlohmann::json;

std::string dumpJson(const json& value) {
  // Replacing invalid UTF-8 keeps dump() from throwing on a malformed text from the back end.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

const BoundMethod* findMethod(const BoundObject& object, std::string_view name) {
  for (const BoundMethod& m : object.methods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

std::expected<PreparedCall, base::Error> checkArguments(const BoundObject& object,
                                                        std::string_view method,
                                                        const json& args) {
  const BoundMethod* m = findMethod(object, method);
  if (m == nullptr) {
    return std::unexpected(base::Error::New("unknown method: " + std::string(method)));
  }
  if (!args.is_array()) {
    return std::unexpected(base::Error::New("arguments of " + m->name + " must be a JSON array"));
  }
  if (args.size() != m->arity) {
    return std::unexpected(base::Error::New(m->name + " expects " + std::to_string(m->arity) +
                                            " arguments, got " + std::to_string(args.size())));
  }
  PreparedCall call{m, {}};
  call.args.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].is_string()) {
      return std::unexpected(base::Error::New("argument " + std::to_string(i + 1) + " of " +
                                              m->name + " must be a string, got " +
                                              args[i].type_name()));
    }
    call.args.push_back(args[i].get<std::string>());
  }
  return call;
}

}  // namespace

std::expected<PreparedCall, base::Error> PrepareCall(const BoundObject& object,
                                                     std::string_view method,
                                                     std::string_view argsJson) {
  // The method is looked up first: an unknown name is the clearer error for a malformed body too.
  if (findMethod(object, method) == nullptr) {
    return std::unexpected(base::Error::New("unknown method: " + std::string(method)));
  }
  json args;
  try {
    args = json::parse(argsJson);
  } catch (const json::exception& e) {
    return std::unexpected(base::Error::New(std::string("malformed JSON: ") + e.what()));
  }
  return checkArguments(object, method, args);
}

std::expected<std::string, base::Error> InvokeCall(const PreparedCall& call) {
  try {
    return EncodeResult(call.method->invoke(call.args));
  } catch (const std::exception& e) {
    return std::unexpected(base::Error::New(call.method->name + " failed: " + e.what()));
  } catch (...) {
    return std::unexpected(base::Error::New(call.method->name + " failed"));
  }
}

std::string EncodeResult(const BoundResult& result) {
  if (const std::string* text = std::get_if<std::string>(&result)) return JsonString(*text);
  const auto& list = std::get<std::optional<std::vector<std::string>>>(result);
  if (!list) return "null";
  return dumpJson(json(*list));
}

std::string JsonString(std::string_view text) { return dumpJson(json(std::string(text))); }

std::string ErrorBody(std::string_view message) {
  return dumpJson(json{{"error", std::string(message)}});
}

std::optional<PageCall> ParsePageCall(const BoundObject& object, std::string_view message) {
  json msg;
  try {
    msg = json::parse(message);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  if (!msg.is_object()) return std::nullopt;
  const auto id = msg.find("id");
  if (id == msg.end() || !id->is_number_integer()) return std::nullopt;
  PageCall out{id->get<std::int64_t>(), std::unexpected(base::Error())};
  const auto method = msg.find("method");
  if (method == msg.end() || !method->is_string()) {
    out.call = std::unexpected(base::Error::New("call without a method name"));
    return out;
  }
  const auto args = msg.find("args");
  out.call = checkArguments(object, method->get_ref<const std::string&>(),
                            args == msg.end() ? json() : *args);
  return out;
}

std::string SettleScript(std::int64_t id, bool ok, std::string_view json) {
  std::string s = "window.__mirvale_bridge&&window.__mirvale_bridge.settle(";
  s.append(std::to_string(id)).append(ok ? ",true," : ",false,").append(json).append(");");
  return s;
}

}  // namespace mirvale::shell
