// The program with MIRVALE_GEOCODER=builtin, in browser mode over real HTTP: adds take their
// coordinates from the compiled-in seats and never reach the geocoding service, which here is a
// loopback stand-in that records every request it gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/child_process_for_test.h"
#include "desktop/fake_geocoder_for_test.h"
#include "desktop/program_for_test.h"
#include "internal/domain/url.h"

namespace mirvale::desktop {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;
using test::ChildProcess;
using test::FakeGeocoder;
using test::ParamsTable;
using test::ParseServeAddress;
using test::ProgramEnv;
using test::ReadFile;
using test::ServeAddress;
using test::TempDir;
using test::WriteFile;

constexpr auto kWait = std::chrono::seconds(30);

// The program in browser mode in `dir`, its geocoding endpoint the stand-in; the environment's
// own settings and proxies kept out.
ChildProcess startServe(const TempDir& dir, const FakeGeocoder& geocoder,
                        std::optional<std::string> geocoderName) {
  auto env = ProgramEnv(geocoder.url());
  env["MIRVALE_GEOCODER"] = std::move(geocoderName);
  return ChildProcess(MIRVALE_PROGRAM, {"--serve", "--port", "0"}, dir.path(), env);
}

TEST(OfflineEndToEndTest, BuiltinAddsWriteTheSeatCoordinatesAndMakeNoRequest) {
  TempDir dir;
  // Its coordinates differ from every seat's, so a request that slipped through would show.
  FakeGeocoder geocoder("1.5", "2.5");
  const std::string params = dir.file("params.xml");
  WriteFile(dir.file(".env"), "QUORVANE_XML_PATH=" + params + "\nMIRVALE_GEOCODER=builtin\n");

  ChildProcess child = startServe(dir, geocoder, std::nullopt);
  ASSERT_TRUE(child.started());
  std::optional<std::string> first = child.ReadLine(kWait);
  ASSERT_TRUE(first.has_value()) << "no address line";
  std::optional<ServeAddress> address = ParseServeAddress(*first);
  ASSERT_TRUE(address.has_value()) << *first;
  httplib::Client http("127.0.0.1", address->port);
  http.set_read_timeout(kWait);
  const httplib::Headers headers{{"X-Mirvale-Token", address->token}};
  auto addCity = [&](const json& args) {
    auto res = http.Post("/bridge/AddCity", headers, args.dump(), "application/json");
    if (!res) return json("no answer");
    return json::parse(res->body, nullptr, false);
  };

  EXPECT_EQ(addCity({"SP", "São José dos Campos", "CLOUD", "Default"}), "");
  EXPECT_EQ(addCity({"ap", "Oiapoque", "ONPREMISE", "Teste"}), "");
  // A city the catalogue lacks is refused before any geocoder is asked.
  EXPECT_EQ(addCity({"SP", "Atlantida", "CLOUD", "Default"}),
            "app: cidade nao encontrada no catalogo: Atlantida/SP");

  const std::string file = ReadFile(params).value_or("");
  EXPECT_THAT(file,
              HasSubstr(ParamsTable("SAO JOSE DOS CAMPOS - SP - CLOUD",
                                    std::string(domain::kCloudBaseURL) + "/sao-jose-dos-campos-sp",
                                    "-23.1896;-45.8841", "Default", "CLOUD")));
  EXPECT_THAT(file,
              HasSubstr(ParamsTable("OIAPOQUE - AP - ONPREMISE - TESTE",
                                    std::string(domain::kOnPremiseBaseURL) + "/oiapoque-ap-teste",
                                    "3.84074;-51.8331", "Teste", "ONPREMISE")));
  EXPECT_THAT(geocoder.requests(), IsEmpty());

  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kWait), 0);
  const std::string log = ReadFile(dir.file("mirvale.log")).value_or("");
  EXPECT_THAT(log, HasSubstr(" Geocodificador: builtin (coordenadas embutidas, sem rede)\n"));
  EXPECT_THAT(log, HasSubstr(" Cidade OIAPOQUE adicionada com sucesso.\n"));
}

TEST(OfflineEndToEndTest, UnknownGeocoderEndsBrowserModeWithStatusOne) {
  TempDir dir;
  FakeGeocoder geocoder("1.5", "2.5");
  ChildProcess child = startServe(dir, geocoder, "sem-rede");
  ASSERT_TRUE(child.started());
  // No address line: the shell never started.
  EXPECT_EQ(child.ReadLine(kWait), std::nullopt);
  EXPECT_EQ(child.Wait(kWait), 1);
  const std::string log = ReadFile(dir.file("mirvale.log")).value_or("");
  EXPECT_THAT(log, HasSubstr(" erro de configuracao: geocode: geocodificador desconhecido "
                             "\"sem-rede\" em MIRVALE_GEOCODER (use nominatim ou builtin)\n"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Repositorio XML")));
  EXPECT_THAT(geocoder.requests(), IsEmpty());
}

}  // namespace
}  // namespace mirvale::desktop
