// Tests of the registry service over in-memory fakes of the repository and the geocoder, with the
// real built-in catalogue.
#include "internal/app/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/app/fakes_for_test.h"
#include "internal/domain/url.h"

namespace mirvale::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::FakeGeocoder;
using test::FakeRepo;
using test::row;

// Each test starts with an empty fake repository and a fake geocoder. The service logs into
// lines_, so a test can compare the exact progress lines in the order they were sent.
class ServiceTest : public ::testing::Test {
 protected:
  // The service keeps its repository in a const pointer fixed at construction, so new rows need a
  // new repository and a new service. geo_ is kept, so geocoder queries add up across the cases of
  // a loop.
  void useRows(std::vector<domain::CentralRecord> rows) {
    repo_ = std::make_shared<FakeRepo>(std::move(rows));
    svc_ = NewService(repo_, geo_, logger());
  }
  // The callback captures this, so the fixture must outlive every service built with it.
  Logger logger() {
    return [this](std::string_view line) { lines_.emplace_back(line); };
  }

  std::shared_ptr<FakeRepo> repo_ = std::make_shared<FakeRepo>();
  std::shared_ptr<FakeGeocoder> geo_ = std::make_shared<FakeGeocoder>();
  std::vector<std::string> lines_;
  // Members are initialised in declaration order, so svc_ must stay below repo_, geo_ and lines_.
  // Placed above them, it would receive pointers that are not yet set.
  std::shared_ptr<Service> svc_ = NewService(repo_, geo_, logger());
  base::Context ctx_ = base::Context::Background();
};

// The {"", ""} case shows that the UF is tested before the city name. All three refusals come
// before the first progress line and before either fake is touched.
TEST_F(ServiceTest, EmptyUFOrCityIsRefusedBeforeAnythingElse) {
  static const struct {
    const char* uf;
    const char* city;
    const base::Error* want;
  } cases[] = {
      {"", "", &ErrEmptyUF},
      {"", "SAO PAULO", &ErrEmptyUF},
      {"SP", "", &ErrEmptyCityName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("uf='") + c.uf + "' city='" + c.city + "'");
    base::Error err = svc_->AddCity(ctx_, c.uf, c.city, "CLOUD", "Default");
    EXPECT_TRUE(err.SameAs(*c.want)) << err.message();
  }
  EXPECT_EQ(ErrEmptyUF.message(), "app: UF vazia");
  EXPECT_EQ(ErrEmptyCityName.message(), "app: nome da cidade vazio");
  EXPECT_THAT(lines_, IsEmpty());
  EXPECT_THAT(repo_->calls(), IsEmpty());
  EXPECT_THAT(geo_->queries(), IsEmpty());
}

