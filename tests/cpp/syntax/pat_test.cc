// Patterns: every form with its tree, or-patterns at the top and nested, ranges with literal and
// path bounds, and rejected forms with their messages and positions.
#include <gtest/gtest.h>

#include <regex>

#include "parse_util.h"

namespace vi::test {
namespace {

// Single-identifier type paths written bare: `(PathType (Path (PathSegment T)))` is `T`.
std::string shorten(std::string d) {
  // Matches a type path of exactly one segment without spaces or parentheses, so paths with
  // generic arguments or several segments stay in full. Unlike the shared helper it leaves
  // expression paths and literals alone. The regex is static and so is built only once.
  static const std::regex path(R"(\(PathType \(Path \(PathSegment ([^ ()]+)\)\)\))");
  // In `<T as Tr>::C` this makes the qualified part read `T as Tr`, while the `PathPat` around it
  // is untouched.
  return std::regex_replace(d, path, "$1");
}

// Uses the production that accepts alternatives at the top level, so `A | B` is one pattern here.
// `parse_with` also checks that all tokens are consumed and that the tree prints back to them.
std::string pat(std::string_view src) {
  return shorten(parse_with(
      src, [](Parser& p) { return p.pat(); }, 2024));
}

TEST(PatTest, Accepted) {
  // A lone identifier is an `IdentPat` even when capitalized, as in `A | B`, but as a range bound
  // it is a `PathPat`. The minus sign belongs to the `LitPat`, where an expression would have a
  // `UnaryExpr`. A leading `|` is kept, so `| A` is an `OrPat` with a single alternative. `(..)`
  // is a tuple without needing a comma, while `(a)` is only a parenthesized pattern.
  const Case cases[] = {
      {"x", "(IdentPat x)"},
      {"ref x", "(IdentPat ref x)"},
      {"mut x", "(IdentPat mut x)"},
      {"ref mut x", "(IdentPat ref mut x)"},
      {"x @ Some(_)", "(IdentPat x @ (TupleStructPat (Path (PathSegment Some)) ((WildPat _))))"},
      {"r#match", "(IdentPat r#match)"},
      {"_", "(WildPat _)"},
      {"1", "(LitPat 1)"},
      {"-1", "(LitPat - 1)"},
      {"-1.5", "(LitPat - 1.5)"},
      {"'a'", "(LitPat 'a')"},
      {"b\"ab\"", "(LitPat b\"ab\")"},
      {"true", "(LitPat true)"},
      {"1..=5", "(RangePat (LitPat 1) . . = (LitPat 5))"},
      {"1..5", "(RangePat (LitPat 1) . . (LitPat 5))"},
      {"1..", "(RangePat (LitPat 1) . .)"},
      {"..=5", "(RangePat . . = (LitPat 5))"},
      {"..5", "(RangePat . . (LitPat 5))"},
      {"1...5", "(RangePat (LitPat 1) . . . (LitPat 5))"},
      {"'a'..='z'", "(RangePat (LitPat 'a') . . = (LitPat 'z'))"},
      {"-5..=-1", "(RangePat (LitPat - 5) . . = (LitPat - 1))"},
      {"A..=B",
       "(RangePat (PathPat (Path (PathSegment A))) . . = (PathPat (Path (PathSegment B))))"},
      {"a::B..=a::C",
       "(RangePat (PathPat (Path (PathSegment a) : : (PathSegment B))) . . = (PathPat (Path "
       "(PathSegment a) : : (PathSegment C))))"},
      {"&x", "(RefPat & (IdentPat x))"},
      {"&mut x", "(RefPat & mut (IdentPat x))"},
      {"&&x", "(RefPat & (RefPat & (IdentPat x)))"},
      {"&(0..=5)", "(RefPat & (ParenPat ((RangePat (LitPat 0) . . = (LitPat 5)))))"},
      // The old `...` form needs no parentheses after `&`.
      {"&0...9", "(RefPat & (RangePat (LitPat 0) . . . (LitPat 9)))"},
      {"&mut b'a'...b'z'", "(RefPat & mut (RangePat (LitPat b'a') . . . (LitPat b'z')))"},
      {"S { a, ref mut b, c: 1, 0: d, .. }",
       "(StructPat (Path (PathSegment S)) {(FieldPat (IdentPat a)) , (FieldPat (IdentPat ref mut "
       "b)) , (FieldPat c : (LitPat 1)) , (FieldPat 0 : (IdentPat d)) , (RestPat . .)})"},
      {"S { a: A | B }",
       "(StructPat (Path (PathSegment S)) {(FieldPat a : (OrPat (IdentPat A) | (IdentPat B)))})"},
      {"a::S(x, .., y)",
       "(TupleStructPat (Path (PathSegment a) : : (PathSegment S)) ((IdentPat x) , (RestPat . .) , "
       "(IdentPat y)))"},
      {"()", "(TuplePat ())"},
      {"(a)", "(ParenPat ((IdentPat a)))"},
      {"(a,)", "(TuplePat ((IdentPat a) ,))"},
      {"(a, b)", "(TuplePat ((IdentPat a) , (IdentPat b)))"},
      {"(..)", "(TuplePat ((RestPat . .)))"},
      {"(a | b)", "(ParenPat ((OrPat (IdentPat a) | (IdentPat b))))"},
      {"[a, .., b]", "(SlicePat [(IdentPat a) , (RestPat . .) , (IdentPat b)])"},
      {"[a, rest @ ..]", "(SlicePat [(IdentPat a) , (IdentPat rest @ (RestPat . .))])"},
      {"a::B", "(PathPat (Path (PathSegment a) : : (PathSegment B)))"},
      {"<T as Tr>::C", "(PathPat (Path (QSelf < T as Tr >) : : (PathSegment C)))"},
      {"Self", "(PathPat (Path (PathSegment Self)))"},
      {"self::A", "(PathPat (Path (PathSegment self) : : (PathSegment A)))"},
      {"| A | B", "(OrPat | (IdentPat A) | (IdentPat B))"},
      {"A | B | C", "(OrPat (IdentPat A) | (IdentPat B) | (IdentPat C))"},
      {"Some(A | B)",
       "(TupleStructPat (Path (PathSegment Some)) ((OrPat (IdentPat A) | (IdentPat B))))"},
      {"m!(x)", "(MacroPat (MacroCall (Path (PathSegment m)) ! (x)))"},
      {"box x", "(BoxPat box (IdentPat x))"},
      {"| A", "(OrPat | (IdentPat A))"},
      {"S { a, box ref b }",
       "(StructPat (Path (PathSegment S)) {(FieldPat (IdentPat a)) , (FieldPat (BoxPat box "
       "(IdentPat ref b)))})"},
  };
  // A mismatch does not end the loop, so one run shows all failing rows.
  for (const Case& c : cases) EXPECT_EQ(pat(c.src), c.want) << c.src;
}

// Closure and function parameters take no top-level alternatives: the `|` ends the pattern.
TEST(PatTest, NoTopAlternatives) {
  // The production succeeds with `A` alone and leaves `| B` unread; `parse_with` then reports the
  // first leftover token, the `|` at column 3.
  std::string d = parse_with("A | B", [](Parser& p) { return p.pat_no_top_alt(); });
  EXPECT_EQ(d, "1:3: unexpected token");
}

// A None-delimited group (what a macro's `$p:pat` becomes) is one pattern.
TEST(PatTest, InvisibleGroup) {
  Arena arena;
  TokenBuf toks(arena);
  // The position returned here is handed to `close_group` to end the group after its three tokens.
  size_t g = toks.open_group(Delim::None);
  toks.push(Tok::ident("A", 1));
  toks.push(Tok::punct('|', 2));
  toks.push(Tok::ident("B", 3));
  toks.close_group(g);
  Parser p(arena, Cursor(toks.all()));
  // Returns the node directly, so neither the builder nor the checks in `parse_with` are involved.
  ast::Node* n = p.parse_pat();
  // Stops the test on null, before the node is dumped.
  ASSERT_NE(n, nullptr);
  // Compared without `shorten`, as the tree holds no type path. The alternatives stay inside the
  // `GroupPat` and do not become the top node.
  EXPECT_EQ(ast::dump(n), "(GroupPat <none>((OrPat (IdentPat A) | (IdentPat B))))");
}

TEST(PatTest, Rejected) {
  // `&0..=5` is rejected at the start of the range, while `&(0..=5)` and the old `&0...9` are
  // accepted above. `1..` may lack an end, but `1..=` and `1...` may not. In a struct pattern `..`
  // has to come last, so `S { .., a }` fails at the comma in column 7, although a tuple struct
  // pattern takes `..` in the middle.
  const Case cases[] = {
      {"&0..=5", "1:2: the range pattern here has ambiguous interpretation"},
      {"1..=", "1:2: inclusive range with no end"},
      {"1...", "1:2: inclusive range with no end"},
      {"...5", "1:1: range-to patterns with `...` are not allowed"},
      {"S { .., a }", "1:7: expected `}`, found `,`"},
      {"S { a, #[x] .. }", "1:13: expected identifier, found `..`"},
      {"A || B", "1:3: unexpected token `||` in pattern"},
      {"match", "1:1: expected identifier, found keyword `match`"},
      {"ref match", "1:5: expected identifier, found keyword `match`"},
      {"x @", "end: unexpected end of input, expected pattern"},
      {"-a", "1:2: expected literal, found `a`"},
      {"(a b)", "1:4: unexpected token"},
      {"m! x", "1:4: expected one of `(`, `[`, or `{`, found `x`"},
  };
  // Goes through the same `pat` as the accepted forms, so a snippet that parses after all yields a
  // dump and fails its row.
  for (const Case& c : cases) EXPECT_EQ(pat(c.src), c.want) << c.src;
}

}  // namespace
}  // namespace vi::test
