// The function model: built from a completely parsed function or by the raw-body parse.
#include "expand/item_fn.h"

#include <gtest/gtest.h>

#include "../attr/front_test_util.h"
#include "../lex/lex_test_util.h"

namespace vi {
namespace {

using testing::compact;
using testing::Snippet;

std::string print(const ast::Node* n) {
  if (!n) return "<none>";
  TokenBuf b;
  ast::print(n, b);
  return compact(b.all());
}

// Joins the attributes with " / " in their order; no attributes give an empty string, which the
// tests use to state that there are none.
std::string attrs(std::span<const ast::Node* const> as) {
  std::string r;
  for (const ast::Node* a : as) r += (r.empty() ? "" : " / ") + print(a);
  return r;
}

// Both ways of building the model: from the precise parse, and by the raw-body parse.
struct Both {
  // The expectations do not stop the constructor, so a source that one way rejects leaves that
  // optional empty. Tests dereference both without asking, and so need a source that both ways
  // accept.
  explicit Both(std::string_view src) : s(src) {
    Parser p(s.arena, Cursor(s.toks.all()));
    const ast::Node* fn = p.parse_fn();
    EXPECT_TRUE(fn && p.cursor().eof()) << s.describe(p.error());
    if (fn) precise.emplace(MaybeItemFn::from(s.arena, fn));
    ParseError err;
    raw = MaybeItemFn::parse(s.arena, Cursor(s.toks.all()), err);
    EXPECT_TRUE(raw) << s.describe(err);
  }
  // Declared before the models so that it is destroyed after them: their nodes and body tokens are
  // built in its arena.
  Snippet s;
  std::optional<MaybeItemFn> precise, raw;
};

TEST(MaybeItemFn, PartsOfAFullSignature) {
  Both b("#[inline] pub(crate) async unsafe fn f<T: Clone>(x: T) -> T where T: Copy { x }");
  for (const auto* f : {&*b.precise, &*b.raw}) {
    EXPECT_EQ(attrs(f->outer_attributes), "# [ inline ]");
    EXPECT_EQ(attrs(f->inner_attributes), "");
    EXPECT_EQ(print(f->visibility), "pub ( crate )");
    EXPECT_EQ(print(f->signature),
              "async unsafe fn f < T : Clone > ( x : T ) -~ > T where T : Copy");
    EXPECT_EQ(compact(f->body), "x");
    // The body holds only what is between the braces, so their positions are kept in `brace`:
    // columns 75 and 79 of the source.
    EXPECT_EQ(b.s.where(f->brace.open), "@75");
    EXPECT_EQ(b.s.where(f->brace.close), "@79");
    MaybeItemFnView v = f->as_ref();
    // The view hands out the model's own signature node, compared here by pointer, not a copy.
    EXPECT_EQ(v.signature, f->signature);
    EXPECT_EQ(v.body.size(), 1u);
  }
}

TEST(MaybeItemFn, InnerAttributesDependOnHowItWasBuilt) {
  Both b("fn f() { #![allow(unreachable_code)] let a = 1; }");
  // The precise parse has split the inner attributes from the statements. The raw parse does not
  // look into the braces, so there the same attribute stays at the head of the body tokens.
  EXPECT_EQ(attrs(b.precise->inner_attributes), "#~ ! [ allow ( unreachable_code ) ]");
  EXPECT_EQ(compact(b.precise->body), "let a = L:1 ;");
  EXPECT_EQ(attrs(b.raw->inner_attributes), "");
  EXPECT_EQ(compact(b.raw->body), "#~ ! [ allow ( unreachable_code ) ] let a = L:1 ;");
}

TEST(MaybeItemFn, OuterAttributesOfAnyKindInOrder) {
  Both b("/// Doc.\n#[inline]\n#[other::attr(x)]\n#[cfg_attr(test, allow(dead_code))]\nfn f() {}");
  for (const auto* f : {&*b.precise, &*b.raw}) {
    ASSERT_EQ(f->outer_attributes.size(), 4u);
    // A doc comment counts as an attribute and arrives in its `doc = ...` form, with the space
    // after the slashes kept in the text.
    EXPECT_EQ(print(f->outer_attributes[0]), "# [ doc = L:\" Doc.\" ]");
    EXPECT_EQ(print(f->outer_attributes[2]), "# [ other :~ : attr ( x ) ]");
    EXPECT_EQ(f->visibility, nullptr);
  }
}

// Token for token, spans and origins included.
bool same_tokens(std::span<const Tok> a, std::span<const Tok> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].len != b[i].len || a[i].bits != b[i].bits ||
        (!a[i].is_group() && a[i].text() != b[i].text()) || a[i].span != b[i].span ||
        a[i].origin != b[i].origin || a[i].open != b[i].open || a[i].close != b[i].close)
      return false;
  return true;
}

