// The window's pre-flight on Windows (under Wine here): the loader's version query, the
// signature check and the silent run for real; the runtime itself, which cannot be installed
// here, is a file that the fake bootstrapper writes and the probe reads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/shell/runtime_check.h"
#include "desktop/shell/runtime_steps_win32.h"

namespace mirvale::shell {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("mirvale-preflight-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Serves the fake bootstrapper at /setup.exe on loopback and counts the requests.
class BootstrapperServer {
 public:
  BootstrapperServer() {
    const std::string exe = readAll(MIRVALE_FAKE_BOOTSTRAPPER);
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get("/setup.exe", [exe](const httplib::Request&, httplib::Response& res) {
      res.set_content(exe, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound already: connections wait in the backlog until the loop takes them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~BootstrapperServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(RuntimePreflightTest, Table) {
  static const struct {
    const char* name;
    const char* installed;  // what the probe reports before any installation; nullptr: it fails
    bool answerOk;
    const char* path;  // on the loopback server; a full address when it starts with "h"
    bool signatureOk;
    const char* mode;  // the fake bootstrapper's behaviour
    bool wantOk;
    bool wantAsked, wantDownload, wantRun, wantTold;
  } cases[] = {
      {"recent", "120.0.2210.91", false, "/setup.exe", true, "install", true, false, false, false,
       false},
      {"exactly the minimum", "94.0.992.31", false, "/setup.exe", true, "install", true, false,
       false, false, false},
      {"pre-release", "121.0.2277.4 beta", false, "/setup.exe", true, "install", true, false, false,
       false, false},
      {"older, cancel", "93.0.961.52", false, "/setup.exe", true, "install", false, true, false,
       false, false},
      {"missing, cancel", "", false, "/setup.exe", true, "install", false, true, false, false,
       false},
      {"missing, installs", "", true, "/setup.exe", true, "install", true, true, true, true, false},
      {"older, installs", "93.0.961.52", true, "/setup.exe", true, "install", true, true, true,
       true, false},
      {"installer fails", "", true, "/setup.exe", true, "fail", false, true, true, true, true},
      {"installer installs nothing", "", true, "/setup.exe", true, "nothing", false, true, true,
       true, true},
      {"download 404", "", true, "/nothing.exe", true, "install", false, true, true, false, true},
      {"signature refused", "", true, "/setup.exe", false, "install", false, true, true, false,
       true},
      {"plain http elsewhere", "", true, "http://example.invalid/setup.exe", true, "install", false,
       true, false, false, true},
      {"no loader", nullptr, true, "/setup.exe", true, "install", false, false, false, false,
       false},
  };
  BootstrapperServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = freshDir("table");
    const fs::path runtime = dir / "runtime.txt";
    _putenv_s("MIRVALE_FAKE_RUNTIME_FILE", runtime.string().c_str());
    _putenv_s("MIRVALE_FAKE_RUNTIME_MODE", c.mode);
    const int before = server.requests;
    bool asked = false, told = false;
    RuntimeSteps steps = SystemRuntimeSteps(fs::path(), dir);
    steps.installedVersion = [&]() -> std::expected<std::string, base::Error> {
      if (c.installed == nullptr) return std::unexpected(base::Error::New("no loader"));
      return fs::exists(runtime) ? readAll(runtime) : std::string(c.installed);
    };
    steps.ask = [&](const std::string& text) {
      asked = true;
      EXPECT_NE(text.find("94.0.992.31"), std::string::npos) << text;
      return c.answerOk;
    };
    steps.tell = [&](const std::string&) { told = true; };
    if (!c.signatureOk) {
      steps.checkSignature = [](const fs::path&) { return base::Error::New("not signed"); };
    } else {
      // The fake bootstrapper cannot carry Microsoft's signature; the real check has its own
      // test below.
      steps.checkSignature = [](const fs::path& f) {
        return fs::file_size(f) > 0 ? base::Error() : base::Error::New("empty");
      };
    }
    const std::string url = c.path[0] == 'h' ? c.path : server.Url(c.path);
    const base::Error err = EnsureRuntime(steps, url);
    EXPECT_EQ(err.ok(), c.wantOk) << err.message();
    EXPECT_EQ(asked, c.wantAsked);
    EXPECT_EQ(server.requests - before, c.wantDownload ? 1 : 0);
    EXPECT_EQ(fs::exists(dir / (runtime.filename().string() + ".args")), c.wantRun);
    if (c.wantRun) {
      EXPECT_EQ(readAll(dir / "runtime.txt.args"), "/silent /install");
    }
    EXPECT_EQ(told, c.wantTold);
    // The downloaded installer does not stay behind.
    EXPECT_FALSE(fs::exists(dir / "MicrosoftEdgeWebview2Setup.exe"));
  }
}

TEST(RuntimePreflightTest, LoaderAnswersOrFailsCleanly) {
  const fs::path dir = freshDir("loader");
  // The SDK's real loader: no runtime can be installed here, so it must report none.
  const fs::path real = dir / "WebView2Loader.dll";
  fs::copy_file(MIRVALE_WEBVIEW2_LOADER, real);
  const auto version = LoaderRuntimeVersion(real);
  ASSERT_TRUE(version.has_value()) << version.error().message();
  EXPECT_EQ(*version, "");

  const auto missing = LoaderRuntimeVersion(dir / "absent" / "WebView2Loader.dll");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find("WebView2Loader.dll"), std::string::npos);

  const fs::path broken = dir / "broken" / "WebView2Loader.dll";
  fs::create_directories(broken.parent_path());
  std::ofstream(broken, std::ios::binary) << "MZ not a library";
  EXPECT_FALSE(LoaderRuntimeVersion(broken).has_value());

  // A real library without the entry point.
  const auto noEntry = LoaderRuntimeVersion(MIRVALE_FAKE_BOOTSTRAPPER);
  ASSERT_FALSE(noEntry.has_value());
  EXPECT_NE(noEntry.error().message().find("GetAvailableCoreWebView2BrowserVersionString"),
            std::string::npos);
}

TEST(RuntimePreflightTest, SignatureCheck) {
  const fs::path dir = freshDir("trust");
  // The SDK's loader is signed by Microsoft: the one genuine signed file at hand.
  const fs::path genuine = dir / "genuine.dll";
  fs::copy_file(MIRVALE_WEBVIEW2_LOADER, genuine);
  const base::Error accepted = VerifyMicrosoftSignature(genuine);
  EXPECT_FALSE(accepted) << accepted.message();

  const fs::path unsigned_ = dir / "setup.exe";
  fs::copy_file(MIRVALE_FAKE_BOOTSTRAPPER, unsigned_);
  EXPECT_TRUE(VerifyMicrosoftSignature(unsigned_));
  // One byte changed in the signed loader breaks its signature.
  std::string bytes = readAll(MIRVALE_WEBVIEW2_LOADER);
  bytes[bytes.size() / 3] ^= 0x5a;
  const fs::path tampered = dir / "tampered.dll";
  std::ofstream(tampered, std::ios::binary) << bytes;
  EXPECT_TRUE(VerifyMicrosoftSignature(tampered));
  EXPECT_TRUE(VerifyMicrosoftSignature(dir / "absent.exe"));
}

TEST(RuntimePreflightTest, RunSilentInstallerReportsTheExitStatus) {
  const fs::path dir = freshDir("run");
  const fs::path exe = dir / "setup.exe";
  fs::copy_file(MIRVALE_FAKE_BOOTSTRAPPER, exe);
  _putenv_s("MIRVALE_FAKE_RUNTIME_FILE", (dir / "runtime.txt").string().c_str());
  _putenv_s("MIRVALE_FAKE_RUNTIME_MODE", "fail");
  const base::Error err = RunSilentInstaller(exe);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("exit status 3"), std::string::npos) << err.message();
  EXPECT_TRUE(RunSilentInstaller(dir / "absent.exe"));
}

}  // namespace
}  // namespace mirvale::shell
