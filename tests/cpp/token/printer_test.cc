// The printer against the host's `TokenStream::to_string()`: spacing, group forms, line layout,
// and printed tokens that lex back to themselves. Expected texts were taken from the host.
#include <gtest/gtest.h>

#include "../lex/lex_test_util.h"
#include "platform/lex/lexer.h"
#include "platform/token/token.h"
#include "tools/dump.h"

namespace vi {
namespace {

std::string print(std::string_view src) {
  Arena arena;
  TokenBuf out;
  LexResult r = lex(src, out, arena);
  if (!r) return "error: " + r.error.message;
  return to_string(out.all());
}

struct Case {
  const char* src;
  const char* printed;
};

TEST(Printer, SpacingLikeTheHost) {
  static const Case kCases[] = {
      {"a::b->c", "a :: b -> c"},
      {"x.0.1; f(a, b); $x; $crate::m;", "x.0.1; f(a, b); $x; $crate :: m;"},
      {"x!(); if !a {} r#if!(x) try !x", "x! (); if ! a {} r#if! (x) try ! x"},
      {"fn(x) Self(x) pub(crate) if (a) match (x) r#if(x) _(x) self(x) f (x)",
       "fn(x) Self(x) pub(crate) if (a) match (x) r#if(x) _ (x) self (x) f(x)"},
      {"#[a] #![b] # !", "#[a] #! [b] # !"},
      {"&'a str <'a> 'a: 'b", "& 'a str < 'a > 'a : 'b"},
      {"Vec<Vec<u8>> a..b ..=c x... ::std", "Vec < Vec < u8 >> a .. b ..= c x ... :: std"},
      {"{} {x} () [] (x) [x] f().g[0]", "{} { x } () [] (x) [x] f().g [0]"},
      {"/// doc\n//! inner", "#[doc = \" doc\"] # ! [doc = \" inner\"]"},
      {"fn main() { let x = 1; }", "fn main() { let x = 1; }"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(print(c.src), c.printed) << c.src;
}

// The host spaces a keyword from a following `(`, and which words are keywords is the edition's
// of the tokens' spans (for a proc macro's own tokens, its crate's edition).
TEST(Printer, KeywordsOfTheEdition) {
  Arena arena;
  TokenBuf out;
  ASSERT_TRUE(lex("gen() async() dyn() try() if() f() fn()", out, arena).ok);
  static const struct {
    uint16_t edition;
    const char* printed;
  } kCases[] = {
      {2015, "gen() async() dyn() try() if () f() fn()"},
      {2018, "gen() async () dyn () try () if () f() fn()"},
      {2021, "gen() async () dyn () try () if () f() fn()"},
      {2024, "gen () async () dyn () try () if () f() fn()"},
  };
  for (const auto& c : kCases) EXPECT_EQ(to_string(out.all(), c.edition), c.printed) << c.edition;
  EXPECT_EQ(to_string(out.all()), kCases[2].printed);
}

TEST(Printer, LinesBreakAtTheHostsMargin) {
  static const Case kCases[] = {
      // a brace group that does not fit breaks around its content, which is indented by four
      {"fn add(a: u8, b: Vec<u8>) -> u8 { let total = a + b.len() as u8; if total > 10 { return "
       "total; } match total { 0 => 1, _ => total } }",
       "fn add(a : u8, b : Vec < u8 >) -> u8\n{\n    let total = a + b.len() as u8; if total > 10 "
       "{ return total; } match total\n    { 0 => 1, _ => total }\n}"},
      {"fn f() { { { { let deeply_nested_variable_name = another_function_call(argument_one, "
       "argument_two); } } } }",
       "fn f()\n{\n    {\n        {\n            {\n                let "
       "deeply_nested_variable_name "
       "=\n                another_function_call(argument_one, argument_two);\n            }\n     "
       " "
       "  }\n    }\n}"},
      // other groups wrap their content without indentation
      {"const X: [u32; 24] = [1000000, 2000000, 3000000, 4000000, 5000000, 6000000, 7000000, "
       "8000000, 9000000, 10000000, 11000000, 12000000, 13000000, 14000000, 15000000, 16000000];",
       "const X : [u32; 24] =\n[1000000, 2000000, 3000000, 4000000, 5000000, 6000000, 7000000, "
       "8000000,\n9000000, 10000000, 11000000, 12000000, 13000000, 14000000, "
       "15000000,\n16000000];"},
  };
  for (const Case& c : kCases) EXPECT_EQ(print(c.src), c.printed) << c.src;
}

TEST(Printer, InvisibleGroupsPrintTheirContent) {
  auto none = [](TokenBuf& b, std::string_view inner, Arena& arena) {
    size_t g = b.open_group(Delim::None);
    EXPECT_TRUE(lex(inner, b, arena).ok);
    b.close_group(g);
  };
  struct {
    const char *before, *inner, *after, *printed;
  } kCases[] = {
      {"x *", "a + b", "* y", "x * a + b * y"},
      {"f", "a", "(1)", "f a (1)"},  // not a parenthesis after `f`: a space
      {"a", "", "b", "a  b"},
      {"", "x", ".y , ;", "x.y, ;"},
      {"#", "[x]", "", "# [x]"},
  };
  for (const auto& c : kCases) {
    Arena arena;
    TokenBuf b;
    ASSERT_TRUE(lex(c.before, b, arena).ok);
    none(b, c.inner, arena);
    ASSERT_TRUE(lex(c.after, b, arena).ok);
    EXPECT_EQ(to_string(b.all()), c.printed) << c.printed;
  }
}

// Where the host's print would merge tokens (`1 . 0` printed `1.0` is one float), a space keeps
// them apart; every printed stream lexes back to the same tokens.
TEST(Printer, PrintedTokensLexBackToThemselves) {
  static const Case kCases[] = {
      {"1 . 0", "1 .0"},  {"t.0 .1", "t.0 .1"},
      {"1. .x", "1. .x"}, {"0x1 .0", "0x1 .0"},
      {"1 .()", "1 .()"}, {"1.foo() 1u8.0 t.0.1 1..2", "1.foo() 1u8.0 t.0.1 1 .. 2"},
  };
  for (const Case& c : kCases) {
    std::string printed = print(c.src);
    EXPECT_EQ(printed, c.printed) << c.src;
    EXPECT_EQ(testing::lex_compact(printed), testing::lex_compact(c.src)) << c.src;
  }
}

TEST(Dump, OneTokenALineWithPositions) {
  std::string src = "f(a::b)\n  'x \"l\\n\ti\"";
  Arena arena;
  TokenBuf out;
  SourceMap map;
  ASSERT_TRUE(lex(src, out, arena, &map, map.add_file("t.rs")).ok);
  std::string d;
  dump(out.all(), &map, d);
  EXPECT_EQ(d,
            "ident - 1:1 f\n"
            "open - 1:2 (\n"
            "  ident - 1:3 a\n"
            "  punct joint 1:4 :\n"
            "  punct alone 1:5 :\n"
            "  ident - 1:6 b\n"
            "close - 1:7 )\n"
            "punct joint 2:3 '\n"
            "ident - 2:3 x\n"
            "lit - 2:6 \"l\\\\n\\ti\"\n");
  std::string plain;
  dump(std::span<const Tok>(out.all()).first(1), nullptr, plain);
  EXPECT_EQ(plain, "ident - 0:0 f\n");
  std::string ctl;
  dump_text("a\x01\x7f\r\\", ctl);
  EXPECT_EQ(ctl, "a\\u{1}\\u{7f}\\r\\\\");
}

}  // namespace
}  // namespace vi
