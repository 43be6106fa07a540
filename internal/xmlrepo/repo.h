// The store of parameter-file rows, as the registry service sees it.
//
// Implementations are safe to call from several threads at once; each operation is one whole
// read-modify-write of the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/xmlrepo/history.h"

namespace mirvale::xmlrepo {

class Repo {
 public:
  virtual ~Repo() = default;
  // Stores the record under its record key (replacing rows of that key) and rewrites the file.
  virtual base::Error Add(const domain::CentralRecord& record) = 0;
  // The records, one per key, sorted by City.
  virtual std::expected<std::vector<domain::CentralRecord>, base::Error> List() = 0;
  // Whether any of those records satisfies `match`. A store that holds its records can look at
  // them where they are; this default lists them.
  virtual std::expected<bool, base::Error> Any(
      const std::function<bool(const domain::CentralRecord&)>& match) {
    auto rows = List();
    if (!rows) return std::unexpected(rows.error());
    return std::any_of(rows->begin(), rows->end(), match);
  }
  // Removes every row of that city name and environment type; no error when nothing matches.
  base::Error Remove(std::string_view city, std::string_view envType) {
    auto removed = RemoveRows(city, envType);
    return removed ? base::Error() : removed.error();
  }
  // The same, telling how many records went (0: nothing matched and nothing was written), so
  // that a caller can tell a removal that matched nothing from one that happened.
  virtual std::expected<std::size_t, base::Error> RemoveRows(std::string_view city,
                                                             std::string_view envType) = 0;
  // Rewrites the file as the empty dataset.
  virtual base::Error RemoveAll() = 0;
  // The kept versions of the file, newest first; a store without a history has none.
  virtual std::expected<std::vector<HistoryVersion>, base::Error> History() {
    return std::vector<HistoryVersion>{};
  }
  // Where the store is, for the operator; empty for a store that is not a file.
  virtual const std::string& Path() const {
    static const std::string kNone;
    return kNone;
  }
  // A text that changes whenever the stored data may have changed (a file's identity), read
  // without reading the data; "" when there is nothing stored yet.
  virtual std::expected<std::string, base::Error> VersionTag() { return std::string(); }
  // Puts a kept version back; a store without a history holds no version to restore.
  virtual base::Error RestoreVersion(std::uint64_t id) {
    return base::Error::WithDetail(ErrNoSuchVersion, std::to_string(id));
  }
};

}  // namespace mirvale::xmlrepo
