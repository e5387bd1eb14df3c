// The attribute on an `impl` block or a trait: each method is expanded exactly as with the
// attribute written on it, everything else is kept, and the block's own errors and warning.
#include "entry/item_block.h"

#include <gtest/gtest.h>

#include "../attr/front_test_util.h"
#include "../bridge/wire_testing.h"
#include "entry/entry.h"

namespace vi {
namespace {

using testing::Snippet;

// One associated item of a case, and what the block makes of it: `skips` null means left as it
// is; otherwise the method is expanded with the block's arguments, keeping these skip names.
struct Member {
  // May hold attributes and several token trees, but it has to lex to the same number of trees
  // alone as inside the block, because that count is how the test finds where the member ends.
  const char* text;
  const char* skips;  // space-separated names, or null
};
// Empty, not null: a null `skips` means the member is copied through, while an empty one means it
// is expanded with all of the block's skip names filtered out.
constexpr const char* kAll = "";  // instrumented, no skip names kept

// One block to expand: the test joins `header`, an opening brace, the member texts in order and a
// closing brace, then puts `args` and a bar in front.
struct Case {
  const char* name;
  const char* args;
  const char* header;
  std::vector<Member> members;
};

// The first difference between two token streams (text, delimiter, spans, group extent), or "".
std::string difference(std::span<const Tok> got, std::span<const Tok> want, const Snippet& s) {
  // Runs to the longer of the two lengths, so that a stream which merely stops early is reported
  // as a length difference instead of passing as a match.
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    if (i >= got.size() || i >= want.size())
      return "length " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    const Tok &g = got[i], &w = want[i];
    bool same = g.is_group() == w.is_group() && g.span == w.span;
    // A group token carries its extent and the spans of both its delimiters. Comparing the extent
    // catches a group that closes at the wrong place even when the tokens themselves agree.
    if (same && g.is_group())
      same = g.delim() == w.delim() && g.group_size() == w.group_size() && g.open == w.open &&
             g.close == w.close;
    // Jointness is compared as well as text, since it decides whether two neighbouring puncts read
    // as one operator.
    if (same && !g.is_group()) same = g.text() == w.text() && g.joint() == w.joint();
    if (!same)
      return "token " + std::to_string(i) + ": " + testing::flat(got.subspan(i, 1)) +
             s.where(g.span) + " vs " + testing::flat(want.subspan(i, 1)) + s.where(w.span);
  }
  return "";
}

// Counts the top-level token trees of a text. A group counts once whatever it holds: `m!(x);` has
// the four trees `m`, `!`, `(x)` and `;`, though the stream also stores the `x` as a token of its
// own.
size_t tree_count(std::string_view text) {
  Snippet s(text);
  size_t n = 0;
  for (size_t i = 0; i < s.toks.size(); i = tree_end(s.toks.all(), i)) ++n;
  return n;
}

// Builds the expected stream by hand, with `instrument_fn` run on the methods that are to be
// expanded and the other tokens copied, and compares it with what `instrument` makes of the whole
// block. Both sides start from the same lexed tokens, so spans can be compared too.
TEST(ItemBlock, EachMethodExpandsAsWithTheAttributeOnIt) {
  const Case kCases[] = {
      {"inherent impl, what is left alone",
       "level = \"debug\", skip_all",
       "impl Store",
       {{"fn get(&self, k: &str) -> Option<&str> { None }", kAll},
        {"#[instrument(ret)] fn put(&mut self, v: u8) {}", nullptr},
        {"#[vesper_instrument::instrument] fn a() {}", nullptr},
        {"#[::vesper_instrument::instrument(level = \"warn\")] fn b() {}", nullptr},
        {"#[other::instrument] #[inline] fn c() {}", kAll},
        {"#[cfg_attr(test, inline, instrument(ret))] fn d() {}", nullptr},
        {"#[cfg_attr(all(), cfg_attr(test, vesper_instrument::instrument))] fn e() {}", nullptr},
        {"#[cfg_attr(instrument, inline)] fn f() {}", kAll},
        {"const fn cap() -> usize { 8 }", nullptr},
        {"pub const N: u8 = 1;", nullptr},
        {"type T = u8;", nullptr},
        {"m! { fn hidden() {} }", nullptr},
        {"m!(x);", nullptr}}},
      {"trait with default methods",
       "ret",
       "pub trait Tr: Sized where Self: Clone",
       {{"#![allow(unused)]", nullptr},
        {"fn req(&self) -> u8;", nullptr},
        {"/// doc\n fn provided(&self, x: u8) -> u8 { x }", kAll},
        {"async fn a(self) -> u8 { 1 }", kAll},
        {"fn old(&self, u8) -> u8 { 1 }", kAll}}},
      {"generic trait impl with where clauses, receivers",
       "fields(n = 1, s = ?self)",
       "unsafe impl<T: Clone, const N: usize> Tr<{ N }> for S<T> where T: Fn() -> u8",
       {{"fn a(self: Arc<Self>) {}", kAll},
        {"fn b<'a>(&'a mut self, t: T) -> T where T: Copy { t }", kAll},
        {"pub(crate) unsafe extern \"C\" fn c(self) {}", kAll}}},
      {"async wrapper, body that does not parse",
       "",
       "impl S",
       {{"fn f(&self, x: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> "
         "{ Box::pin(async move { x }) }",
         kAll},
        {"fn broken(&self) { let = ; }", kAll},
        {"fn after(&self) {}", kAll}}},
      {"skip names kept where the method has them",
       "skip(x, self)",
       "impl S",
       {{"fn a(&self, x: u8, y: u8) {}", "x self"},
        {"fn b(y: u8, (x, z): (u8, u8)) {}", "x"},
        {"fn c() {}", kAll}}},
  };
  for (const Case& c : kCases) {
    std::string block = std::string(c.header) + " {";
    for (const Member& m : c.members) block += std::string(" ") + m.text;
    block += " }";
    // Arguments and block are lexed as one text, which gives their tokens distinct positions in a
    // shared source.
    Snippet s(std::string(c.args) + " | " + block);
    auto [args, item] = testing::split_at_bar(s);
    TokenBuf got(s.arena);
    instrument(s.arena, args, item, got);

    // The loop steps from tree to tree and leaves `body` at the start of the last one, which is
    // the brace group: for `impl Store { .. }` it stops at the third tree.
    size_t body = 0;
    for (size_t k = 0; k < item.size(); k = tree_end(item, k)) body = k;
    TokenBuf want(s.arena);
    want.append(item.subspan(0, body));
    size_t g = want.size();
    // Only the group token is pushed, not its contents. The members follow one by one, and `g`
    // remembers the token so that the group can be closed after them.
    want.push(item[body]);
    size_t at = body + 1;
    for (const Member& m : c.members) {
      size_t from = at;
      // Advances by as many trees as the member has when lexed alone, so `from` and `at` enclose
      // exactly its tokens in the block.
      for (size_t n = tree_count(m.text); n > 0; --n) at = tree_end(item, at);
      std::span<const Tok> toks = item.subspan(from, at - from);
      if (!m.skips) {
        want.append(toks);
        continue;
      }
      ParseError err;
      // The arguments are parsed again for each expanded method, because the skip list is cut down
      // for that method and the result is then moved into `instrument_fn`.
      std::optional<attr::InstrumentArgs> own = attr::parse_args(s.arena, args, err);
      ASSERT_TRUE(own) << c.name;
      std::vector<Tok> kept;
      // The spaces around both strings make this a whole-word search: `x` is found in ` x self `,
      // but would not be found in ` max `. With an empty `skips` no name matches.
      for (const Tok& t : own->skips.idents)
        if ((" " + std::string(m.skips) + " ").find(" " + std::string(t.text()) + " ") !=
            std::string::npos)
          kept.push_back(t);
      // The kept tokens are the ones parsed from the arguments, so they retain their order and
      // spans.
      own->skips.idents = kept;
      instrument_fn(s.arena, std::move(*own), toks, want);
    }
    // Must come after the last member, so that the extent of the brace group takes in the expanded
    // methods, which differ in length from their source.
    want.close_group(g);
    EXPECT_EQ(difference(got.all(), want.all(), s), "") << c.name << "\n"
                                                        << testing::flat(got.all());
  }
}

// Expands `#[instrument(args)]` on `item`, lexed as one line after the arguments and a `|`.
struct Expansion {
  Expansion(std::string_view args, std::string_view item)
      : s(std::string(args) + " | " + std::string(item)) {
    testing::ArgsAndItem in = testing::split_at_bar(s);
    instrument(s.arena, in.args, in.item, out);
  }
  // "message@col" of every `compile_error!` and of every deprecation note, in output order.
  std::string diagnostics() const {
    // Reads fixed offsets after the keyword. In `compile_error ! { "m" }` the literal is three
    // tokens on, as a group's contents directly follow its token; in `note = "m"` it is two on.
    std::string r;
    auto ts = out.all();
    for (size_t i = 0; i + 3 < ts.size(); ++i) {
      bool error = ts[i].is_ident("compile_error") && ts[i + 2].is_group();
      bool note = ts[i].is_ident("note") && ts[i + 1].is_punct('=');
      if (!error && !note) continue;
      if (!r.empty()) r += " | ";
      r += std::string(ts[i + (error ? 3 : 2)].text()) + s.where(ts[i].span);
    }
    return r;
  }
  std::string text() const { return testing::flat(out.all()); }
  // Declared before `out`, so it is destroyed after it: the output is built with this snippet's
  // arena.
  Snippet s;
  TokenBuf out;
};

TEST(ItemBlock, NameIsRefusedAtItsKeywordOrLiteral) {
  const std::string kMsg =
      "\"the `#[instrument]` attribute may not be given a `name` on an `impl` block or a trait\"";
  // Columns count from 1 at the start of the arguments: `level = "info", ` takes 16 characters,
  // which puts `name` at 17, while the bare literal stands at 1.
  for (auto [args, col] : {std::pair{"level = \"info\", name = \"n\"", 17}, {"\"n\"", 1}}) {
    Expansion e(args, "impl S { fn f() {} }");
    EXPECT_EQ(e.diagnostics(), kMsg + "@" + std::to_string(col)) << args;
    // The error takes the place of the whole block, so the method must not appear in the output.
    EXPECT_EQ(e.text().find("fn f"), std::string::npos) << e.text();
  }
  // the argument grammar's own errors come first, as on a function
  EXPECT_EQ(Expansion("name = \"a\", name = \"b\"", "impl S {}").diagnostics(),
            "\"expected only a single `name` argument\"@13");
}

TEST(ItemBlock, SkipNameNoMethodHasIsAnErrorAfterTheBlock) {
  // `x` is a parameter of `a` and `self` of `b`. `nope` occurs only in the `const fn`, which is
  // not instrumented and so does not count; it is reported at column 9.
  Expansion e("skip(x, nope, self)",
              "impl S { fn a(x: u8) {} fn b(&self) {} const fn c(nope: u8) {} }");
  EXPECT_EQ(e.diagnostics(),
            "\"attempting to skip a parameter that no instrumented method has\"@9");
  // the methods are still instrumented, each without the names it lacks
  EXPECT_EQ(e.text().find("attempting to skip non-existent parameter"), std::string::npos);
  EXPECT_EQ(e.text().substr(0, 9), "impl S { ");
  // The closing brace right before the error shows that it follows the block and is not placed
  // among the associated items.
  EXPECT_NE(e.text().find("} compile_error!"), std::string::npos) << e.text();
  // a block whose methods all speak for themselves instruments none: every name is reported
  EXPECT_EQ(
      Expansion("skip(x)", "trait T { fn a(x: u8); #[instrument] fn b(x: u8) {} }").diagnostics(),
      "\"attempting to skip a parameter that no instrumented method has\"@6");
}

TEST(ItemBlock, UnrecognisedInputWarnsOnceAfterTheBlock) {
  Expansion e("foo, level = \"warn\" bar(1)", "impl S { fn a() {} fn b() {} }");
  const std::string kNote =
      "\"found unrecognized input, expected one of: `name`, string literal, `target`, `parent`, "
      "`follows_from`, `level`, `skip`, `skip_all`, `fields`, `err`, `ret`, `,`\"";
  // Three stray trees give three notes: `foo` at 1, `bar` at 21 and its parenthesised group at 24.
  // With two methods in the block, a warning per method would give six.
  EXPECT_EQ(e.diagnostics(), kNote + "@1 | " + kNote + "@21 | " + kNote + "@24");
  const std::string t = e.text();
  EXPECT_NE(t.find("} } const _: () = { #[warn(deprecated)]"), std::string::npos) << t;
  // The level written between the unrecognised pieces still takes effect.
  EXPECT_NE(t.find("::vesper::Level::WARN"), std::string::npos);
}

// What a declarative macro writes: a `$vis` fragment starts a method that is instrumented with it;
// a whole `$item` fragment is kept as it is.
TEST(ItemBlock, MacroFragmentsAmongTheItems) {
  Arena arena;
  TokenBuf block(arena), method(arena);
  // The marks `«` and `»` enclose a macro fragment. The first holds just the visibility, so the
  // method goes on outside it; the second holds the complete function `g`.
  bridge::test::parse("impl S { « pub » fn f ( ) { } « fn g ( ) { } » }", block);
  bridge::test::parse("« pub » fn f ( ) { }", method);
  TokenBuf got(arena), want(arena);
  instrument(arena, {}, block.all(), got);
  instrument(arena, {}, method.all(), want);
  const std::string all = testing::flat(got.all()), one = testing::flat(want.all());
  // The 9 is the length of `impl S { `. After it must come exactly what the method gives when
  // expanded alone, and then `g` with its empty body untouched.
  EXPECT_EQ(all.substr(0, 9 + one.size()), "impl S { " + one) << all;
  EXPECT_EQ(all.substr(9 + one.size()), " fn g() {} }") << all;
}

TEST(ItemBlock, WhatCountsAsABlock) {
  // Qualifiers, attributes and generics may precede or follow the keyword, and braces inside the
  // header, as in `X<{ N }>`, must not be taken for the body.
  for (const char* item : {"impl S {}", "pub(crate) unsafe impl<T> Send for S<T> {}",
                           "#[a] pub unsafe auto trait T {}", "default impl<T> X for T {}",
                           "impl X<{ N }> for S where T: Fn() -> u8 {}"})
    EXPECT_TRUE(is_block_item(Snippet(item).toks.all())) << item;
  // These fail for different reasons: a qualifier that leads to `fn`, a trait alias or `impl`
  // without a body, further tokens after the body, or braces that belong to a struct.
  for (const char* item : {"fn f() {}", "const fn f() {}", "unsafe fn f() {}", "trait A = B;",
                           "impl X", "impl X {} fn g() {}", "struct S {}"})
    EXPECT_FALSE(is_block_item(Snippet(item).toks.all())) << item;
}

}  // namespace
}  // namespace vi
