// The `.rs` files the benchmarks run on: every one under the folders named by VI_BENCH_FILES
// (colon-separated; default: the fetched corpus), sorted, so every program sees the same files in
// the same order.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace vi::bench {

inline std::vector<std::filesystem::path> corpus_files() {
  const char* env = std::getenv("VI_BENCH_FILES");
  std::string dirs = env ? env : "/root/.cache/rust-corpus/crates";
  std::vector<std::filesystem::path> files;
  std::stringstream ss(dirs);
  for (std::string d; std::getline(ss, d, ':');) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(d, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".rs") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vi::bench
