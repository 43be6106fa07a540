// The first catalogue load and the first search index build raced by threads that search, list
// and look up at once. Alone in its program so that the race really is the first use.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "internal/cities/catalog.h"
#include "internal/search/search.h"

namespace mirvale::search {
namespace {

TEST(SearchConcurrencyTest, FirstUseFromManyThreads) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  const std::vector<std::string> itajai = {"ITAJAI", "VITORIA DO JARI", "SANTA RITA DE JACUTINGA"};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int& bad = failures[static_cast<std::size_t>(t)];
      start.arrive_and_wait();
      for (int i = 0; i < 20; ++i) {
        switch ((t + i) % 4) {
          case 0:
            bad += SearchCities("ITAJAI") != itajai;
            bad += SearchCities("são josé").size() != 50;
            break;
          case 1: bad += cities::ListUFs().value_or(std::vector<std::string>{}).size() != 27; break;
          case 2:
            bad += cities::CanonicalName("sp", "São José dos Campos") != "SAO JOSE DOS CAMPOS";
            break;
          case 3:
            bad += cities::fetchAllCities().size() != 5571;
            {
              auto spaced = SearchCities(" ");
              bad += spaced.empty() || spaced.front() != "PIO IX";
            }
            break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace mirvale::search
