// How well and how fast the searches find what an operator types, over every catalogue
// municipality: the first half of its name in lower case, and the same with one letter
// mistyped. For each: how often the municipality (name and UF) is among the first ten results,
// and how often its name is the first result; then the median and 95th-percentile time per
// query. Reports SearchCities (names only: a result counts for every UF of its name) beside
// FindCities. A mistyped letter often spells the exact start of other names ("man" for MANAUS
// typed "mar"), and those rightly rank above any near match: the ceiling line counts the queries
// that start ten or more other names' words, which no ranking of near matches can bring into the
// first ten. Times are wall-clock and, beside them, the thread's processor time (what a query
// costs on an idle core; a shared machine inflates the wall-clock figures). Run by hand:
// build/internal/search/ranked_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "internal/cities/catalog.h"
#include "internal/search/ranked.h"
#include "internal/search/search.h"

namespace mirvale::search {
namespace {

struct Case {
  CityMatch want;
  std::string query;
};

std::string lowerHalf(const std::string& name) {
  // Catalogue names are ASCII upper case; the half is rounded up and trimmed as the page trims.
  std::string half = name.substr(0, (name.size() + 1) / 2);
  while (!half.empty() && half.back() == ' ') half.pop_back();
  for (char& ch : half) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return half;
}

std::string mistype(std::string text, std::mt19937& rng) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') letters.push_back(i);
  }
  if (letters.empty()) return text;
  const std::size_t at =
      letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng)];
  char other;
  do {
    other = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(rng));
  } while (other == text[at]);
  text[at] = other;
  return text;
}

// Results as (name, UF) pairs, whichever search ran.
using Search = std::function<std::vector<CityMatch>(const std::string&)>;

struct Figures {
  double topTen = 0, first = 0, medianUs = 0, p95Us = 0, medianCpuUs = 0;
};

// The calling thread's processor time: on a shared machine, what a query costs apart from the
// time other processes held the processor.
double threadCpuUs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

Figures measure(const std::vector<Case>& cases, const Search& search) {
  Figures f;
  std::vector<double> times, cpu;
  times.reserve(cases.size());
  cpu.reserve(cases.size());
  for (const Case& c : cases) {
    const double c0 = threadCpuUs();
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<CityMatch> got = search(c.query);
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(threadCpuUs() - c0);
    const auto end =
        got.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, got.size()));
    if (std::find(got.begin(), end, c.want) != end) f.topTen += 1;
    if (!got.empty() && got.front().city == c.want.city) f.first += 1;
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  f.medianCpuUs = cpu[cpu.size() / 2];
  f.topTen /= static_cast<double>(cases.size());
  f.first /= static_cast<double>(cases.size());
  f.medianUs = times[times.size() / 2];
  f.p95Us = times[times.size() * 95 / 100];
  return f;
}

// True when some word of `name` (both folded) starts with `query`.
bool startsAWord(std::u32string_view name, std::u32string_view query) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((i == 0 || name[i - 1] == U' ') && name.substr(i).starts_with(query)) return true;
  }
  return false;
}

// The share of `cases` whose query starts a word of at least ten other municipalities' names.
double shadowedShare(const std::vector<Case>& cases, const std::vector<CityMatch>& all) {
  std::vector<std::u32string> folded;
  folded.reserve(all.size());
  for (const CityMatch& m : all) folded.push_back(rankFold(m.city));
  std::size_t shadowed = 0;
  for (const Case& c : cases) {
    const std::u32string q = rankFold(c.query);
    std::size_t others = 0;
    for (std::size_t i = 0; i < all.size() && others < 10; ++i) {
      if (all[i] != c.want && startsAWord(folded[i], q)) ++others;
    }
    if (others >= 10) ++shadowed;
  }
  return static_cast<double>(shadowed) / static_cast<double>(cases.size());
}

int run() {
  std::vector<CityMatch> all;
  const std::vector<std::string> ufs = cities::ListUFs().value_or(std::vector<std::string>{});
  for (const std::string& uf : ufs) {
    const std::vector<std::string> names =
        cities::ListCities(uf).value_or(std::vector<std::string>{});
    for (const std::string& city : names) all.push_back({city, uf});
  }
  std::mt19937 rng(20261217);
  std::vector<Case> halves, typos;
  for (const CityMatch& m : all) {
    halves.push_back({m, lowerHalf(m.city)});
    typos.push_back({m, mistype(lowerHalf(m.city), rng)});
  }

  // SearchCities answers names: each becomes one result per UF that has it, in catalogue order.
  const Search plain = [&all](const std::string& q) {
    std::vector<CityMatch> out;
    for (const std::string& name : SearchCities(q)) {
      if (std::find_if(out.begin(), out.end(),
                       [&](const CityMatch& m) { return m.city == name; }) != out.end()) {
        continue;
      }
      for (const CityMatch& m : all) {
        if (m.city == name) out.push_back(m);
      }
    }
    return out;
  };
  const Search ranked = [](const std::string& q) { return FindCities(q); };
  SearchCities("warm up");
  FindCities("warm up");

  std::printf("%zu municipalities, one query each\n", all.size());
  std::printf("%-14s %-22s %8s %8s %10s %10s %10s\n", "search", "typed", "top 10", "first",
              "median us", "p95 us", "cpu median");
  for (const auto& [name, search] :
       {std::pair{"SearchCities", plain}, std::pair{"FindCities", ranked}}) {
    for (const auto& [label, cases] :
         {std::pair{"first half, lower", &halves}, std::pair{"one letter mistyped", &typos}}) {
      const Figures f = measure(*cases, search);
      std::printf("%-14s %-22s %7.1f%% %7.1f%% %10.1f %10.1f %10.1f\n", name, label, 100 * f.topTen,
                  100 * f.first, f.medianUs, f.p95Us, f.medianCpuUs);
    }
  }
  std::printf("ceiling: %.1f%% of the mistyped queries start words of ten or more other names\n",
              100 * shadowedShare(typos, all));
  return 0;
}

}  // namespace
}  // namespace mirvale::search

int main() { return mirvale::search::run(); }
