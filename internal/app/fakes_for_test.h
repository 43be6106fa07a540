// In-memory stand-ins for the repository and the geocoder, for tests of the service and of the
// objects built on it. Both record every call and can be told to fail; both are thread-safe.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/geocode/client.h"
#include "internal/xmlrepo/repo.h"

namespace mirvale::app::test {

// Rows in a vector, in insertion order. Calls are recorded as "List", "Add <City>",
// "Remove <city>|<env>" and "RemoveAll".
class FakeRepo : public xmlrepo::Repo {
 public:
  explicit FakeRepo(std::vector<domain::CentralRecord> rows = {}) : rows_(std::move(rows)) {}

  // Errors to return instead of doing the work (empty: succeed).
  base::Error listErr, addErr, removeErr, removeAllErr;
  std::size_t removeCount = 1;  // what a removal without removeErr reports as removed

  base::Error Add(const domain::CentralRecord& record) override {
    std::lock_guard lock(mu_);
    calls_.push_back("Add " + record.City);
    if (addErr) return addErr;
    rows_.push_back(record);
    return {};
  }
  std::expected<std::vector<domain::CentralRecord>, base::Error> List() override {
    std::lock_guard lock(mu_);
    calls_.push_back("List");
    if (listErr) return std::unexpected(listErr);
    return rows_;
  }
  std::expected<std::size_t, base::Error> RemoveRows(std::string_view city,
                                                     std::string_view envType) override {
    std::lock_guard lock(mu_);
    calls_.push_back("Remove " + std::string(city) + "|" + std::string(envType));
    if (removeErr) return std::unexpected(removeErr);
    return removeCount;
  }
  base::Error RemoveAll() override {
    std::lock_guard lock(mu_);
    calls_.push_back("RemoveAll");
    if (removeAllErr) return removeAllErr;
    rows_.clear();
    return {};
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<domain::CentralRecord> rows() const {
    std::lock_guard lock(mu_);
    return rows_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<domain::CentralRecord> rows_;
  std::vector<std::string> calls_;
};

// Answers every query with `result`, after running `onCall` (if set) with the caller's context.
class FakeGeocoder : public geocode::Client {
 public:
  struct Query {
    std::string city;
    std::string uf;
    std::optional<base::Context::Clock::time_point> deadline;
  };

  std::expected<geocode::Coordinates, base::Error> result = geocode::Coordinates{-23.5, -46.6};
  // Runs before answering; a non-empty error it returns becomes the answer.
  std::function<base::Error(const base::Context&)> onCall;

  std::expected<geocode::Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                           std::string_view city,
                                                           std::string_view uf) override {
    {
      std::lock_guard lock(mu_);
      queries_.push_back({std::string(city), std::string(uf), ctx.Deadline()});
    }
    if (onCall) {
      if (base::Error err = onCall(ctx)) return std::unexpected(err);
    }
    return result;
  }

  std::vector<Query> queries() const {
    std::lock_guard lock(mu_);
    return queries_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Query> queries_;
};

// A stored row with a display label and an environment (deploy type CLOUD).
inline domain::CentralRecord row(std::string label, std::string env) {
  domain::CentralRecord r;
  r.City = std::move(label);
  r.EnvType = std::move(env);
  r.DeployType = "CLOUD";
  return r;
}

}  // namespace mirvale::app::test
