// The function shell's type erasure: `impl Trait` types become `_` wherever they are nested.
#include "expand/gen_function.h"

#include <gtest/gtest.h>

#include "../attr/front_test_util.h"

namespace vi {
namespace {

using testing::Snippet;

// Parses a type, erases its `impl Trait` parts and checks the printed tokens. The table test goes
// through `erased`, which dumps the tree before and after the call, so a rewrite that touched its
// argument fails even when the printed result is right. A parse failure comes back as text and
// shows up in the comparison. The last test reads the tokens themselves, since a printed string
// has no spans.
std::string erased(std::string_view type) {
  Snippet s(type);
  Parser p(s.arena, Cursor(s.toks.all()));
  const ast::Node* t = p.parse_type();
  if (!t) return "parse error: " + s.describe(p.error());
  std::string before = ast::dump(t);
  ast::Node* e = expand::erase_impl_trait(s.arena, t);
  EXPECT_EQ(ast::dump(t), before) << "the argument was changed";
  TokenBuf b;
  ast::print(e, b);
  return to_string(b.all());
}

TEST(EraseImplTrait, EveryNestedImplTraitBecomesUnderscore) {
  struct Case {
    const char* type;
    const char* expected;
  } cases[] = {
      {"impl Iterator<Item = u8>", "_"},
      {"Box<impl Fn()>", "Box < _ >"},
      {"(impl Clone, u8)", "(_, u8)"},
      {"Result<impl Display, E>", "Result < _, E >"},
      {"Vec<impl Clone>", "Vec < _ >"},
      {"&'a mut impl Read", "& 'a mut _"},
      {"[impl Copy; 3]", "[_; 3]"},
      {"*const [impl Copy]", "* const [_]"},
      {"fn(impl A) -> impl B", "fn(_) -> _"},
      {"Box<dyn Iterator<Item = impl Clone>>", "Box < dyn Iterator < Item = _ >>"},
      {"Box<dyn Fn(impl A) -> impl B>", "Box < dyn Fn(_) -> _ >"},
      {"impl Iterator<Item = impl Clone>", "_"},
      {"HashMap<String, Vec<(u8, impl Debug)>>", "HashMap < String, Vec < (u8, _) >>"},
      {"dyn Display", "dyn Display"},
      {"u8", "u8"},
      {"Option<T>", "Option < T >"},
  };
  // An outer `impl` takes everything nested in it along, so `impl Iterator<Item = impl Clone>`
  // gives a single `_`, while `dyn Display` stays as written.
  for (const Case& c : cases) EXPECT_EQ(erased(c.type), c.expected) << c.type;
}

TEST(EraseImplTrait, UnderscoreCarriesTheSpanOfTheImplKeyword) {
  Snippet s("Vec<impl Clone>");
  Parser p(s.arena, Cursor(s.toks.all()));
  const ast::Node* t = p.parse_type();
  ASSERT_TRUE(t);
  TokenBuf b;
  ast::print(expand::erase_impl_trait(s.arena, t), b);
  // The tokens are `Vec`, `<`, `_` and `>`; `impl` starts at the fifth character of the source,
  // hence "@5".
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[2].text(), "_");
  EXPECT_EQ(s.where(b[2].span), "@5");
  EXPECT_EQ(s.where(b[0].span), "@1");  // the rest keeps its own spans
}

}  // namespace
}  // namespace vi
