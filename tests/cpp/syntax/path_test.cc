// Paths in both styles (type paths take `<..>` and `Fn(..)` directly, expression paths only after
// `::`), qualified paths, and every kind of generic argument.
#include <gtest/gtest.h>

#include "parse_util.h"

namespace vi::test {
namespace {

// The argument has to be a string literal, because the macro works by joining adjacent literals:
// SEG("a") becomes `(PathSegment a)`.
#define SEG(x) "(PathSegment " x ")"
// Covers a type that is a single bare name, so P("u8") reads `(PathType (Path (PathSegment u8)))`.
// Longer paths and segments with arguments are spelled out in the rows.
#define P(x) "(PathType (Path (PathSegment " x ")))"

// A `::` in front of `<` belongs to the segment whose arguments it opens, while a `::` between
// segments belongs to the path. In `Vec::<u8>::new` the first one therefore sits inside
// `PathSegment Vec` and the second directly under `Path`.
TEST(PathTest, ExpressionStyle) {
  // Punctuation is dumped one character at a time, so `::` reads `: :` and `'a` reads `' a`. In
  // `<T as Default>::default` the trait is part of `QSelf`, and the path's own segments start
  // after the closing `>`.
  const Case cases[] = {
      {"a::b", "(Path " SEG("a") " : : " SEG("b") ")"},
      {"::a", "(Path : : " SEG("a") ")"},
      {"Vec::<u8>::new",
       "(Path (PathSegment Vec : : (GenericArgs < " P("u8") " >)) : : " SEG("new") ")"},
      {"<T>::f", "(Path (QSelf < " P("T") " >) : : " SEG("f") ")"},
      {"<T as Default>::default",
       "(Path (QSelf < " P("T") " as " P("Default") " >) : : " SEG("default") ")"},
      {"super::super::x", "(Path " SEG("super") " : : " SEG("super") " : : " SEG("x") ")"},
      {"crate::x", "(Path " SEG("crate") " : : " SEG("x") ")"},
      {"Self", "(Path " SEG("Self") ")"},
      {"self", "(Path " SEG("self") ")"},
      {"a::<'a, T, 3>", "(Path (PathSegment a : : (GenericArgs < (Lifetime ' a) , " P(
                            "T") " , (ConstArg (LitExpr 3)) >)))"},
  };
  // A refused input yields its error text in place of a tree, so an unexpected refusal shows up
  // here with its message and position.
  for (const Case& c : cases) EXPECT_EQ(parse_expr_path(c.src), c.want) << c.src;
  // Without `::` a `<` is not an argument list: it is left for the expression (a comparison).
  EXPECT_EQ(parse_expr_path("a<T>"), "1:2: unexpected token");
  // Columns count from 1: the path ends after `f`, and the `(` left over at column 2 is what gets
  // reported.
  EXPECT_EQ(parse_expr_path("f(x)"), "1:2: unexpected token");
}

// Arguments may follow the name directly or after `::`. The tree keeps the `::` when it was
// written, so the two spellings give different trees.
TEST(PathTest, TypeStyle) {
  // The return type of `Fn(A, B) -> C` is a child of `ParenArgs`, not of the path around it.
  // `FnOnce()` still gets a `ParenArgs` with an empty group, which sets it apart from a plain
  // `FnOnce`.
  const Case cases[] = {
      {"Vec<u8>", "(Path (PathSegment Vec (GenericArgs < " P("u8") " >)))"},
      {"a::b::<T>", "(Path " SEG("a") " : : (PathSegment b : : (GenericArgs < " P("T") " >)))"},
      {"Fn(A, B) -> C",
       "(Path (PathSegment Fn (ParenArgs (" P("A") " , " P("B") ") (RetType - > " P("C") "))))"},
      {"FnOnce()", "(Path (PathSegment FnOnce (ParenArgs ())))"},
      {"Fn::(u8)", "(Path (PathSegment Fn : : (ParenArgs (" P("u8") "))))"},
      {"Item<u8>::X", "(Path (PathSegment Item (GenericArgs < " P("u8") " >)) : : " SEG("X") ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_type_path(c.src), c.want) << c.src;
}

// An argument that starts with an identifier is settled by what comes after the name and the
// name's own arguments: `= u8` makes an `AssocType`, `= 3` an `AssocConst`, `:` a `Constraint`,
// and anything else here a type.
TEST(PathTest, GenericArgs) {
  const Case cases[] = {
      {"A<Item = u8>",
       "(PathType (Path (PathSegment A (GenericArgs < (AssocType Item = " P("u8") ") >))))"},
      {"A<N = 3>",
       "(PathType (Path (PathSegment A (GenericArgs < (AssocConst N = (ConstArg (LitExpr 3))) "
       ">))))"},
      {"A<Item: Clone + 'a>",
       "(PathType (Path (PathSegment A (GenericArgs < (Constraint Item : (Bounds (TraitBound (Path "
       "(PathSegment Clone))) + (Lifetime ' a))) >))))"},
      {"A<Item<'a> = &'a u8>",
       "(PathType (Path (PathSegment A (GenericArgs < (AssocType Item (GenericArgs < (Lifetime ' "
       "a) >) = "
       "(RefType & (Lifetime ' a) " P("u8") ")) >))))"},
      {"A<Output<T>: Send>",
       "(PathType (Path (PathSegment A (GenericArgs < (Constraint Output (GenericArgs < " P(
           "T") " >) : "
                "(Bounds (TraitBound (Path (PathSegment Send))))) >))))"},
      // An identifier with arguments that is no binding is a type path, read once.
      {"A<B<u8>::C, d::E>",
       "(PathType (Path (PathSegment A (GenericArgs < (PathType (Path (PathSegment B (GenericArgs "
       "< " P("u8") " >)) : : " SEG("C") ")) , (PathType (Path " SEG("d") " : : " SEG(
           "E") ")) >))))"},
      {"A<-1, true>",
       "(PathType (Path (PathSegment A (GenericArgs < (ConstArg (UnaryExpr - (LitExpr 1))) , "
       "(ConstArg "
       "(LitExpr true)) >))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_type(c.src), c.want) << c.src;
}

TEST(PathTest, Rejected) {
  // After `a::` the keyword starts at column 4. A keyword is named in the message, while the
  // literal in the next check gets the shorter wording.
  EXPECT_EQ(parse_expr_path("a::fn"), "1:4: expected identifier, found keyword `fn`");
  EXPECT_EQ(parse_expr_path("3"), "1:1: expected identifier");
  // The position is that of `x` at column 4, not of the `-` before it: the minus is accepted as
  // the start of a negative literal, as in `A<-1, true>`, and the operand is what fails.
  EXPECT_EQ(parse_type("A<-x>"), "1:4: expected literal");
  EXPECT_EQ(parse_type("A<const N>"), "1:3: unexpected `const` parameter declaration");
  EXPECT_EQ(parse_type("A<async B>"),
            "1:3: expected one of: `>`, a const expression, lifetime, type");
  // The compiler reads a constraint without bounds and refuses it later; so does the parser.
  EXPECT_EQ(parse_type("A<B: >"),
            "(PathType (Path (PathSegment A (GenericArgs < (Constraint B :) >))))");
}

// The parser's keyword test agrees with `is_keyword` in 2021 and differs only where editions do.
TEST(PathTest, KeywordsByEdition) {
  // Besides keywords the list holds words that are names in many places, such as `union` and
  // `default`, and near misses such as `selfish` and `__`, which a prefix comparison would confuse
  // with `self` and `_`.
  const char* words[] = {
      "Self",    "_",     "abstract",    "as",     "async",  "await",   "become",  "box",
      "break",   "const", "continue",    "crate",  "do",     "dyn",     "else",    "enum",
      "extern",  "false", "final",       "fn",     "for",    "if",      "impl",    "in",
      "let",     "loop",  "macro",       "match",  "mod",    "move",    "mut",     "override",
      "priv",    "pub",   "ref",         "return", "self",   "static",  "struct",  "super",
      "trait",   "true",  "try",         "type",   "typeof", "unsafe",  "unsized", "use",
      "virtual", "where", "while",       "yield",  "gen",    "union",   "auto",    "default",
      "safe",    "raw",   "macro_rules", "x",      "S",      "selfish", "r#fn",    "__",
      "a"};
  Arena arena;
  for (uint16_t ed : {2015, 2018, 2021, 2024}) {
    // An empty cursor is enough, since only the keyword test is called and nothing is parsed.
    Parser p(arena, Cursor());
    p.set_edition(ed);
    for (std::string_view w : words) {
      // The expected answer starts from the edition-free function, and the two lines below adjust
      // it for the edition under test.
      bool want = is_keyword(w);
      // For `dyn` this gives false in 2015 and leaves the answer of `is_keyword` in 2018 and
      // later.
      if (ed < 2018 && (w == "async" || w == "await" || w == "dyn" || w == "try")) want = false;
      if (ed >= 2024 && w == "gen") want = true;
      EXPECT_EQ(p.keyword(w), want) << w << " in " << ed;
    }
  }
}

// Before 2018 `async`, `await`, `dyn` and `try` are identifiers.
TEST(PathTest, EditionKeywords) {
  // Both words become keywords in 2018, so the first and a later segment are each shown to follow
  // the edition.
  EXPECT_EQ(parse_with(
                "try::async", [](Parser& p) { return p.path(true); }, 2015),
            "(Path " SEG("try") " : : " SEG("async") ")");
  EXPECT_EQ(parse_with(
                "try", [](Parser& p) { return p.path(true); }, 2018),
            "1:1: expected identifier, found keyword `try`");
  // The raw prefix keeps the word an identifier, and it stays in the segment's text, so the tree
  // still tells `r#try` from `try`.
  EXPECT_EQ(parse_with(
                "r#try", [](Parser& p) { return p.path(true); }, 2018),
            "(Path " SEG("r#try") ")");
}

}  // namespace
}  // namespace vi::test
