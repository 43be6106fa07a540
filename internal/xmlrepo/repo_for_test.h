// Helpers shared by the repository's tests and benchmark: a scratch directory, the parameter
// file's place in it, files as another program writes them, and whole-file access that bypasses
// the repository.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::xmlrepo::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "xmlrepo-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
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
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace mirvale::xmlrepo::test
