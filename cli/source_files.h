// Finding the Rust source files under a set of paths, and the edition each one is written for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vi::cli {

struct RsFile {
  std::string path;
  uint16_t edition = 2021;
};

// Every `.rs` file under `paths` (files or directories), sorted by path. With `edition` 0, each
// file's edition is the one of the nearest Cargo.toml above it (2015 when that manifest names
// none, 2021 when there is no manifest); otherwise every file gets `edition`.
std::vector<RsFile> collect_rs_files(const std::vector<std::string>& paths, uint16_t edition);

bool read_file(const std::string& path, std::string& out);

// Parses "2015", "2018", "2021" or "2024"; 0 for anything else.
uint16_t parse_edition(const std::string& s);

}  // namespace vi::cli
