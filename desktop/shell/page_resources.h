// The page's files as a web view's resource requests receive them (WebView2's
// WebResourceRequested): the same file set, origin rules, policies and injected bridge as the
// other backends, answered as status, headers and body. Immutable after construction, so any
// thread may ask.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// The page's origin inside the web view. The .invalid name never resolves, so a request the
// shell did not answer can never reach a real server.
inline constexpr std::string_view kPageOrigin = "https://app.mirvale.invalid";

struct ResourceAnswer {
  int status = 0;
  std::string_view reason;
  std::string headers;    // "Name: value" lines separated by CR LF, as WebView2 takes them
  std::string_view body;  // into the file set or the PageResources; empty for errors
};

class PageResources {
 public:
  // `files` and `bound` as in WindowSettings; the document gets the bridge for `bound`.
  PageResources(std::span<const StaticFile> files, const BoundObject& bound);

  // The address the window opens.
  static std::string StartUri();

  // A request for `uri` with `method`: the file, 404 for a name outside the set or another
  // origin, 405 for anything but GET.
  ResourceAnswer Answer(std::string_view method, std::string_view uri) const;

 private:
  std::span<const StaticFile> files_;
  std::string document_;  // index.html with the bridge first in its head
  std::string policy_;
};

}  // namespace mirvale::shell
