// The crash test's child: runs the seeded workload against a parameter file until it is killed.
//
//   xmlrepo_crash_child <path> <seed> <count>
//
// Writes one byte to standard output once it is about to start, so the parent can time its kill
// from there. Exits 0 after the last operation, 2 on bad arguments, 3 when an operation fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal/xmlrepo/crash_workload.h"
#include "internal/xmlrepo/file_repo.h"

int main(int argc, char** argv) {
  using mirvale::xmlrepo::testing::CrashOp;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <path> <seed> <count>\n", argv[0]);
    return 2;
  }
  const auto ops =
      mirvale::xmlrepo::testing::CrashOps(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]));
  auto repo = mirvale::xmlrepo::NewFileRepo(argv[1]);
  if (::write(STDOUT_FILENO, "R", 1) != 1) return 2;

  for (const CrashOp& op : ops) {
    mirvale::base::Error err;
    switch (op.kind) {
      case CrashOp::Kind::kAdd: err = repo->Add(op.record); break;
      case CrashOp::Kind::kRemove: err = repo->Remove(op.city, op.envType); break;
      case CrashOp::Kind::kRemoveAll: err = repo->RemoveAll(); break;
    }
    if (err) {
      std::fprintf(stderr, "%s\n", err.message().c_str());
      return 3;
    }
  }
  return 0;
}
