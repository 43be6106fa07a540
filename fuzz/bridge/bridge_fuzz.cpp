// Fuzzes what the page (or any local client in browser mode) can send the shell: bridge
// messages and calls, request paths, request heads, Host and Origin headers. Every answer must be
// well-formed: accepted calls match their method's arity, JSON the shell writes parses back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/shell/bound_call.h"
#include "desktop/shell/bridge_script.h"
#include "desktop/shell/browser_rules.h"
#include "desktop/shell/file_set.h"

namespace {

using namespace mirvale::shell;

const BoundObject& Object() {
  static const BoundObject object = [] {
    BoundObject o;
    o.name = "App";
    for (std::size_t arity = 0; arity <= 4; ++arity) {
      o.methods.push_back({"M" + std::to_string(arity), arity,
                           [](const std::vector<std::string>& args) -> BoundResult {
                             return std::optional<std::vector<std::string>>(args);
                           }});
    }
    return o;
  }();
  return object;
}

constexpr StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", "<html><head></head><body></body></html>"},
    {"assets/index.0123abcd.js", "text/javascript; charset=utf-8", "void 0;"},
};

void CheckJson(const std::string& text) {
  if (!nlohmann::json::accept(text)) std::abort();
}

void CheckCall(const std::expected<PreparedCall, mirvale::base::Error>& call) {
  if (!call) return;
  if (call->method == nullptr || call->args.size() != call->method->arity) std::abort();
  auto result = InvokeCall(*call);
  if (!result) std::abort();
  CheckJson(*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  CheckCall(ParsePageCall(Object(), input));

  // "<method>\n<args json>" as browser mode receives them (path segment and body).
  auto nl = input.find('\n');
  if (nl != std::string_view::npos) {
    CheckCall(PrepareCall(Object(), input.substr(0, nl), input.substr(nl + 1)));
  }

  CheckJson(JsonString(input));
  CheckJson(ErrorBody(input));
  CheckJson(EncodeResult(std::string(input)));

  if (const StaticFile* f = ResolvePath(kFiles, input)) {
    if (f != &kFiles[0] && f != &kFiles[1]) std::abort();
  }
  (void)PercentDecode(input);
  for (std::string_view value : RawHeaderValues(input, "Host")) {
    // Every value lies inside the head, on one line.
    if (value.data() < input.data() || value.data() + value.size() > input.data() + input.size() ||
        value.find('\n') != std::string_view::npos) {
      std::abort();
    }
  }
  for (const int port : {8080, 80}) {
    (void)HostAllowed(input, port);
    (void)OriginAllowed(input, port);
  }
  (void)ParseContentLength(input);
  (void)IsJsonContentType(input);
  std::string page = InjectIntoHead(input, "<script>x</script>");
  if (page.size() < input.size()) std::abort();
  return 0;
}
