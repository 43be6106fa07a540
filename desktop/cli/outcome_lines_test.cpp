// The command line reports an action in the words the window's activity log uses for it, and
// offers the same deploy and environment types as the page.
#include "desktop/cli/outcome_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "desktop/app.h"
#include "internal/app/fakes_for_test.h"
#include "internal/domain/record_types.h"

namespace mirvale::cli {
namespace {

using app::test::FakeGeocoder;
using app::test::FakeRepo;

// The activity log's last message, without its "[HH:MM:SS] " stamp.
std::string lastActivity(desktop::App& a) {
  // substr(11) drops the eleven characters of "[HH:MM:SS] ". An empty log gives an empty string,
  // so the comparison fails instead of the call throwing.
  std::vector<std::string> logs = a.GetLogs();
  return logs.empty() ? "" : logs.back().substr(11);
}

TEST(OutcomeLinesTest, MatchTheWindowsActivityLines) {
  auto repo = std::make_shared<FakeRepo>();
  auto geocoder = std::make_shared<FakeGeocoder>();
  auto window = desktop::NewApp(app::NewService(repo, geocoder, app::Logger()));

  window->AddCity("SP", "São Paulo", "CLOUD", "Default");
  EXPECT_EQ(lastActivity(*window), AddedLine("SP", "São Paulo"));
  // The second add differs from the first only in case and accents, so the window refuses it. Its
  // returned text, wrapped as an error, must give the same log line that AddFailedLine builds.
  const std::string duplicate = window->AddCity("SP", "SAO PAULO", "CLOUD", "Default");
  EXPECT_EQ(lastActivity(*window), AddFailedLine("SP", "SAO PAULO", base::Error::New(duplicate)));
  // The remove line echoes the label exactly as given, so it is compared with RemovedLine of that
  // same label.
  window->RemoveCity("SAO PAULO - SP - CLOUD");
  EXPECT_EQ(lastActivity(*window), RemovedLine("SAO PAULO - SP - CLOUD"));

  const base::Error broken = base::Error::New("xmlrepo: read p.xml: Permission denied");
  // One error serves all three repository calls, so each failure line below must carry that
  // message unchanged after the action's own words.
  repo->removeErr = repo->removeAllErr = repo->listErr = broken;
  window->RemoveCity("X - SP - CLOUD");
  EXPECT_EQ(lastActivity(*window), RemoveFailedLine("X - SP - CLOUD", broken));
  window->RemoveAll();
  EXPECT_EQ(lastActivity(*window), RemoveAllFailedLine(broken));
  window->ListAdded();
  EXPECT_EQ(lastActivity(*window), ListFailedLine(broken));
}

TEST(OutcomeLinesTest, ChoicesAreThePagesTypes) {
  desktop::App window(app::NewService(std::make_shared<FakeRepo>(),
                                      std::make_shared<FakeGeocoder>(), app::Logger()));
  // The vectors are compared element by element, so the window's choices must match the domain
  // lists in content and order.
  EXPECT_EQ(window.GetDeployTypes(),
            std::vector<std::string>(domain::kDeployTypes.begin(), domain::kDeployTypes.end()));
  EXPECT_EQ(window.GetEnvTypes(),
            std::vector<std::string>(domain::kEnvTypes.begin(), domain::kEnvTypes.end()));
}

}  // namespace
}  // namespace mirvale::cli