// The body taken in place from the parsed tokens is exactly the body printed from the tree; a
// brace group that is not the tree's body is not taken.
TEST(MaybeItemFn, BodyInPlaceIsThePrintedBody) {
  const char* const kSources[] = {
      "fn f() { let a = 1; a }",
      "fn f() {}",
      "fn f() { #![allow(unused)] #![deny(warnings)] inner(); }",
      "fn f() -> u8 { fn g() -> u8 { 1 } #[cfg(x)] { g() } }",
      "#[a] pub async fn f<T>(x: T) where T: Send { let v = [x]; match v { _ => {} } }",
  };
  for (const char* src : kSources) {
    Snippet s(src);
    Parser p(s.arena, Cursor(s.toks.all()));
    const ast::Node* fn = p.parse_fn();
    ASSERT_TRUE(fn) << src;
    std::span<const Tok> ts = s.toks.all();
    const Tok* last = nullptr;
    // Steps over whole token trees, so `last` ends on the function's own brace group and not on
    // one nested in it. For `fn f() {}` it visits `fn`, `f`, `()` and `{}`.
    for (size_t i = 0; i < ts.size(); i = tree_end(ts, i)) last = &ts[i];
    MaybeItemFn printed = MaybeItemFn::from(s.arena, fn);
    MaybeItemFn in_place = MaybeItemFn::from(s.arena, fn, last);
    EXPECT_TRUE(same_tokens(in_place.body, printed.body)) << src;
    EXPECT_EQ(attrs(in_place.inner_attributes), attrs(printed.inner_attributes)) << src;
    // The body must lie in the parsed buffer, behind its group token, which shows that it was not
    // copied. The upper bound is inclusive because an empty body can start right at the buffer's
    // end.
    EXPECT_TRUE(in_place.body.data() > last && in_place.body.data() <= ts.data() + ts.size())
        << src;
    // The parameter group is no body: the body is printed.
    const Tok* params = &ts[0];
    while (!params->is_group(Delim::Paren)) ++params;
    MaybeItemFn wrong = MaybeItemFn::from(s.arena, fn, params);
    EXPECT_TRUE(same_tokens(wrong.body, printed.body)) << src;
  }
}

TEST(MaybeItemFn, RawBodyParse) {
  auto parse = [](std::string_view src) -> std::string {
    Snippet s(src);
    ParseError err;
    auto f = MaybeItemFn::parse(s.arena, Cursor(s.toks.all()), err);
    if (!f) return "error: " + s.describe(err);
    return compact(f->body);
  };
  // `let = ;` is no valid statement, yet it passes, because the body is taken as plain tokens.
  EXPECT_EQ(parse("fn f() { let = ; }"), "let = ;");
  EXPECT_EQ(parse("fn f() {}"), "");
  // The error points at the token found in place of the braces, here the `;` in column 7. When the
  // input simply ends there is no such token, and the call site is reported.
  EXPECT_EQ(parse("fn f();"), "error: expected curly braces@7");
  EXPECT_EQ(parse("fn f() -> u8"), "error: unexpected end of input, expected curly braces@call");
  EXPECT_EQ(parse("fn f() {} fn g() {}"), "error: unexpected token@11");
  EXPECT_EQ(parse("fn f() (x)"), "error: expected curly braces@8");
}

}  // namespace
}  // namespace vi