// The catalogue check is exact per UF and does not trim, so a single blank passes the emptiness
// test and fails here. The error and both log lines quote city and UF as typed, not normalised.
TEST_F(ServiceTest, CatalogueMissStopsBeforeTheRepository) {
  static const struct {
    const char* uf;
    const char* city;
  } cases[] = {
      {"SP", "Sao Paul"},
      {"RJ", "SAO JOSE DOS CAMPOS"},  // exists, but under another UF
      {"SP", " "},                    // blanks pass the emptiness test, not the catalogue
      {" ", "SAO PAULO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("uf='") + c.uf + "' city='" + c.city + "'");
    // The lines are cleared each round, so each case sees only its own two lines.
    lines_.clear();
    base::Error err = svc_->AddCity(ctx_, c.uf, c.city, "CLOUD", "Default");
    EXPECT_TRUE(err.Is(ErrCityNotInCatalogue));
    EXPECT_EQ(err.message(),
              std::string("app: cidade nao encontrada no catalogo: ") + c.city + "/" + c.uf);
    EXPECT_THAT(lines_, ElementsAre(std::string("Validando cidade ") + c.city + "/" + c.uf + "...",
                                    std::string("Cidade ") + c.city + "/" + c.uf +
                                        " nao encontrada no catalogo."));
  }
  EXPECT_THAT(repo_->calls(), IsEmpty());
  EXPECT_THAT(geo_->queries(), IsEmpty());
}

// The validation line keeps the caller's spelling. After the catalogue has answered, every later
// line, the geocoder query and the label use the canonical "SAO PAULO". The repository is listed
// for the duplicate check before the single Add.
TEST_F(ServiceTest, SuccessfulAddUsesTheCanonicalNameAfterValidation) {
  auto deadline = base::Context::Clock::now() + std::chrono::seconds(30);
  base::Context call = base::Context::WithDeadline(ctx_, deadline);
  base::Error err = svc_->AddCity(call, "SP", "São Paulo", "CLOUD", "Demo");
  ASSERT_FALSE(err) << err.message();

  EXPECT_THAT(
      lines_,
      ElementsAre("Validando cidade São Paulo/SP...", "Buscando coordenadas para SAO PAULO/SP...",
                  "Salvando registro de SAO PAULO...", "Cidade SAO PAULO adicionada com sucesso."));
  auto queries = geo_->queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].city, "SAO PAULO");
  EXPECT_EQ(queries[0].uf, "SP");
  // The deadline compared here is the one set on `call`, which shows the context is passed through
  // and not replaced.
  EXPECT_EQ(queries[0].deadline, deadline);  // the caller's context reaches the geocoder

  EXPECT_THAT(repo_->calls(), ElementsAre("List", "Add SAO PAULO - SP - CLOUD - DEMO"));
  auto rows = repo_->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].City, "SAO PAULO - SP - CLOUD - DEMO");
  // The URL slug is the lowered city, UF and environment joined by hyphens, with no deploy type.
  // The label upper-cases all four parts.
  EXPECT_EQ(rows[0].URL, std::string(domain::kCloudBaseURL) + "/sao-paulo-sp-demo");
  // Map is the geocoder's latitude and longitude joined by ';'. Here it is the fake's default
  // answer.
  EXPECT_EQ(rows[0].Map, "-23.5;-46.6");
  EXPECT_EQ(rows[0].EnvType, "Demo");
  EXPECT_EQ(rows[0].DeployType, "CLOUD");
}

// The first two cases return the same far point, once with a report and once without. The third
// returns the seat itself and gets no warning. Every case saves its row.
TEST_F(ServiceTest, ImplausibleCoordinatesAreSavedWithAWarningAfterTheSuccessLine) {
  // Santa Luzia of MG geocoded to its homonym of BA, 678 km away, and to its own seat.
  static const struct {
    geocode::Coordinates answer;
    bool wantReport;  // pass a report to fill
    const char* wantWarning;
  } cases[] = {
      {{-15.4342, -39.3287},
       true,
       "Aviso: coordenadas de SANTA LUZIA/MG a 678 km da sede municipal."},
      {{-15.4342, -39.3287},
       false,
       "Aviso: coordenadas de SANTA LUZIA/MG a 678 km da sede municipal."},
      {{-19.7548, -43.8497}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.lat);
    // The rows are reset each round. Without this, the second add of SANTA LUZIA would be refused
    // as a duplicate and would never reach the coordinate check.
    useRows({});
    lines_.clear();
    geo_->result = c.answer;
    AddReport report;
    // The UF is given as "mg", yet the expected warning reads "SANTA LUZIA/MG", so the warning
    // shows the UF upper-cased.
    base::Error err = svc_->AddCity(ctx_, "mg", "Santa Luzia", "CLOUD", "Default",
                                    c.wantReport ? &report : nullptr);
    ASSERT_FALSE(err) << err.message();
    ASSERT_GE(lines_.size(), 4u);
    EXPECT_EQ(lines_[3], "Cidade SANTA LUZIA adicionada com sucesso.");
    if (*c.wantWarning) {
      EXPECT_THAT(lines_, ::testing::SizeIs(5));
      EXPECT_EQ(lines_.back(), c.wantWarning);
    } else {
      EXPECT_THAT(lines_, ::testing::SizeIs(4));
    }
    // With no report passed, the local report is never touched and stays empty, even though the
    // warning is still logged.
    EXPECT_EQ(report.coordinatesWarning, c.wantReport ? c.wantWarning : "");
    EXPECT_EQ(repo_->rows().size(), 1u);  // written all the same
  }
}

