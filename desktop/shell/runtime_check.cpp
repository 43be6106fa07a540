/*
 * Decides whether the WebView2 runtime has to be installed, and walks through the installation by
 * way of the injected steps. The installed version is compared field by field with the minimum,
 * and the operator is asked. Only after an OK is the address checked; the bootstrapper is then
 * downloaded into the work folder, signature-checked, run, deleted, and the version is asked for
 * again. Every failure after the OK goes to tell as well as being returned.
 */
#include "desktop/shell/runtime_check.h"

#include <charconv>
#include <fstream>
#include <vector>

#include "internal/base/ascii.h"

namespace mirvale::shell {
namespace {

constexpr char kSetupName[] = "MicrosoftEdgeWebview2Setup.exe";

// Returns the numeric fields, for example "94.0.992" gives {94, 0, 992}. An empty field, a sign,
// trailing text, or a number beyond unsigned long long gives nullopt.
std::optional<std::vector<unsigned long long>> parseVersion(std::string_view v) {
  std::vector<unsigned long long> fields;
  while (true) {
    const std::size_t dot = v.find('.');
    const std::string_view field = v.substr(0, dot);
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
    // The end check rejects a field with text after its digits, such as "31 beta".
    if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
      return std::nullopt;
    }
    fields.push_back(n);
    if (dot == std::string_view::npos) return fields;
    v.remove_prefix(dot + 1);
  }
}

base::Error writeFile(const std::filesystem::path& path, std::string_view data) {
  // trunc overwrites a file already at the name. The stream is tested only after close, so a
  // failed write or a failed close both give the error.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) return base::Error::New("cannot write " + path.string());
  return {};
}

}  // namespace

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
  const auto va = parseVersion(a);
  const auto vb = parseVersion(b);
  if (!va || !vb) return std::nullopt;
  for (std::size_t i = 0; i < std::max(va->size(), vb->size()); ++i) {
    const unsigned long long x = i < va->size() ? (*va)[i] : 0;
    const unsigned long long y = i < vb->size() ? (*vb)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool RuntimeRecentEnough(std::string_view installed) {
  // Pre-release channels report "120.0.2210.91 beta"; only the number counts.
  const std::string_view number = installed.substr(0, installed.find(' '));
  const std::optional<int> cmp = CompareVersions(number, kMinRuntimeVersion);
  return cmp && *cmp >= 0;
}

base::Error CheckBootstrapperUrl(std::string_view url) {
  const std::string lower = base::AsciiStrToLower(url);
  if (lower.starts_with("https://")) return {};
  if (lower.starts_with("http://")) {
    std::string_view rest = std::string_view(lower).substr(7);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') == std::string_view::npos) {
      const std::string_view host = rest.starts_with("[") ? rest.substr(0, rest.find(']') + 1)
                                                          : rest.substr(0, rest.find(':'));
      if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
    }
  }
  return base::Error::New("the bootstrapper's address must be https:// (or http:// on loopback): " +
                          std::string(url));
}

std::string RuntimeQuestion(std::string_view installed) {
  std::string text = "O Mirvale precisa do Microsoft Edge WebView2 Runtime, versão " +
                     std::string(kMinRuntimeVersion) + " ou mais recente";
  if (installed.empty()) {
    text += ", que não está instalado neste computador.";
  } else {
    text += "; a versão instalada é " + std::string(installed) + ".";
  }
  text += "\n\nDeseja baixá-lo da Microsoft e instalá-lo agora?";
  return text;
}

std::string RuntimeFailure(const base::Error& err) {
  return "Não foi possível instalar o Microsoft Edge WebView2 Runtime:\n" + err.message() +
         "\n\nO Mirvale será fechado.";
}

base::Error EnsureRuntime(const RuntimeSteps& steps, std::string_view bootstrapperUrl) {
  const auto before = steps.installedVersion();
  if (!before)
    return base::Error::Wrap("webview2: cannot ask for the runtime's version", before.error());
  // A recent runtime returns at once, without asking anything and without using the address.
  if (RuntimeRecentEnough(*before)) return {};
  if (!steps.ask(RuntimeQuestion(*before))) {
    return base::Error::New(
        before->empty()
            ? "webview2: the runtime is missing and its installation was declined"
            : "webview2: the runtime " + *before + " is too old and its update was declined");
  }
  // Everything after the operator's OK that goes wrong is shown as well as returned: the
  // operator asked for something and the window will not come.
  auto fail = [&](base::Error err) {
    steps.tell(RuntimeFailure(err));
    return err;
  };
  // The address is checked only after the OK, so a wrong setting is shown to the operator rather
  // than passing silently.
  if (base::Error err = CheckBootstrapperUrl(bootstrapperUrl)) return fail(err);
  const auto body = steps.download(std::string(bootstrapperUrl));
  if (!body) return fail(base::Error::Wrap("webview2: downloading the installer", body.error()));
  const std::filesystem::path setup = steps.workDir / kSetupName;
  if (base::Error err = writeFile(setup, *body)) {
    return fail(base::Error::Wrap("webview2: saving the installer", err));
  }
  // Nothing downloaded runs unless Microsoft signed it: the address is a setting, and a proxy
  // or a wrong setting must not get a program run.
  base::Error err = steps.checkSignature(setup);
  if (err) {
    err = base::Error::Wrap("webview2: the installer's signature is not valid", err);
  } else if (base::Error ran = steps.install(setup)) {
    err = base::Error::Wrap("webview2: the installer failed", ran);
  }
  std::error_code ignored;
  // The installer is removed whether the signature check failed, the run failed, or both
  // succeeded; a failure to remove it is ignored.
  std::filesystem::remove(setup, ignored);
  if (err) return fail(err);
  // A zero exit from the installer does not prove a runtime is present, so the version is asked
  // for again.
  const auto after = steps.installedVersion();
  if (!after)
    return fail(base::Error::Wrap("webview2: cannot ask for the runtime's version", after.error()));
  if (!RuntimeRecentEnough(*after)) {
    return fail(
        base::Error::New("webview2: the installer ended but no recent runtime is installed (" +
                         (after->empty() ? std::string("none") : *after) + ")"));
  }
  return {};
}

}  // namespace mirvale::shell
