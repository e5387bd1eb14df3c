// Warnings for unrecognised arguments: one deprecated-constant block per entry, every token of it
// at the entry's span, all inside one brace group at the call site.
#include <gtest/gtest.h>

#include "../lex/lex_test_util.h"
#include "attr/args.h"
#include "front_test_util.h"

namespace vi {
namespace {

using testing::compact;
using testing::Snippet;

TokenBuf warnings_of(Snippet& s) {
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  EXPECT_TRUE(args) << s.describe(err);
  TokenBuf out;
  if (args) args->warnings(s.arena, out);
  return out;
}

TEST(Warnings, NoneGiveAnEmptyBlock) {
  Snippet s("level = \"debug\"");
  TokenBuf w = warnings_of(s);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].is_group(Delim::Brace));
  EXPECT_EQ(w[0].group_size(), 0u);
  EXPECT_EQ(w[0].span, kCallSite);
}

TEST(Warnings, OneBlockPerEntryAtItsToken) {
  Snippet s("foo = 1");
  TokenBuf w = warnings_of(s);
  ASSERT_TRUE(w[0].is_group(Delim::Brace));
  EXPECT_EQ(w[0].span, kCallSite);
  EXPECT_EQ(tree_end(w.all(), 0), w.size());
  std::string note =
      "L:\"found unrecognized input, expected one of: `name`, string literal, `target`, `parent`, "
      "`follows_from`, `level`, `skip`, `skip_all`, `fields`, `err`, `ret`, `,`\"";
  std::string entry =
      "# [ warn ( deprecated ) ] { # [ deprecated ( since = L:\"not actually "
      "deprecated\" , note = " +
      note +
      " ) ] const VESPER_INSTRUMENT_WARNING : ( ) = ( ) ; let _ = "
      "VESPER_INSTRUMENT_WARNING ; }";
  EXPECT_EQ(compact(w.all()), "{ " + entry + " " + entry + " " + entry + " }");
  // the three entries, at `foo`, `=` and `1`: every token of each, groups and literals included
  std::vector<std::string> at;
  auto inner = w.all().subspan(1);
  for (size_t i = 0; i < inner.size();) {
    size_t end = tree_end(inner, tree_end(inner, i + 1));  // `#`, `[..]`, then `{..}`
    for (size_t k = i; k < end; ++k) {
      EXPECT_EQ(inner[k].span, inner[i].span) << k;
      if (inner[k].is_group()) {
        EXPECT_EQ(inner[k].open, inner[i].span) << k;
      }
    }
    at.push_back(s.where(inner[i].span));
    i = end;
  }
  EXPECT_EQ(at, (std::vector<std::string>{"@1", "@5", "@7"}));
}

}  // namespace
}  // namespace vi
