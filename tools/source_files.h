// Finding the Rust source files under a set of paths, and the edition each one is written for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/token/keywords.h"

namespace vi {

struct RsFile {
  std::string path;
  uint16_t edition = kDefaultEdition;
};

// Every `.rs` file under `paths` (files or directories), sorted by path. Each file's edition is its
// crate's: the one of the nearest Cargo.toml above it with a `[package]` table (2015 when it names
// none, as for cargo; the workspace's with `edition.workspace = true`), and `fallback` for a file
// outside any crate.
std::vector<RsFile> collect_rs_files(const std::vector<std::string>& paths, uint16_t fallback);

bool read_file(const std::string& path, std::string& out);

// The paths of a command line that also takes `--edition E` (the edition of files without a
// manifest, 2021 unless given). False, after a message, on a bad or missing edition.
bool paths_and_edition(const char* command, int argc, char** argv, std::vector<std::string>& paths,
                       uint16_t& edition);

}  // namespace vi
