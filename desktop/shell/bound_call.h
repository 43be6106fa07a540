// Calls from the page to the bound object, independent of the backend that carries them.
//
// A call names a method and carries its arguments as a JSON array. Every method takes only
// texts, so a call is accepted only when the method exists, the array has exactly the method's
// number of elements and each element is a JSON string; anything else is refused with an error
// whose text the page receives (the promise is rejected, or the HTTP answer is 400). Results
// travel back as JSON: a text as a string, a list as an array of strings, no list as null.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell/shell.h"
#include "internal/base/error.h"

namespace mirvale::shell {

// A call that passed the checks, ready to run on a thread of its own. `method` points into the
// BoundObject it was prepared from, which must outlive it.
struct PreparedCall {
  const BoundMethod* method = nullptr;
  std::vector<std::string> args;
};

// Checks a call of `method` whose arguments are the JSON text `argsJson` (an array).
std::expected<PreparedCall, base::Error> PrepareCall(const BoundObject& object,
                                                     std::string_view method,
                                                     std::string_view argsJson);

// Runs a prepared call and encodes its result as JSON. An exception escaping the method becomes
// an error (it must not cross into the shell's threads).
std::expected<std::string, base::Error> InvokeCall(const PreparedCall& call);

// The JSON text of a result: "\"text\"", "[\"a\",\"b\"]" or "null". Bytes that are not valid
// UTF-8 are replaced by U+FFFD rather than failing the whole answer.
std::string EncodeResult(const BoundResult& result);

// A JSON string literal for `text` (with the same replacement of invalid UTF-8).
std::string JsonString(std::string_view text);

// {"error":"..."}: the body of a refused call in browser mode.
std::string ErrorBody(std::string_view message);

// Parses and checks one message posted by the page's bridge in the web view:
// {"method":"M","args":[...]}. A message that is not such an object is refused like a call with
// wrong arguments.
std::expected<PreparedCall, base::Error> ParsePageCall(const BoundObject& object,
                                                       std::string_view message);

}  // namespace mirvale::shell