// The UF reaches the geocoder as typed ("sc") but is upper-cased in the label. The deploy type
// keeps its blanks and case both in the label and in DeployType. The environment is upper-cased
// only in the label.
TEST_F(ServiceTest, UFDeployAndEnvironmentReachTheRowAsGiven) {
  geo_->result = geocode::Coordinates{-27.5953778, -48.5480499};
  ASSERT_FALSE(svc_->AddCity(ctx_, "sc", "itajai", " cloud ", "teste"));

  auto queries = geo_->queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].uf, "sc");
  auto rows = repo_->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].City, "ITAJAI - SC -  cloud  - TESTE");
  EXPECT_EQ(rows[0].URL, std::string(domain::kCloudBaseURL) + "/itajai-sc-teste");
  EXPECT_EQ(rows[0].Map, "-27.5953778;-48.5480499");
  EXPECT_EQ(rows[0].EnvType, "teste");
  EXPECT_EQ(rows[0].DeployType, " cloud ");
}

// The key is the normalised city plus the environment. A holder in another UF, or one with no UF
// part, is a namesake: its text has no "app: " prefix and it carries KeyHeldKind. A holder in the
// same UF gets the wrapped ErrCityAlreadyAdded instead.
TEST_F(ServiceTest, DuplicateCheckComparesCityAndEnvironmentAcrossUFs) {
  static const struct {
    const char* existingLabel;
    const char* existingEnv;
    const char* uf;
    const char* city;
    const char* env;
    const char* refusal;  // the error's text; null when the add goes through
    const char* canonical;
  } cases[] = {
      // Same name in another UF, same environment: a namesake holds the key, and the text says
      // which row and why.
      {"BOM JESUS - PI - CLOUD", "Default", "RS", "BOM JESUS", "Default",
       "a linha BOM JESUS - PI - CLOUD já usa a chave BOM JESUS/Default (o arquivo identifica "
       "uma linha por cidade e ambiente)",
       "BOM JESUS"},
      // A row without a UF part is not known to be the same municipality.
      {"BOM JESUS", "Default", "PI", "Bom Jesus", "Default",
       "a linha BOM JESUS já usa a chave BOM JESUS/Default (o arquivo identifica uma linha por "
       "cidade e ambiente)",
       "BOM JESUS"},
      // Environments compare after normalisation; the same UF is the same municipality.
      {"GOIANIA - GO - CLOUD - DEMO", "DEMO", "GO", "Goiânia", "Demo",
       "app: cidade ja cadastrada: GOIANIA/Demo", "GOIANIA"},
      // The label's city part and UF are normalised too.
      {"Goiânia -  go  - ONPREMISE", "Default", "GO", "GOIANIA", "default",
       "app: cidade ja cadastrada: GOIANIA/default", "GOIANIA"},
      // An empty environment is not "Default" for this comparison.
      {"BOM JESUS - PI - CLOUD", "", "RS", "BOM JESUS", "Default", nullptr, ""},
      // Same city, other environment.
      {"GOIANIA - GO - CLOUD - TESTE", "Teste", "GO", "GOIANIA", "Demo", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.existingLabel) + " [" + c.existingEnv + "] vs " + c.city + "/" +
                 c.uf + " [" + c.env + "]");
    lines_.clear();
    // An ARACAJU row in the add's own environment comes first, so the check must look past a row
    // whose environment matches but whose city does not.
    useRows({row("ARACAJU - SE - CLOUD", c.env), row(c.existingLabel, c.existingEnv)});
    base::Error err = svc_->AddCity(ctx_, c.uf, c.city, "CLOUD", c.env);
    if (c.refusal != nullptr) {
      std::string name = c.canonical;
      EXPECT_TRUE(err.Is(ErrCityAlreadyAdded));
      EXPECT_EQ(err.message(), c.refusal);
      const KeyHeldKind* held = err.As<KeyHeldKind>();
      // The kind is expected exactly when the refusal text lacks the "app: " prefix. The case
      // table states no separate flag for this.
      const bool namesake = !std::string_view(c.refusal).starts_with("app: ");
      ASSERT_EQ(held != nullptr, namesake);
      if (held != nullptr) {
        // holder is the existing label exactly as stored, not normalised. In the fourth case that
        // would be "Goiânia -  go  - ONPREMISE", but that case is not a namesake.
        EXPECT_EQ(held->holder, c.existingLabel);
      }
      EXPECT_THAT(lines_,
                  ElementsAre(std::string("Validando cidade ") + c.city + "/" + c.uf + "...",
                              "Cidade " + name + " (" + c.env + ") ja esta cadastrada."));
      // Only List is called: a refused add never reaches Add, and never reaches the geocoder
      // either, as the final count shows.
      EXPECT_THAT(repo_->calls(), ElementsAre("List"));
    } else {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(repo_->calls().size(), 2u);  // List, Add
      EXPECT_EQ(repo_->rows().size(), 3u);
    }
  }
  // Only the two accepted adds geocoded.
  EXPECT_EQ(geo_->queries().size(), 2u);
}

