// The inputs the fuzz targets once failed on (fuzz/regressions/<target>/), replayed through the
// targets' checks: each must pass them now.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/checks.h"

namespace vi::fuzz {
namespace {

namespace fs = std::filesystem;

// An empty result means the input passed; anything else is the failure text that the test prints.
std::string check(const std::string& target, const std::string& input) {
  if (target == "lex") return check_lex(input);
  if (target == "parse") return check_parse(input);
  if (target == "expand") return check_expand(input);
  if (target == "wire")
    return check_wire({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
  // Not empty, so a directory named after no known target fails the test instead of being skipped.
  return "unknown fuzz target " + target;
}

TEST(FuzzRegressions, EverySavedFindingPassesItsChecks) {
  fs::path root = fs::path(VI_SOURCE_DIR) / "fuzz/regressions";
  size_t replayed = 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    // Each entry of the root must itself be a directory, since iterating a plain file throws.
    for (const auto& file : fs::directory_iterator(dir.path())) {
      std::ifstream in(file.path(), std::ios::binary);
      std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(check(dir.path().filename().string(), input), "") << file.path();
      ++replayed;
    }
  }
  // With no saved inputs the loops would check nothing and still pass.
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace vi::fuzz
