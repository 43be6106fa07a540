// Concurrent calls on one FileRepo, and on two FileRepos of one file: every read-modify-write is
// whole (the mutex orders one repository's threads, the writers' lock the two repositories), so
// no add is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

TEST(FileRepoConcurrencyTest, ThreadsAddingDifferentCitiesAllFindTheirRows) {
  constexpr int kThreads = 8;
  constexpr int kAddsPerThread = 50;
  test::ScratchDir dir;
  // Eight writers queue for one lock: on a loaded machine (or under Wine) the last in the queue
  // may wait longer than the operator's few seconds; what matters here is that every row lands.
  FileRepoOptions patient;
  patient.lockWait = std::chrono::minutes(10);
  std::shared_ptr<FileRepo> repos[] = {
      NewFileRepo(dir.file("Quorvane.xml"), DefaultFsEnv(), patient),
      NewFileRepo(dir.file("Quorvane.xml"), DefaultFsEnv(), patient)};

  std::vector<std::thread> threads;
  std::vector<std::string> failures[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      FileRepo* repo = repos[t % 2].get();
      for (int i = 0; i < kAddsPerThread; ++i) {
        const std::string city = "CIDADE " + std::to_string(t) + "-" + std::to_string(i);
        base::Error err = repo->Add(
            {city + " - SP - CLOUD", "http://x.example/" + city, "1;2", "Default", "CLOUD"});
        if (err) failures[t].push_back(err.message());
        // Readers run between the writers and must never see a torn file.
        if (i % 10 == 0) {
          auto listed = repo->List();
          if (!listed) failures[t].push_back(listed.error().message());
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (const auto& f : failures) EXPECT_THAT(f, ::testing::IsEmpty());

  auto listed = repos[0]->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  std::multiset<std::string> cities;
  for (const auto& r : *listed) cities.insert(r.City);
  ASSERT_EQ(listed->size(), static_cast<std::size_t>(kThreads * kAddsPerThread));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kAddsPerThread; ++i) {
      const std::string label =
          "CIDADE " + std::to_string(t) + "-" + std::to_string(i) + " - SP - CLOUD";
      EXPECT_EQ(cities.count(label), 1u) << label;
    }
  }
  // One write remained to be backed up: the backup is the file before the last add.
  auto backup = test::ReadBytes(dir.file("Quorvane.xml.bak"));
  ASSERT_TRUE(backup.has_value());
  auto rows = readTables(*backup);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), static_cast<std::size_t>(kThreads * kAddsPerThread - 1));
  EXPECT_THAT(dir.names(), ::testing::ElementsAre("Quorvane.xml", "Quorvane.xml.bak",
                                                  "Quorvane.xml.history", "Quorvane.xml.lock"));
}

}  // namespace
}  // namespace mirvale::xmlrepo
