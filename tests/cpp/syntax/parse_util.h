// Test helpers for the parser: lex a snippet, parse it with one production, and give back the
// tree's dump (after checking that it prints back to the snippet's tokens) or the error as
// "line:col: message" ("end: message" when the error is at the end of the input).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"

namespace vi::test {

inline bool same_tokens(std::span<const Tok> a, std::span<const Tok> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Tok& x = a[i];
    const Tok& y = b[i];
    if (x.kind != y.kind || x.bits != y.bits || x.span != y.span || x.len != y.len) return false;
    if (x.is_group() ? (x.open != y.open || x.close != y.close) : x.text() != y.text())
      return false;
  }
  return true;
}

using Production = std::function<bool(Parser&)>;

// The outcome of parsing `src` with `prod`, which must consume all tokens.
inline std::string parse_with(std::string_view src, const Production& prod,
                              uint16_t edition = 2021) {
  Arena arena;
  SourceMap map;
  map.add_file("test.rs");
  TokenBuf toks(arena.mr());
  LexResult lr = lex(src, toks, arena, &map, 0);
  if (!lr) return "lex error: " + lr.error.message;
  Parser p(arena, Cursor(toks.all()));
  p.set_edition(edition);
  size_t m = p.builder().mark();
  bool ok = prod(p);
  if (ok && !p.cursor().eof()) ok = p.fail_here("unexpected token");
  if (!ok) {
    if (p.error().empty()) return "failed without an error";
    const ErrorMsg& e = p.error().msgs.front();
    if (!map.has(e.start)) return "end: " + e.text;
    const SourceLoc& l = map.loc(e.start);
    return std::to_string(l.line) + ":" + std::to_string(l.col) + ": " + e.text;
  }
  if (p.builder().mark() != m + 1)
    return "production pushed " + std::to_string(p.builder().mark() - m) + " nodes";
  ast::Node* n = p.builder().pop();
  TokenBuf out;
  ast::print(n, out);
  std::string d = ast::dump(n);
  if (!same_tokens(out.all(), toks.all())) return "does not print back: " + d;
  return d;
}

inline std::string parse_type(std::string_view src, uint16_t edition = 2021) {
  return parse_with(
      src, [](Parser& p) { return p.type(true); }, edition);
}
inline std::string parse_item(std::string_view src, uint16_t edition = 2021) {
  return parse_with(
      src, [](Parser& p) { return p.item(); }, edition);
}
inline std::string parse_file(std::string_view src, uint16_t edition = 2021) {
  return parse_with(
      src, [](Parser& p) { return p.file(); }, edition);
}
inline std::string parse_type_path(std::string_view src) {
  return parse_with(src, [](Parser& p) { return p.path(false); });
}
inline std::string parse_expr_path(std::string_view src) {
  return parse_with(src, [](Parser& p) { return p.path(true); });
}

// A parse through the public entry `Parser::parse_fn`.
inline std::string parse_fn(std::string_view src) {
  return parse_with(src, [](Parser& p) {
    ast::Node* n = p.parse_fn();
    if (!n) return false;
    p.builder().push(n);
    return true;
  });
}

}  // namespace vi::test