// Listing happens before geocoding, so a listing error stops the add without a query. It is logged
// with the word "existentes", which the ListCities failure line lacks.
TEST_F(ServiceTest, ListingFailureIsReturnedUnchanged) {
  repo_->listErr = base::Error::New("xmlrepo: disco ilegivel");
  base::Error err = svc_->AddCity(ctx_, "SP", "SAO PAULO", "CLOUD", "Default");
  EXPECT_TRUE(err.SameAs(repo_->listErr));
  EXPECT_THAT(lines_, ElementsAre("Validando cidade SAO PAULO/SP...",
                                  "Falha ao listar cidades existentes: xmlrepo: disco ilegivel"));
  EXPECT_THAT(geo_->queries(), IsEmpty());
}

TEST_F(ServiceTest, GeocodingFailureReturnsTheVeryErrorAndWritesNothing) {
  const base::Error notFound = base::Error::New("geocode: cidade nao encontrada");
  // The geocoder answers with a wrapped chain. The service must return that very value, Is must
  // still find the inner error, and the log shows the chain's full text joined by ": ".
  geo_->result = std::unexpected(base::Error::Wrap("geocode: tentativa", notFound));
  base::Error err = svc_->AddCity(ctx_, "SP", "sao paulo", "ONPREMISE", "Default");
  EXPECT_TRUE(err.SameAs(geo_->result.error()));
  EXPECT_TRUE(err.Is(notFound));
  EXPECT_THAT(lines_, ElementsAre("Validando cidade sao paulo/SP...",
                                  "Buscando coordenadas para SAO PAULO/SP...",
                                  "Falha na geocodificacao de SAO PAULO: geocode: tentativa: "
                                  "geocode: cidade nao encontrada"));
  // The only repository call is the List of the duplicate check: nothing is written after a failed
  // geocoding.
  EXPECT_THAT(repo_->calls(), ElementsAre("List"));
}

TEST_F(ServiceTest, ExpiredDeadlineComesBackAsTheContextError) {
  // The fake geocoder blocks on the caller's context for up to 30 s. The 20 ms timeout ends the
  // wait first, and its error comes back as the add's result and in the failure line.
  geo_->onCall = [](const base::Context& c) { return c.Wait(std::chrono::seconds(30)); };
  base::Context call = base::Context::WithTimeout(ctx_, std::chrono::milliseconds(20));
  base::ScopedCancel release(call);
  base::Error err = svc_->AddCity(call, "SP", "SAO PAULO", "CLOUD", "Default");
  EXPECT_TRUE(err.Is(base::kDeadlineExceeded)) << err.message();
  EXPECT_EQ(lines_.back(), "Falha na geocodificacao de SAO PAULO: context deadline exceeded");
  EXPECT_THAT(repo_->rows(), IsEmpty());
}

