// Stands in for Microsoft's WebView2 bootstrapper in the pre-flight test: records its arguments
// and, as MIRVALE_FAKE_RUNTIME_MODE says, "installs" a runtime (writes the version the test's
// probe reports into MIRVALE_FAKE_RUNTIME_FILE), does nothing, or fails.
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* file = std::getenv("MIRVALE_FAKE_RUNTIME_FILE");
  const char* mode = std::getenv("MIRVALE_FAKE_RUNTIME_MODE");
  if (file == nullptr || mode == nullptr) return 2;
  std::string args;
  for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
  std::ofstream(std::string(file) + ".args") << args;
  const std::string m = mode;
  if (m == "install") {
    std::ofstream(file) << "120.0.2210.91";
    return 0;
  }
  return m == "nothing" ? 0 : 3;
}
