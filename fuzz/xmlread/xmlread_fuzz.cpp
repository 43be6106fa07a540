// Fuzzes the parameter file reader and checks that what it reads survives a write: reading the
// written bytes must succeed and give the same de-duplicated rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "internal/xmlrepo/format.h"

namespace {

using mirvale::xmlrepo::xmlTable;

// The written file never carries the row element's name, so compare the five fields only.
bool sameFields(const std::vector<xmlTable>& a, const std::vector<xmlTable>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].City != b[i].City || a[i].URL != b[i].URL || a[i].Map != b[i].Map ||
        a[i].EnvType != b[i].EnvType || a[i].DeployType != b[i].DeployType) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace x = mirvale::xmlrepo;
  auto rows = x::readTables(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!rows) return 0;
  const std::vector<xmlTable> first = x::dedupTables(*rows);
  auto bytes = x::writeTables(first);
  if (!bytes) {
    std::fprintf(stderr, "write failed: %s\n", bytes.error().message().c_str());
    std::abort();
  }
  auto again = x::readTables(*bytes);
  if (!again) {
    std::fprintf(stderr, "written file does not read: %s\n", again.error().message().c_str());
    std::abort();
  }
  if (!sameFields(x::dedupTables(*again), first)) {
    std::fprintf(stderr, "rows changed by a write and a read\n");
    std::abort();
  }
  // Listing agrees with the rows that are written.
  if (x::tablesToRecords(*rows).size() != first.size()) std::abort();
  return 0;
}
