// Source file discovery for the parser subcommands: walks directories, reads the edition from the
// crate manifests.
#include "tools/source_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vi {

namespace fs = std::filesystem;

namespace {

// What a manifest says of the edition of the files below it.
struct Manifest {
  bool package = false;    // a `[package]` table: the files below belong to this crate
  uint16_t edition = 0;    // its edition; 0 when it names none (cargo's default is 2015)
  bool inherits = false;   // `edition.workspace = true`: the workspace's edition
  uint16_t workspace = 0;  // the edition of `[workspace.package]`, for the members
};

Manifest read_manifest(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  Manifest m;
  enum { Other, Package, WorkspacePackage } table = Other;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    std::string_view l(line);
    l.remove_prefix(b);
    if (l.front() == '[') {
      table = l.substr(0, 9) == "[package]"              ? Package
              : l.substr(0, 19) == "[workspace.package]" ? WorkspacePackage
                                                         : Other;
      m.package |= table == Package;
      continue;
    }
    if (table == Other || l.substr(0, 7) != "edition") continue;
    std::string_view rest = l.substr(7);
    if (table == Package && rest.find("workspace") != std::string_view::npos) {
      m.inherits = true;  // `edition.workspace = true`, `edition = { workspace = true }`
      continue;
    }
    size_t q = rest.find('"');
    uint16_t e = q == std::string_view::npos ? 0 : parse_edition(rest.substr(q + 1, 4));
    (table == Package ? m.edition : m.workspace) = e;
  }
  return m;
}

// The edition of a file is its crate's: the one of the nearest manifest with a `[package]` table,
// or of the workspace above it when the package inherits the workspace's.
class EditionFinder {
 public:
  explicit EditionFinder(uint16_t fallback) : fallback_(fallback) {}

  uint16_t of(const fs::path& file) {
    fs::path dir = file.parent_path();
    std::vector<std::string> seen;
    uint16_t e = fallback_;
    for (bool inherit = false;; dir = dir.parent_path()) {
      auto it = cache_.find(dir.string());
      if (it != cache_.end() && !inherit) {
        e = it->second;
        break;
      }
      if (!inherit) seen.push_back(dir.string());
      std::error_code ec;
      fs::path path = dir / "Cargo.toml";
      if (fs::is_regular_file(path, ec)) {
        Manifest m = read_manifest(path);
        if (inherit && m.workspace) {
          e = m.workspace;
          break;
        }
        if (!inherit && m.package) {
          e = m.edition ? m.edition : 2015;
          if (!m.inherits) break;
          if (m.workspace) {  // the package is its own workspace
            e = m.workspace;
            break;
          }
          inherit = true;
        }
      }
      if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    }
    for (const auto& d : seen) cache_[d] = e;
    return e;
  }

 private:
  uint16_t fallback_;
  std::map<std::string, uint16_t> cache_;
};

}  // namespace

bool paths_and_edition(const char* command, int argc, char** argv, std::vector<std::string>& paths,
                       uint16_t& edition) {
  edition = kDefaultEdition;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a != "--edition") {
      paths.emplace_back(a);
      continue;
    }
    edition = i + 1 < argc ? parse_edition(argv[++i]) : 0;
    if (!edition) {
      std::fprintf(stderr, "%s: --edition takes 2015, 2018, 2021 or 2024\n", command);
      return false;
    }
  }
  return true;
}

std::vector<RsFile> collect_rs_files(const std::vector<std::string>& paths, uint16_t fallback) {
  std::vector<std::string> files;
  for (const auto& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (auto it = fs::recursive_directory_iterator(p, ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().extension() == ".rs")
          files.push_back(it->path().string());
      }
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  EditionFinder finder(fallback);
  std::vector<RsFile> out;
  out.reserve(files.size());
  for (auto& f : files) {
    uint16_t e = finder.of(fs::absolute(f));
    out.push_back({std::move(f), e});
  }
  return out;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace vi
