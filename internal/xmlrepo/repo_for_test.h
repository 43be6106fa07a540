// Helpers shared by the repository's tests and benchmark: a scratch directory, the parameter
// file's place in it, files as another program writes them, and whole-file access that bypasses
// the repository.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::xmlrepo::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    // A fresh random name, created exclusively (create_directory is false when it exists).
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path dir =
          std::filesystem::temp_directory_path() /
          ("xmlrepo-" + std::to_string(random()) + std::to_string(random()));
      std::error_code err;
      if (std::filesystem::create_directory(dir, err)) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, err);
        path_ = dir.string();
        return;
      }
    }
    std::abort();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // The names in the directory, sorted.
  std::vector<std::string> names() const { return NamesIn(path_); }
  // The names in any directory, sorted; none when it does not exist.
  static std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(dir, missing)) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// A scratch directory with the place of a parameter file in it, and of the files beside it.
struct RepoFiles {
  explicit RepoFiles(const std::string& name = "Quorvane.xml") : path(dir.file(name)) {}

  ScratchDir dir;
  const std::string path;
  const std::string bak = path + ".bak";
  const std::string lock = path + ".lock";
};

// One <Table> as another program might write it: an Ambiente element only when `env` is given,
// CRLF line ends.
inline std::string RawTable(std::string_view city, const char* env, std::string_view url = "u") {
  std::string t = "<Table><Cidade>" + std::string(city) + "</Cidade><Url>" + std::string(url) +
                  "</Url><Mapa>1;2</Mapa>";
  if (env != nullptr) t += std::string("<Ambiente>") + env + "</Ambiente>";
  return t + "<TipoImplantacao>CLOUD</TipoImplantacao></Table>\r\n";
}

// A whole file of such tables, with an XML declaration.
inline std::string RawFile(const std::vector<std::string>& tables) {
  std::string out = "<?xml version=\"1.0\"?>\r\n<NewDataSet>\r\n";
  for (const std::string& t : tables) out += t;
  return out + "</NewDataSet>\r\n";
}

// The file's bytes, or nullopt when it cannot be opened (it does not exist).
inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline unsigned PermissionBitsOf(const std::string& path) {
  std::error_code err;
  const auto status = std::filesystem::status(path, err);
  if (err || !std::filesystem::exists(status)) return 0;
  return static_cast<unsigned>(status.permissions()) & 0777;
}

}  // namespace mirvale::xmlrepo::test