// A save failure comes after all three progress lines, so the only difference from a success is
// the last line.
TEST_F(ServiceTest, SaveFailureIsReturnedUnchanged) {
  repo_->addErr = base::Error::New("xmlrepo: sem espaco");
  base::Error err = svc_->AddCity(ctx_, "SP", "SAO PAULO", "CLOUD", "Default");
  EXPECT_TRUE(err.SameAs(repo_->addErr));
  EXPECT_THAT(lines_, ElementsAre("Validando cidade SAO PAULO/SP...",
                                  "Buscando coordenadas para SAO PAULO/SP...",
                                  "Salvando registro de SAO PAULO...",
                                  "Falha ao salvar SAO PAULO: xmlrepo: sem espaco"));
}

// The city is the label's first part. The environment is the fourth part, trimmed and upper-cased
// ("teste " becomes "TESTE"), or "Default" when there is no fourth part, as with the single-part
// "NOWHERE". The removal must succeed even with no rows, so this test checks the parsing and the
// two lines.
TEST_F(ServiceTest, RemoveCityParsesTheLabel) {
  static const struct {
    const char* label;
    const char* wantCall;
    const char* city;
    const char* env;
  } cases[] = {
      {"GOIANIA - GO - CLOUD - DEMO", "Remove GOIANIA|DEMO", "GOIANIA", "DEMO"},
      {"GOIANIA - GO - CLOUD", "Remove GOIANIA|Default", "GOIANIA", "Default"},
      {"ITAJAI - SC - ONPREMISE - teste ", "Remove ITAJAI|TESTE", "ITAJAI", "TESTE"},
      {"NOWHERE", "Remove NOWHERE|Default", "NOWHERE", "Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    lines_.clear();
    useRows({});
    ASSERT_FALSE(svc_->RemoveCity(c.label));
    EXPECT_THAT(repo_->calls(), ElementsAre(c.wantCall));
    EXPECT_THAT(lines_,
                ElementsAre(std::string("Removendo ") + c.city + " (" + c.env + ")...",
                            std::string("Cidade ") + c.city + " (" + c.env + ") removida."));
  }
}

TEST_F(ServiceTest, RemoveCityErrors) {
  // An empty label is refused before any log line or repository call.
  EXPECT_TRUE(svc_->RemoveCity("").SameAs(ErrEmptyCityName));
  EXPECT_THAT(lines_, IsEmpty());
  EXPECT_THAT(repo_->calls(), IsEmpty());

  repo_->removeErr = base::Error::New("xmlrepo: falhou");
  base::Error err = svc_->RemoveCity("GOIANIA - GO - CLOUD - DEMO");
  EXPECT_TRUE(err.SameAs(repo_->removeErr));
  // The failure line writes "GOIANIA/DEMO" with a slash, unlike the "(DEMO)" of the progress line
  // before it.
  EXPECT_THAT(lines_, ElementsAre("Removendo GOIANIA (DEMO)...",
                                  "Falha ao remover GOIANIA/DEMO: xmlrepo: falhou"));
}

// A removal the repository found nothing for is a failure, with its own line, not "removida".
TEST_F(ServiceTest, ARemovalThatMatchedNothingFails) {
  // A count of zero removed rows turns an otherwise successful removal into ErrNoSuchRow. The
  // message quotes the whole label as given, not the parsed city.
  repo_->removeCount = 0;
  base::Error err = svc_->RemoveCity("NOWHERE - XX - CLOUD - DEMO");
  EXPECT_TRUE(err.Is(ErrNoSuchRow));
  EXPECT_EQ(err.message(), "app: nenhuma linha tem esse rotulo: NOWHERE - XX - CLOUD - DEMO");
  EXPECT_THAT(lines_, ElementsAre("Removendo NOWHERE (DEMO)...",
                                  "Nenhuma linha de NOWHERE (DEMO) para remover."));
}

TEST_F(ServiceTest, RemoveAll) {
  useRows({row("GOIANIA - GO - CLOUD", "Default")});
  // Success logs exactly one start line and one end line, and leaves the fake with no rows.
  ASSERT_FALSE(svc_->RemoveAll());
  EXPECT_THAT(repo_->rows(), IsEmpty());
  EXPECT_THAT(lines_,
              ElementsAre("Removendo todas as cidades...", "Todas as cidades foram removidas."));

  lines_.clear();
  // The same repository now fails, and the start line still comes before the failure line.
  repo_->removeAllErr = base::Error::New("xmlrepo: falhou");
  EXPECT_TRUE(svc_->RemoveAll().SameAs(repo_->removeAllErr));
  EXPECT_THAT(lines_, ElementsAre("Removendo todas as cidades...",
                                  "Falha ao remover todas as cidades: xmlrepo: falhou"));
}

TEST_F(ServiceTest, ListCitiesKeepsTheRepositoryOrder) {
  // The rows are stored Z before A, and the result keeps that order, so nothing sorts them.
  useRows({row("ZE DOCA - MA - CLOUD", "Default"), row("ACRELANDIA - AC - CLOUD", "Default")});
  auto got = svc_->ListCities();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].City, "ZE DOCA - MA - CLOUD");
  EXPECT_EQ((*got)[1].City, "ACRELANDIA - AC - CLOUD");
  // A successful listing logs nothing, unlike every other operation.
  EXPECT_THAT(lines_, IsEmpty());

  repo_->listErr = base::Error::New("xmlrepo: ilegivel");
  auto failed = svc_->ListCities();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().SameAs(repo_->listErr));
  // The failure line of ListCities reads "Falha ao listar cidades:", without the "existentes" used
  // by the add's listing.
  EXPECT_THAT(lines_, ElementsAre("Falha ao listar cidades: xmlrepo: ilegivel"));
}

