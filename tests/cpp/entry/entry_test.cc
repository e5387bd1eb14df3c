// The entry: argument errors replace the function, the precise and the fallback readings, the
// `const fn` refusal, and the rendering of parse errors with their spans.
#include "entry/entry.h"

#include <gtest/gtest.h>

#include "../attr/front_test_util.h"
#include "../bridge/wire_testing.h"
#include "../lex/lex_test_util.h"

namespace vi {
namespace {

using testing::compact;
using testing::Snippet;

// Expands `item` (which follows `#[instrument(args)]`); both are lexed as one line, args first, so
// columns of the item start after the arguments and a `|`.
struct Expansion {
  Expansion(std::string_view args, std::string_view item)
      : s(std::string(args) + " | " + std::string(item)) {
    testing::ArgsAndItem in = testing::split_at_bar(s);
    instrument(s.arena, in.args, in.item, out);
  }
  std::string text() const { return compact(out.all()); }
  // The errors in the output: "message@start" per `compile_error! { .. }`, with the end span
  // appended when it differs.
  std::string errors() const {
    std::string r;
    auto ts = out.all();
    for (size_t i = 0; i + 3 < ts.size(); ++i) {
      if (!ts[i].is_ident("compile_error") || !ts[i + 2].is_group(Delim::Brace)) continue;
      const Tok& g = ts[i + 2];
      const Tok& lit = ts[i + 3];
      if (!r.empty()) r += " | ";
      r += std::string(lit.text()) + s.where(ts[i].span);
      EXPECT_EQ(ts[i + 1].span, ts[i].span) << "`!`";
      EXPECT_EQ(lit.span, g.span);
      if (lit.span != ts[i].span) r += ".." + s.where(lit.span);
    }
    return r;
  }
  Snippet s;
  TokenBuf out;
};

TEST(Entry, ArgumentErrorReplacesTheFunction) {
  Expansion e("name = 1", "fn f() {}");
  EXPECT_EQ(e.text(), "compile_error ! { L:\"expected identifier\" }");
  EXPECT_EQ(e.errors(), "\"expected identifier\"@8");
  // an error at the end of the arguments points at the attribute
  Expansion end("level =", "fn f() {}");
  EXPECT_EQ(end.errors(),
            "\"unexpected end of input, expected one of: string literal, integer literal, "
            "identifier\"@call");
}

TEST(Entry, EveryMessageOfAnErrorIsRendered) {
  Arena a;
  ParseError err(3, 5, "first \"quoted\"\n");
  err.combine(ParseError(7, "second"));
  TokenBuf out;
  render_error(a, err, out);
  // No `::core::`: at the user's span it would resolve in the user's edition, and in 2015 `::core`
  // is a module of the crate root.
  EXPECT_EQ(compact(out.all()),
            "compile_error ! { L:\"first \\\"quoted\\\"\\n\" } "
            "compile_error ! { L:\"second\" }");
  // the path at the start span, the braces and the literal at the end span
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(out[i].span, 3u) << i;
  EXPECT_EQ(out[2].span, 5u);
  EXPECT_EQ(out[2].open, 5u);
  EXPECT_EQ(out[2].close, 5u);
  EXPECT_EQ(out[3].span, 5u);
  EXPECT_EQ(out[4].span, 7u);
}

TEST(Entry, ConstFnIsRefused) {
  Expansion e("", "pub const fn f() -> u8 { 1 }");
  EXPECT_EQ(
      e.text(),
      "compile_error ! ( L:\"the `#[instrument]` attribute may not be used with `const fn`s\" ) ;");
  for (const Tok& t : e.out.all()) EXPECT_EQ(t.span, kCallSite);
  // the refusal needs a body that parses: otherwise the function is instrumented, `const` kept
  Expansion bad("", "const fn f() { let = ; }");
  EXPECT_EQ(bad.text().substr(0, 20), "const fn f ( ) { { }");
}

TEST(Entry, ItemsOfEdition2015AreRead) {
  // 2015's identifiers, and a trait method's parameters without patterns: instrumented, the
  // signature as written, not reported.
  for (const char* item :
       {"fn f(async: u8, dyn: u8) -> u8 { async + dyn }",
        "fn provided(&self, u8, Vec<u8>) -> u8 { 1 }", "fn f(try: u8) { let = ; }"}) {
    Expansion e("", item);
    EXPECT_EQ(e.errors(), "") << item;
    EXPECT_NE(e.text().find("__vesper_attr_span"), std::string::npos) << item;
  }
}

TEST(Entry, ItemErrorsComeFromTheFallbackReading) {
  EXPECT_EQ(Expansion("", "fn f();").errors(), "\"expected curly braces\"@10");
  EXPECT_EQ(Expansion("", "fn f()").errors(),
            "\"unexpected end of input, expected curly braces\"@call");
  EXPECT_EQ(Expansion("", "fn f() {} struct S;").errors(), "\"unexpected token\"@14");
  EXPECT_EQ(Expansion("", "fn f() {} {}").errors(), "\"unexpected token\"@14");
  EXPECT_EQ(Expansion("", "struct S;").errors().substr(0, 1), "\"");
}

TEST(Entry, BodyThatDoesNotParseIsStillInstrumented) {
  Expansion e("", "fn f() { let = ; }");
  EXPECT_EQ(e.errors(), "");
  EXPECT_NE(e.text().find("{ ; let = ; }"), std::string::npos) << e.text();
}

TEST(Entry, CopiedTokensKeepTheirSpansAndOrigins) {
  Snippet s("pub fn add(a: u8) -> u8 { a }");
  for (size_t i = 0; i < s.toks.size(); ++i) s.toks[i].origin = uint32_t(i);
  TokenBuf out;
  instrument(s.arena, {}, s.toks.all(), out);
  // the signature comes first, token for token: `pub fn add ( a : u8 ) - > u8`
  const size_t body = 10;
  for (size_t i = 0; i < body; ++i) {
    if (!out[i].is_group()) {
      EXPECT_EQ(out[i].text(), s.toks[i].text()) << i;
    }
    EXPECT_EQ(out[i].span, s.toks[i].span) << i;
    EXPECT_EQ(out[i].origin, s.toks[i].origin) << i;
  }
  // the function's braces are the source pair, as is the block that holds the user's statements
  ASSERT_TRUE(out[body].is_group(Delim::Brace));
  size_t users = 0;
  for (const Tok& t : out.all())
    users += t.is_group(Delim::Brace) && t.span == s.toks[body].span &&
             t.open == s.toks[body].open && t.close == s.toks[body].close;
  EXPECT_EQ(out[body].span, s.toks[body].span);
  EXPECT_EQ(out[body].open, s.toks[body].open);
  EXPECT_EQ(out[body].close, s.toks[body].close);
  EXPECT_EQ(users, 3u);
}

// For a host that reads bodies as clippy does, the function's braces and the body block's are the
// call site's, at the place of the user's braces; the user's statements keep their block. The
// tokens carry the bridge's span handles, as they do when a host asks for that.
TEST(Entry, BodyAtTheCallSiteForAHostThatAsksForIt) {
  for (const char* fn : {"fn clone(&self) -> Self { *self }", "fn check<T: AsRef<str>>() {}",
                         "fn get(&self) -> u8 { self.0 }"}) {
    auto first_brace = [](std::span<const Tok> ts) {
      size_t i = 0;
      while (i < ts.size() && !ts[i].is_group(Delim::Brace)) i = tree_end(ts, i);
      return i;
    };
    Snippet s(fn);
    for (uint32_t k = 0; k < s.toks.size(); ++k) {
      s.toks[k].span = bridge::span_handle(k, bridge::kSpanWhole);
      s.toks[k].open = bridge::span_handle(k, bridge::kSpanOpen);
      s.toks[k].close = bridge::span_handle(k, bridge::kSpanClose);
    }
    const size_t body = first_brace(s.toks.all());
    for (bool at_call_site : {false, true}) {
      TokenBuf out;
      instrument(s.arena, {}, s.toks.all(), out, nullptr, at_call_site);
      const size_t i = first_brace(out.all());
      ASSERT_LT(i, out.size()) << fn;
      const SpanId braces = bridge::span_handle(uint32_t(body), bridge::kSpanCallSiteAt);
      EXPECT_EQ(out[i].span, at_call_site ? braces : s.toks[body].span) << fn;
      size_t users = 0;
      for (const Tok& t : out.all())
        users += t.is_group(Delim::Brace) && t.span == s.toks[body].span;
      EXPECT_EQ(users, at_call_site ? 1u : 3u) << fn;
    }
  }
}

// The fragments the bridge is told to keep grouped: those of the expression arguments, and of the
// whole function when it parses; the fallback reading knows only the arguments'.
TEST(Entry, ReportsTheGroupedFragmentsOfArgumentsAndFunction) {
  auto grouped = [](std::string_view args, std::string_view item) {
    Arena arena;
    TokenBuf a(arena), i(arena);
    bridge::test::parse(args, a);
    bridge::test::parse(item, i);
    bridge::Input in(arena);
    std::string_view err;
    EXPECT_TRUE(
        bridge::decode_input(bridge::encode_input(a.all(), i.all(), 0, arena), arena, in, err));
    TokenBuf out(arena);
    ArenaVec<uint32_t> origins(arena);
    instrument(arena, in.args.all(), in.item.all(), out, &origins);
    std::string r;
    for (uint32_t o : origins) {
      const Tok* t = in.token(o);
      const TokenBuf& b = o < in.args.size() ? in.args : in.item;
      size_t at = o < in.args.size() ? o : o - in.args.size();
      r += (r.empty() ? "" : " | ") + to_string(b.all().subspan(at + 1, t->group_size()));
    }
    return r;
  };
  EXPECT_EQ(grouped("parent = « p . id ( ) » , follows_from = « c . iter ( ) » , fields ( a = v "
                    "* « v + L:1 » , { « L:1 + L:2 » } = « L:3 » , b = « x :~ : y » )",
                    "fn f ( v : « u64 » ) { v * « v - L:1 » }"),
            "p.id() | c.iter() | v + 1 | 1 + 2 | v - 1");
  EXPECT_EQ(grouped("fields ( a = « v + L:1 » )", "fn f ( v : u64 ) { « v - L:1 » ! }"), "v + 1");
  EXPECT_EQ(grouped("", "fn f ( ) { L:1 + L:2 }"), "");
}

}  // namespace
}  // namespace vi
