// The lexer against what the host compiler hands a proc macro for the same text.
#include "platform/lex/lexer.h"

#include <gtest/gtest.h>

#include "lex_test_util.h"

namespace vi {
namespace {

using testing::compact;
using testing::lex_compact;

struct Case {
  const char* src;
  const char* tokens;
};

TEST(Lexer, TokenForms) {
  static const Case kCases[] = {
      // identifiers, keywords, raw identifiers, unicode
      {"fn main self Self _ __x", "fn main self Self _ __x"},
      {"r#fn r#abc", "r#fn r#abc"},
      {"é ñame 中文 x̃", "é ñame 中文 x̃"},
      // lifetimes: a joint quote and an identifier
      {"'a 'static '_ 'r#a &'a", "'~ a '~ static '~ _ '~ r#a & '~ a"},
      // integers and floats
      {"1 1_000 0x_ff_u8 0o7 0b1010 1u128 1i8e",
       "L:1 L:1_000 L:0x_ff_u8 L:0o7 L:0b1010 L:1u128 L:1i8e"},
      {"1e10 1e+3 1E-3_f64 2.0e-3 1.0f32 1f32 1.",
       "L:1e10 L:1e+3 L:1E-3_f64 L:2.0e-3 L:1.0f32 L:1f32 L:1."},
      {"1..2", "L:1 .~ . L:2"},
      {"1.foo()", "L:1 . foo ( )"},
      {"1.e3 0x1.f", "L:1 . e3 L:0x1 . f"},
      {"1.0.1 1.2.3", "L:1.0 . L:1 L:1.2 . L:3"},
      {"x.0.1", "x . L:0.1"},
      // characters and byte characters
      {R"('a' '\'' '\n' '\u{1F600}' '🦀' ' ' ''' b'x' b'\'' 'a'b)",
       R"(L:'a' L:'\'' L:'\n' L:'\u{1F600}' L:'🦀' L:' ' L:''' L:b'x' L:b'\'' L:'a'b)"},
      // strings of every kind, suffixes, escapes, line breaks
      {R"("x" "a\"b" "\\" b"x\"" c"x" "s"suffix)",
       R"(L:"x" L:"a\"b" L:"\\" L:b"x\"" L:c"x" L:"s"suffix)"},
      {"\"two\nlines\"", "L:\"two\nlines\""},
      {R"###(r"x" r#"a"b"# r##"a"#b"## br"x" br#"y"# cr"z" cr##"w"##)###",
       R"###(L:r"x" L:r#"a"b"# L:r##"a"#b"## L:br"x" L:br#"y"# L:cr"z" L:cr##"w"##)###"},
      // punctuation: joint iff the next character is punctuation
      {"a::b->c", "a :~ : b -~ > c"},
      {"a..=b x <<= 2 a=>b", "a .~ .~ = b x <~ <~ = L:2 a =~ > b"},
      {";; a+=-1 x?;", ";~ ; a +~ =~ - L:1 x ?~ ;"},
      {"#![x] #[y] $crate", "#~ ! [ x ] # [ y ] $ crate"},
      {"a+/*c*/=b a+//c\n=", "a + = b a + ="},
      {"x/ /y x*/y", "x / / y x *~ / y"},
      // groups
      {"f(a, [b], {c}) ()", "f ( a , [ b ] , { c } ) ( )"},
  };
  for (const Case& c : kCases) EXPECT_EQ(lex_compact(c.src), c.tokens) << c.src;
}

TEST(Lexer, CommentsAndDocComments) {
  static const Case kCases[] = {
      {"a // line\nb /* block */ c", "a b c"},
      {"a /* outer /* nested */ still */ b", "a b"},
      {"/**/ /***/ /*** x */ //// y\nz", "z"},
      {"/// outer", R"(# [ doc = L:" outer" ])"},
      {"//! inner", R"(# ! [ doc = L:" inner" ])"},
      {"/** block */", R"(# [ doc = L:" block " ])"},
      {"/*! inner block */", R"(# ! [ doc = L:" inner block " ])"},
      {"///", R"(# [ doc = L:"" ])"},
      // the text is escaped as the host does it: quotes, backslashes, line breaks, `'`, tabs,
      // control and non-printable characters; printable non-ASCII stays
      {"/// it's \"q\" \\ \t é 🦀 \x01 \u200b",
       R"(# [ doc = L:" it\'s \"q\" \\ \t é 🦀 \u{1} \u{200b}" ])"},
      {"/** a\n * b */", R"(# [ doc = L:" a\n * b " ])"},
      {"/// crlf\r\nx", R"(# [ doc = L:" crlf" ] x)"},
      // a doc comment is no punctuation: what precedes it is alone
      {"a;/// d\nb", R"(a ; # [ doc = L:" d" ] b)"},
      // shebang and byte order mark
      {"#!/bin/sh\nfn x() {}", "fn x ( ) { }"},
      {"#![allow(x)]", "#~ ! [ allow ( x ) ]"},
      {"#! // c\n[x]", "#~ ! [ x ]"},
      {"\xEF\xBB\xBF"
       "fn",
       "fn"},
      {"x\u2028y\u00A0", "error: unknown start of token: \\u{a0}"},
  };
  for (const Case& c : kCases) EXPECT_EQ(lex_compact(c.src), c.tokens) << c.src;
}

struct ErrorCase {
  const char* src;
  const char* message;
  uint32_t line, col;
};

TEST(Lexer, Errors) {
  static const ErrorCase kCases[] = {
      {"x \"abc", "unterminated double quote string", 1, 3},
      {"b\"abc", "unterminated double quote byte string", 1, 1},
      {"c\"abc", "unterminated C string", 1, 1},
      {"\n  '\\x", "unterminated character literal", 2, 3},
      {"'a b'", "unterminated byte constant", 1, 4},  // `'a` is a lifetime, `b'` opens a byte
      {"b'x", "unterminated byte constant", 1, 1},
      {"r#\"abc\"", "unterminated raw string", 1, 1},
      {"r#1", "found invalid character; only `#` is allowed in raw string delimitation: 1", 1, 1},
      {"a /* x /* y */", "unterminated block comment", 1, 3},
      {"/** x", "unterminated block doc-comment", 1, 1},
      {"fn f() { )", "mismatched closing delimiter: `)`", 1, 10},
      {"a ]", "unexpected closing delimiter: `]`", 1, 3},
      {"fn f() {\n  (x\n}", "mismatched closing delimiter: `}`", 3, 1},
      {"fn f() {\n  x", "this file contains an unclosed delimiter", 1, 8},
      {"é \\", "unknown start of token: \\", 1, 3},
      {"x € y", "unknown start of token: \\u{20ac}", 1, 3},
      {"a\"x\"", "prefix `a` is unknown", 1, 1},
      {"'1a", "lifetimes cannot start with a number", 1, 1},
      {"x r#self", "`self` cannot be a raw identifier", 1, 3},
      {"r#Self", "`Self` cannot be a raw identifier", 1, 1},
      {"r#super r#crate", "`super` cannot be a raw identifier", 1, 1},
      {"r#_", "`_` cannot be a raw identifier", 1, 1},
      {"&'r#self T", "`self` cannot be a raw lifetime", 1, 2},
      {"'r#_", "`_` cannot be a raw lifetime", 1, 1},
      {"1e", "expected at least one digit in exponent", 1, 1},
      {"0x", "no valid digits found for number", 1, 1},
      {"0b1.0", "binary float literal is not supported", 1, 1},
      {"\xff", "unknown start of token: \\u{fffd}", 1, 1},
      // Escapes, at their backslash.
      {"x \"a\\q\"", "unknown character escape: `q`", 1, 5},
      {"b'\\q'", "unknown byte escape: `q`", 1, 3},
      {"\"\\x80\"", "out of range hex escape", 1, 2},
      {"'\\u{D800}'", "invalid unicode character escape", 1, 2},
      {"\"\\u{12\"", "unterminated unicode escape", 1, 2},
      {"b\"\\u{41}\"", "unicode escape in byte string", 1, 3},
      {"b\"\xc3\xa9\"", "non-ASCII character in byte string literal", 1, 3},
  };
  for (const ErrorCase& c : kCases) {
    Arena arena;
    TokenBuf out;
    LexResult r = lex(c.src, out, arena);
    ASSERT_FALSE(r.ok) << c.src;
    EXPECT_EQ(r.error.message, c.message) << c.src;
    EXPECT_EQ(r.error.line, c.line) << c.src;
    EXPECT_EQ(r.error.col, c.col) << c.src;
  }
  EXPECT_EQ((LexError{"oops", 3, 4}.format("a.rs")), "a.rs:3:4: error: oops");
}

TEST(Lexer, Spans) {
  // Columns count characters (a tab is one), lines start at 1.
  std::string src = "\té x /// doc\n    a::b \"two\nlines\" c ('q)";
  Arena arena;
  TokenBuf out;
  SourceMap map;
  uint32_t file = map.add_file("t.rs");
  ASSERT_TRUE(lex(src, out, arena, &map, file).ok);
  auto pos = [&](size_t i) {
    const SourceLoc& l = map.loc(out[i].span);
    return std::to_string(l.line) + ":" + std::to_string(l.col);
  };
  // é x # [doc = "..."] a : : b "two\nlines" c ( ' q )
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(pos(0), "1:2");
  EXPECT_EQ(pos(1), "1:4");
  for (size_t i = 2; i <= 6; ++i) EXPECT_EQ(pos(i), "1:6") << i;  // the whole doc comment
  EXPECT_EQ(map.loc(out[3].open).col, 6u);
  EXPECT_EQ(pos(7), "2:5");
  EXPECT_EQ(pos(8), "2:6");
  EXPECT_EQ(pos(9), "2:7");
  EXPECT_EQ(pos(11), "2:10");
  EXPECT_EQ(pos(12), "3:8");
  // group: whole span from `(` to `)`, open and close spans on their delimiters
  const Tok& g = out[13];
  ASSERT_TRUE(g.is_group(Delim::Paren));
  EXPECT_EQ(pos(13), "3:10");
  EXPECT_EQ(map.loc(g.open).col, 10u);
  EXPECT_EQ(map.loc(g.close).col, 13u);
  EXPECT_EQ(src.substr(map.loc(g.span).begin, map.loc(g.span).end - map.loc(g.span).begin), "('q)");
  EXPECT_EQ(pos(14), "3:11");  // the lifetime's quote and name share its span
  EXPECT_EQ(out[14].span, out[15].span);
  EXPECT_EQ(map.loc(out[0].span).file, file);
  EXPECT_EQ(map.loc(out[0].span).end - map.loc(out[0].span).begin, 2u);  // bytes of `é`
  // without a map every token is at the call site
  TokenBuf plain;
  ASSERT_TRUE(lex(src, plain, arena).ok);
  for (const Tok& t : plain.all()) EXPECT_EQ(t.span, kCallSite);
}

TEST(Lexer, GroupSizesAndNesting) {
  Arena arena;
  TokenBuf out;
  ASSERT_TRUE(lex("a { b ( c [ ] ) d } e", out, arena).ok);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[1].group_size(), 5u);  // b ( c [ ] ) d
  EXPECT_EQ(out[3].group_size(), 2u);  // c [ ]
  EXPECT_EQ(out[5].group_size(), 0u);
  EXPECT_EQ(tree_end(out.all(), 1), 7u);
  // deep nesting is no problem for a flat buffer
  std::string deep(10000, '(');
  deep += std::string(10000, ')');
  TokenBuf d;
  ASSERT_TRUE(lex(deep, d, arena).ok);
  EXPECT_EQ(d[0].group_size(), 9999u);
}

}  // namespace
}  // namespace vi
