// Attributes (outer, inner, doc comments, `unsafe(..)`) and visibility.
#include <gtest/gtest.h>

#include "parse_util.h"

namespace vi::test {
namespace {

// Wraps what a production pushed (any number of nodes) in one node, for the dump.
std::string attrs(std::string_view s) {
  return parse_with(s, [](Parser& p) {
    // The mark is taken before parsing, so `finish` gathers whatever was pushed since then,
    // including nothing at all.
    size_t m = p.builder().mark();
    // Outer attributes are read before inner ones. Returning false makes `parse_with` yield the
    // error text instead of a dump, which the rejected inputs below compare against.
    if (!p.outer_attrs() || !p.inner_attrs()) return false;
    p.builder().finish(ast::K::SourceFile, m);
    return true;
  });
}
std::string vis(std::string_view s) {
  // An absent visibility counts as success and pushes no node, so empty input dumps as a bare
  // `(SourceFile)`.
  return parse_with(s, [](Parser& p) {
    size_t m = p.builder().mark();
    if (!p.vis()) return false;
    p.builder().finish(ast::K::SourceFile, m);
    return true;
  });
}

// The argument must be a string literal, since the result is built by joining adjacent literals.
#define META(x) "(Meta (Path (PathSegment " x ")))"

TEST(AttrTest, Attributes) {
  // Arguments in delimiters stay raw tokens, as in `(Debug , Clone)`, while the value after `=` is
  // parsed as an expression. A doc comment becomes `doc = ".."` and keeps the space after its
  // slashes.
  const Case cases[] = {
      {"#[inline]", "(SourceFile (Attr # [" META("inline") "]))"},
      {"#[derive(Debug, Clone)]",
       "(SourceFile (Attr # [(Meta (Path (PathSegment derive)) (Debug , Clone))]))"},
      {"#[a{b}] #[c[d]]",
       "(SourceFile (Attr # [(Meta (Path (PathSegment a)) {b})]) (Attr # [(Meta (Path (PathSegment "
       "c)) [d])]))"},
      {"#[path = \"x.rs\"]",
       "(SourceFile (Attr # [(Meta (Path (PathSegment path)) = (LitExpr \"x.rs\"))]))"},
      {"/// doc", "(SourceFile (Attr # [(Meta (Path (PathSegment doc)) = (LitExpr \" doc\"))]))"},
      {"#[unsafe(no_mangle)]", "(SourceFile (Attr # [(Meta unsafe (" META("no_mangle") "))]))"},
      {"#[rustfmt::skip]",
       "(SourceFile (Attr # [(Meta (Path (PathSegment rustfmt) : : (PathSegment skip)))]))"},
      {"#[self::a]",
       "(SourceFile (Attr # [(Meta (Path (PathSegment self) : : (PathSegment a)))]))"},
      // Outer attributes first; an inner one after them is read by `inner_attrs`.
      {"#[a] #![b]", "(SourceFile (Attr # [" META("a") "]) (Attr # ! [" META("b") "]))"},
      {"//! inner doc",
       "(SourceFile (Attr # ! [(Meta (Path (PathSegment doc)) = (LitExpr \" inner doc\"))]))"},
  };
  for (const Case& c : cases) EXPECT_EQ(attrs(c.src), c.want) << c.src;
  // Column 3 is the closing bracket: running out of tokens inside a group is reported at its
  // closing delimiter.
  EXPECT_EQ(attrs("#[]"), "1:3: unexpected end of input, expected identifier");
  EXPECT_EQ(attrs("#[type]"), "1:3: expected identifier, found keyword `type`");
  EXPECT_EQ(attrs("#[a b]"), "1:5: unexpected token");
}

TEST(AttrTest, Visibility) {
  const Case cases[] = {
      {"pub", "(SourceFile (Vis pub))"},
      {"pub(crate)", "(SourceFile (Vis pub (crate)))"},
      {"pub(self)", "(SourceFile (Vis pub (self)))"},
      {"pub(super)", "(SourceFile (Vis pub (super)))"},
      {"pub(in a::b)", "(SourceFile (Vis pub (in (Path (PathSegment a) : : (PathSegment b)))))"},
      {"", "(SourceFile)"},
  };
  for (const Case& c : cases) EXPECT_EQ(vis(c.src), c.want) << c.src;
  // `in` requires a path, and the error lands on the `)` in column 7.
  EXPECT_EQ(vis("pub(in)"), "1:7: unexpected end of input, expected identifier");
  // Not a restriction: the parenthesis is left for what follows (a tuple field's type).
  EXPECT_EQ(vis("pub (crate::A)"), "1:5: unexpected token");
  // `vis` succeeds after reading `pub`. The message comes from the unread tokens, which start with
  // the `(` in column 5.
  EXPECT_EQ(vis("pub (u8, u8)"), "1:5: unexpected token");
}

}  // namespace
}  // namespace vi::test
