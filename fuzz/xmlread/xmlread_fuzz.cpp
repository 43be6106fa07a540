// Fuzzes the parameter file reader and checks that what it reads survives a write: reading the
// written bytes must succeed and give the same de-duplicated rows. The same bytes read a few at a
// time, with no length announced, must give the same answer as read whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "internal/xmlrepo/format.h"

namespace {

using mirvale::domain::CentralRecord;

using Rows = std::expected<std::vector<CentralRecord>, mirvale::base::Error>;

bool sameAnswer(const Rows& a, const Rows& b) {
  if (a.has_value() != b.has_value()) return false;
  return a ? *a == *b : a.error().message() == b.error().message();
}

// Pieces of 1 to 8 bytes, their sizes taken from the bytes themselves.
Rows readTrickled(std::string_view in) {
  std::size_t turn = 0;
  return mirvale::xmlrepo::readTables(0, [&](char* into, std::size_t room) {
    const std::size_t piece = in.empty() ? 0 : 1 + (static_cast<unsigned char>(in[0]) + turn++) % 8;
    const std::size_t n = std::min({room, piece, in.size()});
    in.copy(into, n);
    in.remove_prefix(n);
    return n;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace x = mirvale::xmlrepo;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto rows = x::readTables(in);
  if (!sameAnswer(rows, readTrickled(in))) {
    std::fprintf(stderr, "read in pieces, the bytes give another answer\n");
    std::abort();
  }
  if (!rows) return 0;
  const std::vector<CentralRecord> first = x::dedupTables(*rows);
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
  if (x::dedupTables(*again) != first) {
    std::fprintf(stderr, "rows changed by a write and a read\n");
    std::abort();
  }
  return 0;
}
