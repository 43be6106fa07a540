// Adds at once over one file repository: the duplicate check and the save share one parse when
// the file is unchanged, and the outcome is still that of one add after another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "internal/app/fakes_for_test.h"
#include "internal/app/service.h"
#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::app {
namespace {

using test::FakeGeocoder;

// Counts whole-file reads, the one step that parses.
class CountingEnv : public xmlrepo::FsEnvWrapper {
 public:
  CountingEnv() : FsEnvWrapper(xmlrepo::DefaultFsEnv()) {}
  std::atomic<int> reads{0};
  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    ++reads;
    return target()->ReadFile(path);
  }
};

std::vector<std::string> labelsIn(const std::string& path) {
  std::vector<std::string> out;
  auto listed = xmlrepo::NewFileRepo(path)->List();
  EXPECT_TRUE(listed.has_value());
  for (const auto& r : listed.value_or(std::vector<domain::CentralRecord>{})) {
    out.push_back(r.City);
  }
  return out;
}

TEST(ServiceConcurrencyTest, AddsAtOnceKeepEveryCityOnceAndDuplicatesNeverReachTheGeocoder) {
  xmlrepo::test::RepoFiles files;
  CountingEnv env;
  // Every version counts as settled, so that each add may reuse what its check parsed.
  auto repo =
      xmlrepo::NewFileRepo(files.path, &env, {.clock = [] { return std::int64_t{1} << 62; }});
  auto geocoder = std::make_shared<FakeGeocoder>();
  auto svc = NewService(repo, geocoder, Logger());

  // Distinct cities, and one city asked for by several threads at once.
  const char* const kCities[] = {"Recife", "Natal", "Belem", "Manaus", "Palmas", "Macapa"};
  const char* const kUFs[] = {"PE", "RN", "PA", "AM", "TO", "AP"};
  constexpr int kSameCity = 4;
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_FALSE(
          svc->AddCity(base::Context::Background(), kUFs[i], kCities[i], "CLOUD", "Default"));
    });
  }
  for (int i = 0; i < kSameCity; ++i) {
    threads.emplace_back([&] {
      base::Error err =
          svc->AddCity(base::Context::Background(), "SP", "Campinas", "CLOUD", "Demo");
      if (err) {
        EXPECT_TRUE(err.Is(ErrCityAlreadyAdded)) << err.message();
        ++refused;
      }
    });
  }
  for (std::thread& t : threads) t.join();

  EXPECT_THAT(labelsIn(files.path),
              ::testing::UnorderedElementsAre("BELEM - PA - CLOUD", "CAMPINAS - SP - CLOUD - DEMO",
                                              "MACAPA - AP - CLOUD", "MANAUS - AM - CLOUD",
                                              "NATAL - RN - CLOUD", "PALMAS - TO - CLOUD",
                                              "RECIFE - PE - CLOUD"));
  // A refused add was refused by its check, before the geocoder.
  EXPECT_EQ(geocoder->queries().size(), 6u + kSameCity - static_cast<std::size_t>(refused));

  // Now alone on an unchanged file: the check's parse is the save's. At most one, not exactly
  // one: when the last concurrent call read the file a clock tick after the last write, its
  // version is still current and the check takes it without reading.
  env.reads = 0;
  ASSERT_FALSE(svc->AddCity(base::Context::Background(), "SC", "Itajai", "CLOUD", "Default"));
  EXPECT_LE(env.reads, 1);
  // A duplicate: at most one parse, no geocoding, no write.
  const std::size_t asked = geocoder->queries().size();
  env.reads = 0;
  EXPECT_TRUE(svc->AddCity(base::Context::Background(), "SC", "Itajai", "CLOUD", "Default")
                  .Is(ErrCityAlreadyAdded));
  EXPECT_LE(env.reads, 1);
  EXPECT_EQ(geocoder->queries().size(), asked);
}

}  // namespace
}  // namespace mirvale::app
