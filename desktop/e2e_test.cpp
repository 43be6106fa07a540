// End to end: the program in browser mode, driven over real HTTP the way the page drives it, with
// a real parameter file in a temporary directory and a local stand-in for the geocoding service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/child_process_for_test.h"
#include "desktop/fake_geocoder_for_test.h"
#include "desktop/program_for_test.h"
#include "internal/domain/url.h"

namespace mirvale::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;
using test::ChildProcess;
using test::FakeGeocoder;
using test::GeocoderRequest;
using test::ParamsDataset;
using test::ParamsTable;
using test::ParseServeAddress;
using test::ProgramEnv;
using test::ServeAddress;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr auto kWait = std::chrono::seconds(30);

class EndToEndTest : public ::testing::Test {
 protected:
  // POST /bridge/<method> with the arguments as a JSON array; the parsed result.
  json call(httplib::Client& http, const std::string& method, const json& args) {
    httplib::Headers headers{{"X-Mirvale-Token", token_}};
    auto res = http.Post("/bridge/" + method, headers, args.dump(), "application/json");
    if (!res) {
      ADD_FAILURE() << method << ": no answer";
      return json();
    }
    EXPECT_EQ(res->status, 200) << method << ": " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  std::string token_;
};

TEST_F(EndToEndTest, AddListRemoveOverHttpWithARealParameterFile) {
  TempDir dir;
  FakeGeocoder nominatim;
  const std::string params = dir.file("params.xml");
  const std::string goiania =
      ParamsTable("GOIANIA - GO - CLOUD", std::string(domain::kCloudBaseURL) + "/goiania-go",
                  "-16.6869;-49.2648", "Default", "CLOUD");
  const std::string saoPaulo = ParamsTable(
      "SAO PAULO - SP - CLOUD - DEMO", std::string(domain::kCloudBaseURL) + "/sao-paulo-sp-demo",
      "-23.5;-46.6", "Demo", "CLOUD");
  WriteFile(params, ParamsDataset(goiania));
  WriteFile(dir.file(".env"), "QUORVANE_XML_PATH=" + params + "\n");

  ChildProcess child(MIRVALE_PROGRAM, {"--serve", "--port", "0"}, dir.path(),
                     ProgramEnv(nominatim.url()));
  ASSERT_TRUE(child.started());
  std::optional<std::string> first = child.ReadLine(kWait);
  ASSERT_TRUE(first.has_value()) << "no address line";
  std::optional<ServeAddress> address = ParseServeAddress(*first);
  ASSERT_TRUE(address.has_value()) << *first;
  token_ = address->token;
  httplib::Client http("127.0.0.1", address->port);
  http.set_read_timeout(kWait);

  // Start-up read nothing: the seeded file is as it was, without a backup.
  EXPECT_EQ(ReadFile(params), ParamsDataset(goiania));
  EXPECT_FALSE(ReadFile(params + ".bak").has_value());
  EXPECT_EQ(call(http, "ListAdded", json::array()), json({"GOIANIA - GO - CLOUD"}));

  // Add: geocoded with the canonical name, written in key order, previous file kept as backup.
  EXPECT_EQ(call(http, "AddCity", {"SP", "São Paulo", "CLOUD", "Demo"}), "");
  EXPECT_THAT(nominatim.requests(),
              ElementsAre(GeocoderRequest{"/search", "json", "SAO PAULO SP", "1", "mirvale/1.0"}));
  EXPECT_EQ(ReadFile(params), ParamsDataset(goiania + saoPaulo));
  EXPECT_EQ(ReadFile(params + ".bak"), ParamsDataset(goiania));

  // The same city and environment again: refused before the geocoder, file untouched.
  EXPECT_EQ(call(http, "AddCity", {"SP", "SAO PAULO", "ONPREMISE", "demo"}),
            "app: cidade ja cadastrada: SAO PAULO/demo");
  EXPECT_EQ(nominatim.queries().size(), 1u);
  EXPECT_EQ(ReadFile(params), ParamsDataset(goiania + saoPaulo));

  EXPECT_EQ(call(http, "ListAdded", json::array()),
            json({"GOIANIA - GO - CLOUD", "SAO PAULO - SP - CLOUD - DEMO"}));

  EXPECT_EQ(call(http, "RemoveCity", {"GOIANIA - GO - CLOUD"}), "");
  EXPECT_EQ(ReadFile(params), ParamsDataset(saoPaulo));

  EXPECT_EQ(call(http, "RemoveAll", json::array()), "");
  EXPECT_EQ(ReadFile(params), ParamsDataset(""));
  EXPECT_EQ(ReadFile(params)->size(), 64u);
  EXPECT_EQ(call(http, "ListAdded", json::array()), json::array());

  json logs = call(http, "GetLogs", json::array());
  ASSERT_TRUE(logs.is_array());
  std::vector<std::string> messages;
  for (const json& l : logs) messages.push_back(l.get<std::string>().substr(11));
  EXPECT_THAT(messages, ElementsAre("Cidade São Paulo/SP adicionada.",
                                    "Erro ao adicionar SAO PAULO/SP: app: cidade ja cadastrada: "
                                    "SAO PAULO/demo",
                                    "Cidade 'GOIANIA - GO - CLOUD' removida."));

  // The activity lines also reached standard output, in order.
  for (const json& l : logs) EXPECT_EQ(child.ReadLine(kWait), l.get<std::string>());

  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kWait), 0);

  // The log file holds the technical record: start-up, configuration and the service's progress,
  // never the activity lines.
  std::string log = ReadFile(dir.file("mirvale.log")).value_or("");
  EXPECT_THAT(log, HasSubstr("Repositorio XML: " + params + "\n"));
  EXPECT_THAT(log, HasSubstr(" Validando cidade São Paulo/SP...\n"));
  EXPECT_THAT(log, HasSubstr(" Cidade SAO PAULO adicionada com sucesso.\n"));
  EXPECT_THAT(log, HasSubstr(" Cidade SAO PAULO (demo) ja esta cadastrada.\n"));
  EXPECT_THAT(log, HasSubstr(" Todas as cidades foram removidas.\n"));
  EXPECT_THAT(log, Not(HasSubstr("Cidade São Paulo/SP adicionada.")));
  EXPECT_THAT(log, Not(HasSubstr("erro ao iniciar")));
}

}  // namespace
}  // namespace mirvale::desktop
