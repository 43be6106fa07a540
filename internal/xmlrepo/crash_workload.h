// The crash test's workload: a sequence of repository operations drawn deterministically from a
// seed. The child program runs it against a real file; the test draws the same sequence to know
// every file the child can have left behind when it was killed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/record.h"

namespace mirvale::xmlrepo::testing {

struct CrashOp {
  enum class Kind { kAdd, kRemove, kRemoveAll };
  Kind kind = Kind::kAdd;
  domain::CentralRecord record;  // kAdd
  std::string city;              // kRemove
  std::string envType;           // kRemove
};

// splitmix64: tiny, and the same on every platform and standard library.
class CrashRandom {
 public:
  explicit CrashRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

inline std::vector<CrashOp> CrashOps(std::uint64_t seed, int count) {
  static const char* const kCities[][2] = {{"ARACAJU", "SE"},   {"BELEM", "PA"},
                                           {"CUIABA", "MT"},    {"DOURADOS", "MS"},
                                           {"ITAJAI", "SC"},    {"SAO JOSE DOS CAMPOS", "SP"},
                                           {"JI-PARANA", "RO"}, {"ALTA FLORESTA D'OESTE", "RO"}};
  static const char* const kEnvs[] = {"Default", "Demo", "Teste"};
  static const char* const kDeploys[] = {"CLOUD", "ONPREMISE"};

  CrashRandom rnd(seed);
  std::vector<CrashOp> ops;
  for (int i = 0; i < count; ++i) {
    const auto& city = kCities[rnd.Below(std::size(kCities))];
    const std::string env = kEnvs[rnd.Below(std::size(kEnvs))];
    CrashOp op;
    std::size_t pick = rnd.Below(20);
    if (pick < 13) {
      const std::string deploy = kDeploys[rnd.Below(std::size(kDeploys))];
      std::string label = std::string(city[0]) + " - " + city[1] + " - " + deploy;
      if (env != "Default") label += env == "Demo" ? " - DEMO" : " - TESTE";
      // The seed and index in the URL make every add change the file.
      op.record = {label, "http://x.example/" + std::to_string(seed) + "/" + std::to_string(i),
                   std::to_string(i) + ";-" + std::to_string(i), env, deploy};
    } else if (pick < 19) {
      op.kind = CrashOp::Kind::kRemove;
      op.city = city[0];
      op.envType = env;
    } else {
      op.kind = CrashOp::Kind::kRemoveAll;
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

}  // namespace mirvale::xmlrepo::testing
