// The typed views against parsed functions: each row is a function and what its views read from
// it (the signature's name and qualifiers, each parameter's pattern and type, the body's inner
// attributes, whether its tail is an async block).
#include "platform/syntax/views.h"

#include <gtest/gtest.h>

#include <string>

#include "parse_util.h"

namespace vi::test {
namespace {

using ast::Node;

std::string describe_param(const Node* p) {
  if (ast::view::SelfParam s(p); s) {
    return std::string(s.by_ref() ? "&" : "") + (s.is_mut() ? "mut " : "") +
           std::string(s.self_token() ? "self" : "?");
  }
  ast::view::Param param(p);
  std::string out;
  if (ast::view::IdentPat id(param.pat()); id) {
    out += id.by_ref() ? "ref " : "";
    out += id.is_mut() ? "mut " : "";
    out += id.name() ? id.name()->tok.text() : "?";
  } else {
    out += param.pat() ? ast::kind_name(param.pat()->kind) : "-";
  }
  return out + ": " + std::string(param.ty() ? ast::kind_name(param.ty()->kind) : "-");
}

// `name qualifiers (params) -> output {inner attributes} tail`, from the views alone.
std::string describe(std::string_view src) {
  Arena arena;
  SourceMap map;
  map.add_file("test.rs");
  TokenBuf toks(arena);
  if (!lex(src, toks, arena, &map, 0)) return "lex error";
  Parser p(arena, Cursor(toks.all()));
  p.set_edition(2024);  // `async gen` blocks
  ast::view::Fn fn(p.parse_fn());
  if (!fn) return "parse error";
  ast::view::Sig sig = fn.sig();
  std::string out(sig.name() ? sig.name()->tok.text() : "?");
  for (const char* q : {"const", "async", "unsafe"})
    if (sig.has_qualifier(q)) out += std::string(" ") + q;
  out += " (";
  bool first = true;
  for (const Node* c : sig.params()->children()) {
    if (c->is_punct(',')) continue;
    out += (first ? "" : ", ") + describe_param(c);
    first = false;
  }
  out += ")";
  if (sig.output()) out += std::string(" -> ") + std::string(ast::kind_name(sig.output()->kind));
  const uint32_t inner = fn.body().inner_attr_count();
  out += " {" + std::to_string(inner) + "}";
  const Node* g = fn.body().group();
  const Node* tail = g->n > inner ? g->kids[g->n - 1] : nullptr;
  const Node* expr = tail && tail->is(ast::K::ExprStmt) ? tail->child(0) : nullptr;
  if (ast::view::BlockExpr b(expr); b) {
    out += b.is_async_block() ? " async-block" : " block";
    if (b.flavor()) out += std::string(" ") + std::string(b.flavor()->tok.text());
  }
  return out;
}

TEST(ViewsTest, FunctionParts) {
  const Case cases[] = {
      {"fn f() {}", "f () {0}"},
      {"pub const unsafe fn r#try() -> u8 { 1 }", "r#try const unsafe () -> PathType {0}"},
      {"async unsafe extern \"C\" fn f(x: u8) {}", "f async unsafe (x: PathType) {0}"},
      // Qualifiers count in front of `fn` only: `async` here is a parameter's name.
      {"fn f(r#async: u8) {}", "f (r#async: PathType) {0}"},
      {"fn f(&mut self, mut a: &u8, ref b: u8, ref mut c: u8) {}",
       "f (&mut self, mut a: RefType, ref b: PathType, ref mut c: PathType) {0}"},
      {"fn f(mut self: Box<Self>) {}", "f (mut self) {0}"},
      {"fn f(#[cfg(x)] mut r#ref: u8, x @ _: u8, (a, b): (u8, u8), _: !) {}",
       "f (mut r#ref: PathType, x: PathType, TuplePat: TupleType, WildPat: NeverType) {0}"},
      {"fn f() { #![allow(x)] #![deny(y)] async move {} }", "f () {2} async-block async"},
      {"fn f() { #[a] async { 1 } }", "f () {0} async-block async"},
      {"fn f() { async gen {} }", "f () {0} block async"},
      {"fn f() { unsafe {} }", "f () {0} block unsafe"},
      {"fn f() { 'a: {} }", "f () {0} block"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.src), c.want) << c.src;
}

// An absent node or one of another kind gives an empty view, whose accessors find nothing.
TEST(ViewsTest, EmptyViews) {
  Arena arena;
  const Node* leaf = ast::make_leaf(arena, Tok::ident("x", kCallSite));
  EXPECT_FALSE(ast::view::Sig(leaf));
  EXPECT_FALSE(ast::view::Sig(leaf).name());
  EXPECT_FALSE(ast::view::Sig(nullptr).is_async());
  EXPECT_FALSE(ast::view::Param(leaf).pat());
  EXPECT_FALSE(ast::view::IdentPat(nullptr).name());
  EXPECT_FALSE(ast::view::BlockExpr(leaf).is_async_block());
  EXPECT_EQ(ast::view::Block(nullptr).inner_attr_count(), 0u);
  EXPECT_FALSE(ast::view::Fn(leaf).sig());
}

}  // namespace
}  // namespace vi::test
