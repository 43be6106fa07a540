/*
 * Supplies the Windows versions of the runtime steps. They ask the loader library for the
 * installed version, download with size and time limits, check the Authenticode signature and its
 * signer's name, run the bootstrapper silently and wait for it, and show message boxes.
 * EnsureRuntimeOnThisMachine ties them together: it creates a fresh, randomly named temporary
 * folder, takes the address from the environment or the default, runs EnsureRuntime, and removes
 * the folder whatever the result.
 */
#include "desktop/shell/runtime_steps_win32.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "internal/base/context.h"
#include "internal/base/random.h"
#include "internal/base/system.h"
#include "internal/base/win32.h"
#include "internal/geocode/http_client.h"

namespace mirvale::shell {
namespace {

// The bootstrapper is under 2 MB; anything far larger is not it.
constexpr std::size_t kMaxDownload = 64u << 20;
// The limit covers the whole download, from the request to the body, through the context's
// deadline.
constexpr auto kDownloadTime = std::chrono::minutes(5);
// Compared exactly with the simple display name of the signing certificate.
constexpr wchar_t kSigner[] = L"Microsoft Corporation";

using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// Owns a loaded module and frees it when it goes out of scope, so every return in
// LoaderRuntimeVersion releases the library. Copying is forbidden so that it is freed only once.
class Library {
 public:
  explicit Library(HMODULE h) : h_(h) {}
  ~Library() {
    if (h_ != nullptr) FreeLibrary(h_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return h_; }

 private:
  HMODULE h_;
};

std::expected<std::string, base::Error> download(const std::string& url) {
  const base::Context ctx = base::Context::WithTimeout(base::Context::Background(), kDownloadTime);
  auto req = geocode::HttpClient::NewRequest(ctx, url);
  if (!req) return std::unexpected(req.error());
  auto resp = geocode::HttpClient().Do(*req, kMaxDownload + 1);
  if (!resp) return std::unexpected(resp.error());
  // The status is checked before the body error, so a non-200 answer reports its status even when
  // reading the body also failed.
  if (resp->status != 200) {
    return std::unexpected(base::Error::New("the server answered " + std::to_string(resp->status)));
  }
  if (resp->bodyErr) return std::unexpected(resp->bodyErr);
  if (resp->body.size() > kMaxDownload) {
    return std::unexpected(base::Error::New("the file is larger than an installer can be"));
  }
  return std::move(resp->body);
}

std::string hresultText(HRESULT hr) {
  char buf[16];
  // Eight uppercase hexadecimal digits of the code's bits; for example, -1 prints as 0xFFFFFFFF.
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// The display name of the certificate that signed the file WinVerifyTrust has just checked.
std::wstring signerName(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  if (data == nullptr) return {};
  // Takes the first signer and, below, the first certificate in its chain, which is the one that
  // signed the file.
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr) return {};
  PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  if (cert == nullptr) return {};
  // The zeroed buffer leaves an empty name if nothing is written, and an empty name never matches
  // kSigner.
  std::array<wchar_t, 256> name{};
  CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                     static_cast<DWORD>(name.size()));
  return name.data();
}

}  // namespace

std::filesystem::path LoaderBesideProgram() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A return equal to the buffer size means the name was cut off, so the buffer doubles (260,
    // then 520, and so on) until the whole path fits.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path() / L"WebView2Loader.dll";
}

std::expected<std::string, base::Error> LoaderRuntimeVersion(const std::filesystem::path& loader) {
  // The full path and the altered search order: the loader's own dependencies are looked up
  // beside it, and no other copy along the search path is taken.
  const Library lib(LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (lib.get() == nullptr) {
    return std::unexpected(
        base::Win32PathError("load", base::Narrow(loader.native()), GetLastError()));
  }
  const auto fn = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(
      GetProcAddress(lib.get(), "GetAvailableCoreWebView2BrowserVersionString")));
  if (fn == nullptr) {
    return std::unexpected(base::Error::New(
        base::Narrow(loader.native()) + " has no GetAvailableCoreWebView2BrowserVersionString"));
  }
  LPWSTR version = nullptr;
  // A null folder asks for the installed runtime rather than one at a given place.
  const HRESULT hr = fn(nullptr, &version);
  std::string text;
  // The string is freed whatever the result, since some failures still hand one back.
  if (version != nullptr) {
    text = base::Narrow(version);
    CoTaskMemFree(version);
  }
  // No runtime is reported as "file not found", or as success with no version.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    return std::string();
  }
  // Any other failure is an error, while success gives the version text, which may be empty.
  if (FAILED(hr)) {
    return std::unexpected(
        base::Error::New("GetAvailableCoreWebView2BrowserVersionString: " + hresultText(hr)));
  }
  return text;
}

