// The readable layout of vesper-expand must lex back to the tokens it prints, since a user compiles
// it: the same token trees, and no two puncts fused into an operator that the source kept apart
// (other changes of spacing, like `- -e` printed `--e`, read the same).
#include <gtest/gtest.h>

#include <string>

#include "platform/lex/lexer.h"
#include "tools/expand_source.h"

namespace vi {
namespace {

// The trees, with `~` after a punct that forms an operator with the next one.
std::string describe(std::span<const Tok> ts) {
  std::string r;
  for (size_t i = 0; i < ts.size(); ++i) {
    const Tok& t = ts[i];
    if (t.is_group()) {
      r += "G" + std::to_string(int(t.bits)) + "/" + std::to_string(t.group_size()) + " ";
      continue;
    }
    bool fused = t.is_punct() && t.joint() && i + 1 < ts.size() && ts[i + 1].is_punct() &&
                 !glue_operator(t.text(), ts[i + 1].punct()).empty();
    r += std::string(t.text()) + (fused ? "~ " : " ");
  }
  return r;
}

TEST(Layout, LexesBackToTheSameTokens) {
  const char* cases[] = {
      "fn f() { if lb < -noise && ub < -noise { a } }",  // `<` then `-` is no `<-`
      "fn f() { a < -1; b > =c; d = - -e; x = & &y; }",
      "fn f() -> Vec<Vec<u8>> { iter.collect::<Vec<_>>() }",
      "fn f<'a, T: Into<u8>>(x: &'a T) where T: Copy { let c = |a| a | 1; }",
      "fn f() { m!(a => b, c -> d, .. e ..= f); if x <= y || z >= w {} }",
      "fn f() { m!(t.0 .0, 1 .0, 1u8 .0); let _ = (t.0.0, x.0.len(), 1..2); }",  // not floats
  };
  for (const char* src : cases) {
    Arena a;
    TokenBuf first(a), again(a);
    ASSERT_TRUE(lex(src, first, a)) << src;
    std::string text = format_layout(first.all());
    ASSERT_TRUE(lex(text, again, a)) << text;
    EXPECT_EQ(describe(again.all()), describe(first.all())) << src << "\nprinted as:\n" << text;
  }
}

}  // namespace
}  // namespace vi
