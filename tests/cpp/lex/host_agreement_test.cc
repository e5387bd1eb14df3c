// The lexer against the compiler itself: testdata/host_tokens.txt is the listing (in the format of
// `vesper-expand tokens`) of the tokens that the compiler handed a proc macro invoked as the
// `host_tokens! { ... }` of testdata/host_tokens.rs, positions included. Lexing that file must give
// exactly those tokens inside the braces.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/lex/lexer.h"
#include "tools/dump.h"

namespace vi {
namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostAgreement, FixtureListsLikeTheCompiler) {
  const char* root = std::getenv("VI_SOURCE_DIR");
  std::string dir = std::string(root ? root : VI_SOURCE_DIR) + "/tests/cpp/lex/testdata/";
  std::string src = read(dir + "host_tokens.rs");
  std::string expected = read(dir + "host_tokens.txt");
  ASSERT_FALSE(src.empty());
  ASSERT_FALSE(expected.empty());
  Arena arena;
  TokenBuf toks;
  SourceMap map;
  LexResult r = lex(src, toks, arena, &map, map.add_file("host_tokens.rs"));
  ASSERT_TRUE(r.ok) << r.error.format("host_tokens.rs");
  // host_tokens ! { ... }
  ASSERT_GE(toks.size(), 3u);
  ASSERT_TRUE(toks[2].is_group(Delim::Brace));
  std::string listing;
  dump(toks.all().subspan(3, toks[2].group_size()), &map, listing);
  EXPECT_EQ(listing, expected);
}

}  // namespace
}  // namespace vi
