// Source file discovery for the parser subcommands: walks directories, reads the edition from the
// crate manifests.
#include "source_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vi::cli {

namespace fs = std::filesystem;

namespace {

// The `edition` of the `[package]` table of a manifest; 2015 (cargo's default) when absent.
uint16_t manifest_edition(const fs::path& manifest) {
  std::ifstream in(manifest);
  std::string line;
  bool in_package = false;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    std::string_view l(line);
    l.remove_prefix(b);
    if (l.front() == '[') {
      // Compares nine characters, so `[package.metadata]` does not match, and any other table
      // header ends the package table.
      in_package = l.substr(0, 9) == "[package]";
      continue;
    }
    if (!in_package || l.substr(0, 7) != "edition") continue;
    size_t q = l.find('"');
    // Four characters must follow the quote. In `edition = "2021"` the quote is at 10 and the
    // length is 16, so 15 fits and characters 11 to 14 are parsed; `"20"` is skipped.
    if (q == std::string_view::npos || q + 5 > l.size()) continue;
    uint16_t e = parse_edition(l.substr(q + 1, 4));
    if (e) return e;
  }
  return 2015;
}

// Finds the nearest manifest above a file and remembers the answer for each directory passed on
// the way. The fallback is cached as well, so one finder serves one fallback value.
class EditionFinder {
 public:
  explicit EditionFinder(uint16_t fallback) : fallback_(fallback) {}

  uint16_t of(const fs::path& file) {
    fs::path dir = file.parent_path();
    std::vector<fs::path> seen;
    uint16_t e = fallback_;
    while (true) {
      auto it = cache_.find(dir.string());
      if (it != cache_.end()) {
        e = it->second;
        break;
      }
      seen.push_back(dir);
      std::error_code ec;
      fs::path manifest = dir / "Cargo.toml";
      if (fs::is_regular_file(manifest, ec)) {
        e = manifest_edition(manifest);
        break;
      }
      // The root directory is its own parent, so without the second test the loop would not end
      // there.
      if (!dir.has_parent_path() || dir.parent_path() == dir) break;
      dir = dir.parent_path();
    }
    // The directories passed share the same nearest manifest. After /w/a/src/x.rs with a manifest
    // in /w/a, both /w/a/src and /w/a are cached, and a file in /w/a/tests stops after one step
    // up.
    for (const auto& d : seen) cache_[d.string()] = e;
    return e;
  }

 private:
  uint16_t fallback_;
  std::map<std::string, uint16_t> cache_;
};

}  // namespace

bool paths_and_edition(const char* command, int argc, char** argv,
                       std::vector<std::string>& paths, uint16_t& edition) {
  edition = kDefaultEdition;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a != "--edition") {
      paths.emplace_back(a);
      continue;
    }
    // A missing value gives 0, just like an unknown one, and ends in the same message. When the
    // option is repeated, the last value wins.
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
      // Kept whatever its extension and even if it does not exist, so the failure shows up when
      // the caller reads it.
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  // Compares spellings only: `a.rs` and `./a.rs` both stay.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  EditionFinder finder(fallback);
  std::vector<RsFile> out;
  out.reserve(files.size());
  for (auto& f : files) {
    // Made absolute so the search can climb above the working directory; the result keeps the path
    // as given.
    uint16_t e = finder.of(fs::absolute(f));
    out.push_back({std::move(f), e});
  }
  return out;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  // For an empty file this sets failbit on `ss`, yet str() still gives the empty text and the call
  // succeeds.
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace vi::cli
