// Test support for the tests that run the program itself: the parameter file's rows as the
// program writes them, the environment that keeps the machine's own settings out, and the
// address line that browser mode prints first.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>

namespace mirvale::desktop::test {

// The program the tests run: `built` (this tree's), or another build of the same program named
// by MIRVALE_CLI_PROGRAM (the Windows one), judged by the same cases.
inline std::string ProgramUnderTest(const char* built) {
  const char* other = std::getenv("MIRVALE_CLI_PROGRAM");
  return other != nullptr && *other != '\0' ? other : built;
}
// How a shell command starts that program: "exec", or "exec '<MIRVALE_CLI_RUNNER>'" for a
// program that runs through another (Wine).
inline std::string ProgramLauncher() {
  const char* wrapper = std::getenv("MIRVALE_CLI_RUNNER");
  return wrapper != nullptr && *wrapper != '\0' ? std::string("exec '") + wrapper + "'" : "exec";
}

// One row of the parameter file, as the program writes it.
inline std::string ParamsTable(const std::string& label, const std::string& url,
                               const std::string& map, const std::string& env,
                               const std::string& deploy) {
  return "  <Table>\n    <Cidade>" + label + "</Cidade>\n    <Url>" + url + "</Url>\n    <Mapa>" +
         map + "</Mapa>\n    <Ambiente>" + env + "</Ambiente>\n    <TipoImplantacao>" + deploy +
         "</TipoImplantacao>\n  </Table>\n";
}

// The whole parameter file holding `tables` (rows from ParamsTable, in order).
inline std::string ParamsDataset(const std::string& tables) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (tables.empty()) return header + "<NewDataSet></NewDataSet>";
  return header + "<NewDataSet>\n" + tables + "</NewDataSet>";
}

// The program's environment: its geocoding endpoint the stand-in at `geocoderURL`, and nothing
// of the machine's configuration (no geocoder choice, parameter file path, display or proxy: the
// stand-in is on loopback and nothing may sit between).
inline std::map<std::string, std::optional<std::string>> ProgramEnv(
    const std::string& geocoderURL) {
  return {{"MIRVALE_NOMINATIM_URL", geocoderURL},
          {"MIRVALE_GEOCODER", std::nullopt},
          {"QUORVANE_XML_PATH", std::nullopt},
          {"DISPLAY", std::nullopt},
          {"http_proxy", std::nullopt},
          {"HTTP_PROXY", std::nullopt},
          {"all_proxy", std::nullopt},
          {"ALL_PROXY", std::nullopt}};
}

// Browser mode's first line, "Mirvale: http://127.0.0.1:<port>/#token=<token>", taken apart.
struct ServeAddress {
  int port = 0;
  std::string token;
};
inline std::optional<ServeAddress> ParseServeAddress(const std::string& line) {
  static const std::regex kLine(R"(Mirvale: http://127\.0\.0\.1:(\d+)/#token=(\w+))");
  std::smatch m;
  if (!std::regex_match(line, m, kLine)) return std::nullopt;
  return ServeAddress{std::stoi(m[1]), m[2]};
}

}  // namespace mirvale::desktop::test
