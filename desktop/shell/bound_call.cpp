/*
 * Turns calls from the page into checked PreparedCall values and turns method results back into
 * JSON text. PrepareCall (a method name plus a JSON array body) and ParsePageCall (one
 * {"method","args"} message) both end in checkArguments. checkArguments finds the method by exact
 * name, requires an array of exactly its arity of strings, and copies those strings out.
 * InvokeCall runs the prepared method, passes its result to EncodeResult, and turns any exception
 * into an error. Results are escaped by a hand-written encoder, while ErrorBody goes through
 * nlohmann's dump with replacement of invalid UTF-8.
 */
#include "desktop/shell/bound_call.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "internal/base/utf8.h"

namespace mirvale::shell {
namespace {

using nlohmann::json;

std::string dumpJson(const json& value) {
  // Replacing invalid UTF-8 keeps dump() from throwing on a malformed text from the back end.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends `text` as a JSON string. Written out by hand: results are encoded on every call (the
// page polls the log every second), and this is several times faster than building a json value.
void appendJsonString(std::string& out, std::string_view text) {
  // Each escaped control byte is written as two hex digits, one per nibble.
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  // At the top of every pass, i sits at the start of a byte or of a UTF-8 sequence, never inside a
  // sequence.
  while (i < text.size()) {
    // Runs of plain ASCII, the bulk of every text, are copied in one go.
    std::size_t run = i;
    while (run < text.size()) {
      const auto r = static_cast<unsigned char>(text[run]);
      // Control bytes, quotes, backslashes and non-ASCII bytes end the run. 0x7f is above 0x20, so
      // DEL is copied unescaped, as the tests expect.
      if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
      ++run;
    }
    out.append(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const base::DecodedRune r = base::decodeRune(text, i);
      // The index advances by r.len even when the rune is invalid. The tests expect one U+FFFD per
      // byte of "\xc0\xaf", so an overlong pair becomes two replacements.
      if (!r.valid) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
      } else {
        out.append(text.substr(i, r.len));
      }
      i += r.len;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// A linear, case-sensitive scan. If two methods share a name, the first one wins.
const BoundMethod* findMethod(const BoundObject& object, std::string_view name) {
  for (const BoundMethod& m : object.methods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// The checks run in a fixed order: method, array, count, then each element. Only the first failure
// is reported, with a 1-based argument index.
std::expected<PreparedCall, base::Error> checkArguments(const BoundObject& object,
                                                        std::string_view method, const json& args) {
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
  // The method pointer points into `object`, so the PreparedCall must not outlive it.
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
  // json::parse rejects trailing text and trailing commas by throwing. Those exceptions become the
  // "malformed JSON" error.
  json args;
  try {
    args = json::parse(argsJson);
  } catch (const json::exception& e) {
    return std::unexpected(base::Error::New(std::string("malformed JSON: ") + e.what()));
  }
  // checkArguments looks the method up a second time; the earlier lookup only decides which error
  // comes first.
  return checkArguments(object, method, args);
}

std::expected<std::string, base::Error> InvokeCall(const PreparedCall& call) {
  try {
    // EncodeResult runs inside the try, so an exception from encoding is reported the same way as
    // one from the method.
    return EncodeResult(call.method->invoke(call.args));
  } catch (const std::exception& e) {
    return std::unexpected(base::Error::New(call.method->name + " failed: " + e.what()));
  } catch (...) {
    return std::unexpected(base::Error::New(call.method->name + " failed"));
  }
}

// A text result becomes a string, and a list result becomes an array or null.
std::string EncodeResult(const BoundResult& result) {
  if (const std::string* text = std::get_if<std::string>(&result)) return JsonString(*text);
  const auto& list = std::get<std::optional<std::vector<std::string>>>(result);
  if (!list) return "null";
  // The size is estimated as two brackets plus two quotes and a comma per item. For ["SP","RJ"]
  // that is 2+5+5=12 against 11 actual bytes; escapes can exceed the estimate, so reserve is only
  // a hint.
  std::size_t size = 2;
  for (const std::string& item : *list) size += item.size() + 3;
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out.push_back(',');
    appendJsonString(out, (*list)[i]);
  }
  out.push_back(']');
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out;
  // The two extra bytes are for the surrounding quotes.
  out.reserve(text.size() + 2);
  appendJsonString(out, text);
  return out;
}

std::string ErrorBody(std::string_view message) {
  return dumpJson(json{{"error", std::string(message)}});
}

// Keys other than "method" and "args", such as "id", are ignored.
std::expected<PreparedCall, base::Error> ParsePageCall(const BoundObject& object,
                                                       std::string_view message) {
  json msg;
  try {
    msg = json::parse(message);
  } catch (const json::exception& e) {
    return std::unexpected(base::Error::New(std::string("malformed JSON: ") + e.what()));
  }
  if (!msg.is_object()) return std::unexpected(base::Error::New("malformed call: not an object"));
  const auto method = msg.find("method");
  if (method == msg.end() || !method->is_string()) {
    return std::unexpected(base::Error::New("malformed call: no method name"));
  }
  const auto args = msg.find("args");
  // A missing "args" key is passed on as JSON null, which checkArguments refuses as not an array.
  return checkArguments(object, method->get_ref<const std::string&>(),
                        args == msg.end() ? json() : *args);
}

}  // namespace mirvale::shell
