// Golden expansions: every tests/golden/<area>/NAME.rs is expanded as the compiler would expand it,
// and the result (readable layout, span origins, diagnostics) must equal NAME.out beside it. After
// an intended change, scripts/update-golden rewrites the .out files (VI_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/expand_source.h"

namespace {

namespace fs = std::filesystem;

// Turns each golden source into a test of its own. `cases` collects the `.rs` files when the tests
// are registered, so a new one needs no change here, and `case_name` derives the test's name from
// its path. `expected_text` runs the expansion and formats what it yields; the test then compares
// that text with the `.out` file or, in update mode, stores it there.
fs::path golden_dir() { return fs::path(VI_SOURCE_DIR) / "tests" / "golden"; }

std::vector<fs::path> cases() {
  std::vector<fs::path> out;
  if (!fs::exists(golden_dir())) return out;
  for (const auto& e : fs::recursive_directory_iterator(golden_dir()))
    if (e.is_regular_file() && e.path().extension() == ".rs") out.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps the order of the tests stable.
  std::sort(out.begin(), out.end());
  return out;
}

std::string read_file(const fs::path& p) {
  // Binary mode here and in the writer keeps line endings as they are, so the comparison is byte
  // for byte.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of a .out file: the expansion, its span origins, then the diagnostics (if any).
std::string expected_text(const fs::path& rs) {
  std::string src = read_file(rs);
  vi::Arena arena;
  vi::SourceMap map;
  uint32_t file = map.add_file(rs.filename().string());
  vi::SourceExpansion ex(arena);
  std::string error;
  // A source that does not lex is a valid case too: the error becomes its golden text.
  if (!vi::expand_source(arena, src, map, file, ex, error)) return "lex error: " + error + "\n";
  std::string out = vi::format_layout(ex.tokens.all());
  out += "\n---- spans\n";
  out += vi::format_layout(ex.tokens.all(), &map);
  if (!ex.diagnostics.empty()) {
    out += "\n---- diagnostics\n";
    for (const vi::Diagnostic& d : ex.diagnostics) out += vi::format_diagnostic(d, map) + "\n";
  }
  if (ex.expansions == 0) out += "\n(no #[instrument] found)\n";
  return out;
}

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, ExpansionMatches) {
  const fs::path& rs = GetParam();
  fs::path out_path = fs::path(rs).replace_extension(".out");
  std::string actual = expected_text(rs);
  const char* update = std::getenv("VI_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    // Files that already match are not rewritten, so only real changes are reported.
    if (!fs::exists(out_path) || read_file(out_path) != actual) {
      std::ofstream(out_path, std::ios::binary) << actual;
      std::printf("updated %s\n", out_path.string().c_str());
    }
    // Update mode ends without comparing, so it passes whatever changed.
    return;
  }
  ASSERT_TRUE(fs::exists(out_path)) << out_path << " is missing; run scripts/update-golden";
  EXPECT_EQ(read_file(out_path), actual)
      << "expansion of " << rs << " changed; if intended, run scripts/update-golden";
}

std::string case_name(const ::testing::TestParamInfo<fs::path>& info) {
  std::string s = fs::relative(info.param, golden_dir()).replace_extension().string();
  // Test names may hold only letters, digits and underscores: `a/b-c.rs` becomes `a_b_c`. Paths
  // must still differ after this, as names have to be unique.
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(cases()), case_name);

}  // namespace