// The quiet service shares repo_ and geo_ with svc_, so the second add is a duplicate of the
// first. Calling an empty std::function throws std::bad_function_call, so every path of the
// service must skip logging when no logger is set.
TEST_F(ServiceTest, WithoutLoggerEveryOperationBehavesTheSame) {
  auto quiet = NewService(repo_, geo_, Logger());
  EXPECT_FALSE(quiet->AddCity(ctx_, "SP", "SAO PAULO", "CLOUD", "Default"));
  EXPECT_TRUE(quiet->AddCity(ctx_, "SP", "SAO PAULO", "CLOUD", "Default").Is(ErrCityAlreadyAdded));
  EXPECT_TRUE(quiet->AddCity(ctx_, "SP", "Sao Paul", "CLOUD", "Default").Is(ErrCityNotInCatalogue));
  ASSERT_TRUE(quiet->ListCities().has_value());
  EXPECT_EQ(quiet->ListCities()->size(), 1u);
  // The removal succeeds because the earlier add put SAO PAULO in the shared repository.
  EXPECT_FALSE(quiet->RemoveCity("SAO PAULO - SP - CLOUD"));
  EXPECT_FALSE(quiet->RemoveAll());
  repo_->addErr = base::Error::New("xmlrepo: x");
  EXPECT_TRUE(quiet->AddCity(ctx_, "RJ", "NITEROI", "CLOUD", "Default").SameAs(repo_->addErr));
  // lines_ belongs to svc_'s logger, which quiet does not use, so it must stay empty.
  EXPECT_THAT(lines_, IsEmpty());
}

}  // namespace
}  // namespace mirvale::app
