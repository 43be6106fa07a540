// The window's pre-flight on Windows: is a recent enough WebView2 runtime installed, and if not,
// may it be fetched and installed (Microsoft's small bootstrapper, run silently) before the
// window opens.
//
// The decisions live here, portable; what touches the system (the loader's version query, the
// message boxes, the download, the signature check, running the installer) comes in as steps, so
// that every path can be driven by a test. EnsureRuntime runs on the thread that will run the
// window, before it exists.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::shell {

// The oldest runtime the window works with.
inline constexpr std::string_view kMinRuntimeVersion = "94.0.992.31";
// Microsoft's evergreen bootstrapper (a permanent redirect to the current one).
inline constexpr std::string_view kBootstrapperUrl =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
// The environment variable that replaces kBootstrapperUrl (tests point it at loopback).
inline constexpr std::string_view kBootstrapperUrlVariable = "MIRVALE_WEBVIEW2_BOOTSTRAPPER_URL";

// Compares two dotted version numbers ("120.0.2210.91") field by field, numerically; a missing
// field counts as 0. std::nullopt when either is not made of decimal fields separated by dots.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// The installed runtime's version as the loader reports it ("120.0.2210.91 beta" keeps only the
// number) is recent enough.
bool RuntimeRecentEnough(std::string_view installed);

// An error unless `url` may carry the bootstrapper: HTTPS, or plain HTTP to this machine's
// loopback (127.0.0.1, [::1], localhost), which never leaves the machine.
base::Error CheckBootstrapperUrl(std::string_view url);

struct RuntimeSteps {
  // The installed runtime's version; "" when none is installed. An error when the question cannot
  // be asked (no loader).
  std::function<std::expected<std::string, base::Error>()> installedVersion;
  // Shows the OK/Cancel question; true for OK.
  std::function<bool(const std::string& text)> ask;
  // Shows a failure to the operator (one OK button).
  std::function<void(const std::string& text)> tell;
  // The body of a GET of `url` (status 200 only).
  std::function<std::expected<std::string, base::Error>(const std::string& url)> download;
  // An error unless the file carries a valid Authenticode signature.
  std::function<base::Error(const std::filesystem::path& file)> checkSignature;
  // Runs the bootstrapper silently and waits for it; an error when it fails.
  std::function<base::Error(const std::filesystem::path& file)> install;
  // A folder of this run's own for the download, created by the caller and removed after.
  std::filesystem::path workDir;
};

// Nothing when a recent enough runtime is installed, or when the operator agreed and the
// installation left one behind; otherwise an error (declined, download, signature, installer, or
// still missing afterwards), each failure after the operator's OK also shown through `tell`.
base::Error EnsureRuntime(const RuntimeSteps& steps, std::string_view bootstrapperUrl);

// The texts the operator reads.
std::string RuntimeQuestion(std::string_view installed);
std::string RuntimeFailure(const base::Error& err);

}  // namespace mirvale::shell
