// The desktop shell: runs one window that shows the page and exposes one bound object to it.
//
// The shell is an interface so that each platform (WebKitGTK here, a browser on loopback for
// headless use) is one more backend. The bound object is described as data: each method takes
// only text arguments and returns a text, a list of texts, or no list (null on the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::shell {

// A method's result: a text, or a list of texts where std::nullopt means "no list" (null).
using BoundResult = std::variant<std::string, std::optional<std::vector<std::string>>>;

struct BoundMethod {
  std::string name;
  std::size_t arity = 0;  // number of text arguments; a call with another count or kind is refused
  std::function<BoundResult(const std::vector<std::string>& args)> invoke;  // thread-safe
};

struct BoundObject {
  std::string name;  // the global namespace object on the page, e.g. "App"
  std::vector<BoundMethod> methods;
};

// One file of the page's file set, compiled into the program.
struct StaticFile {
  std::string_view path;  // "index.html", "assets/index.1a2b3c4d.js", ...
  std::string_view contentType;
  std::string_view data;
};

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowSettings {
  std::string title;
  bool maximised = true;
  bool resizable = true;
  int width = 1024;
  int height = 768;
  Colour background;
  std::span<const StaticFile> files;
  // Called once, on a thread of its own, once the window exists. The context ends when the
  // shell stops; Run waits for the callback to return before it returns.
  std::function<void(const base::Context&)> onStartup;
  BoundObject bound;
};

// One backend. Run is called on one thread at a time (the WebKitGTK backend wants the process's
// main thread); Stop and Name from any thread. Destroy a shell only once Run has returned.
class Shell {
 public:
  virtual ~Shell() = default;
  // The shell's name as the start-up and failure lines print it ("WebKitGTK").
  virtual std::string_view Name() const = 0;
  // Blocks while the window is open. An error when the shell cannot start (no display, ...).
  virtual base::Error Run(const WindowSettings& settings) = 0;
  // Ends Run as the operator closing the window would: Run returns once the calls in flight have
  // finished. Any thread, before, during or after Run; a Stop before Run (or between two runs)
  // makes the next Run end as soon as it has started. Not for signal handlers: SIGINT and
  // SIGTERM are caught by the backends themselves while Run runs.
  virtual void Stop() = 0;
};

}  // namespace mirvale::shell