base::Error VerifyMicrosoftSignature(const std::filesystem::path& file) {
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = file.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is checked for every certificate in the chain, not only the signer's.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // A valid signature is not enough: it must be Microsoft's, or any signed program would run.
  const std::wstring signer = status == ERROR_SUCCESS ? signerName(data.hWVTStateData) : L"";
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  // The close call runs on every path, so the verification state is released even when
  // verification failed.
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status != ERROR_SUCCESS) {
    return base::Error::New("WinVerifyTrust: " + hresultText(static_cast<HRESULT>(status)));
  }
  if (signer != kSigner) {
    return base::Error::New("signed by \"" + base::Narrow(signer) + "\", not by Microsoft");
  }
  return {};
}

base::Error RunSilentInstaller(const std::filesystem::path& file) {
  // The path is quoted so that spaces in it keep it as a single argument ahead of the switches.
  std::wstring command = L"\"" + file.native() + L"\" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = file.parent_path().native();
  // CreateProcessW may write to the command line, so it gets the non-const buffer. The installer
  // starts in its own folder.
  if (!CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return base::Win32PathError("start", base::Narrow(file.native()), GetLastError());
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts at 1 so that the value is not zero unless the exit code was actually read.
  DWORD status = 1;
  const bool got = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  if (!got) return base::Win32Error(GetLastError());
  // Any nonzero exit fails; for example, 3 gives "exit status 3".
  if (status != 0) return base::Error::New("exit status " + std::to_string(status));
  return {};
}

RuntimeSteps SystemRuntimeSteps(const std::filesystem::path& loader,
                                const std::filesystem::path& workDir) {
  RuntimeSteps steps;
  // The loader path is captured by value, so the step stays usable after this function returns.
  steps.installedVersion = [loader] { return LoaderRuntimeVersion(loader); };
  steps.ask = [](const std::string& text) {
    return MessageBoxW(nullptr, base::Widen(text).c_str(), L"Mirvale",
                       MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK;
  };
  steps.tell = [](const std::string& text) {
    MessageBoxW(nullptr, base::Widen(text).c_str(), L"Mirvale",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  };
  steps.download = download;
  steps.checkSignature = VerifyMicrosoftSignature;
  steps.install = RunSilentInstaller;
  steps.workDir = workDir;
  return steps;
}

base::Error EnsureRuntimeOnThisMachine() {
  // Eight random bytes become sixteen lowercase hexadecimal digits in the folder's name.
  std::array<std::byte, 8> random{};
  if (base::Error err = base::FillRandom(random)) return err;
  std::string name = "mirvale-webview2-";
  for (std::byte b : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(b));
    name += hex;
  }
  // A folder made now, of this run's own: nothing can have been planted beside the installer.
  std::error_code ec;
  const std::filesystem::path workDir = std::filesystem::temp_directory_path(ec) / name;
  // CreateDirectoryW fails when the name already exists, so the folder is new to this run.
  if (ec || !CreateDirectoryW(workDir.c_str(), nullptr)) {
    return base::Win32PathError("create", base::Narrow(workDir.native()), GetLastError());
  }
  // Read wide: an address with characters outside the ANSI code page arrives whole.
  const std::optional<std::string> url = base::GetEnv(std::string(kBootstrapperUrlVariable));
  // An unset or empty variable falls back to kBootstrapperUrl.
  const base::Error err =
      EnsureRuntime(SystemRuntimeSteps(LoaderBesideProgram(), workDir),
                    url && !url->empty() ? std::string_view(*url) : kBootstrapperUrl);
  // The folder is removed after every outcome; an error from removing it is not reported.
  std::filesystem::remove_all(workDir, ec);
  return err;
}

}  // namespace mirvale::shell
