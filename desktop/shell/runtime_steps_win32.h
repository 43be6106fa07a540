// The system's side of the window's pre-flight (runtime_check.h), on Windows. Main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "desktop/shell/runtime_check.h"
#include "internal/base/error.h"

namespace mirvale::shell {

// "WebView2Loader.dll" in the program's own folder: the one the program ships with, never one
// found along the search path.
std::filesystem::path LoaderBesideProgram();

// The installed runtime's version through the loader's GetAvailableCoreWebView2BrowserVersionString
// ("" when none is installed). An error when the loader cannot be loaded or lacks the entry point.
std::expected<std::string, base::Error> LoaderRuntimeVersion(const std::filesystem::path& loader);

// Nothing when `file` carries a valid Authenticode signature whose signer is Microsoft.
base::Error VerifyMicrosoftSignature(const std::filesystem::path& file);

// Runs the bootstrapper as "<file> /silent /install" in its own folder and waits for it; an error
// when it cannot start or ends with a status other than 0.
base::Error RunSilentInstaller(const std::filesystem::path& file);

// The real steps: message boxes, a download over the program's HTTP client, the two above.
RuntimeSteps SystemRuntimeSteps(const std::filesystem::path& loader,
                                const std::filesystem::path& workDir);

// The whole pre-flight on this machine: a fresh folder of its own under the temporary folder,
// the address from kBootstrapperUrlVariable or kBootstrapperUrl, the loader beside the program.
base::Error EnsureRuntimeOnThisMachine();

}  // namespace mirvale::shell
