// Test helpers for the parser: lex a snippet, parse it with one production, and give back the
// tree's dump (after checking that it prints back to the snippet's tokens) or the error as
// "line:col: message" ("end: message" when the error is at the end of the input).
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <string_view>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"

namespace vi::test {

// One row of a table of snippets and their expected tree dumps.
struct Case {
  const char* src;
  const char* want;
};

// The dump with single-identifier paths and literals written bare, so that trees stay readable:
// `(PathExpr (Path (PathSegment a)))` is `a`, `(LitExpr 1)` is `1`, `(PathType (Path (PathSegment
// u8)))` is `u8`.
inline std::string shorten_paths_and_literals(std::string d) {
  static const std::regex path(R"(\(Path(Expr|Type) \(Path \(PathSegment ([^ ()]+)\)\)\))");
  static const std::regex lit(R"(\(LitExpr ([^ ()]+)\))");
  d = std::regex_replace(d, path, "$2");
  return std::regex_replace(d, lit, "$1");
}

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

// Copies token trees, turning `$[ .. ]` into an invisible-delimiter group (what the host hands for
// a macro_rules fragment such as `$t:ty`), which no source text can spell.
inline void mark_invisible(std::span<const Tok> in, TokenBuf& out) {
  for (size_t i = 0; i < in.size();) {
    const Tok& t = in[i];
    size_t end = tree_end(in, i);
    if (t.is_punct('$') && i + 1 < in.size() && in[i + 1].is_group(Delim::Bracket)) {
      const Tok& g = in[i + 1];
      size_t at = out.open_group(Delim::None, g.span, g.open, g.close);
      size_t gend = tree_end(in, i + 1);
      mark_invisible(in.subspan(i + 2, gend - i - 2), out);
      out.close_group(at);
      i = gend;
    } else if (t.is_group()) {
      size_t at = out.size();
      out.push(t);
      mark_invisible(in.subspan(i + 1, end - i - 1), out);
      out.close_group(at);
      i = end;
    } else {
      out.push(t);
      ++i;
    }
  }
}

using Production = std::function<bool(Parser&)>;

// The outcome of parsing `src` with `prod`, which must consume all tokens.
inline std::string parse_with(std::string_view src, const Production& prod,
                              uint16_t edition = 2021) {
  Arena arena;
  SourceMap map;
  map.add_file("test.rs");
  TokenBuf lexed(arena);
  LexResult lr = lex(src, lexed, arena, &map, 0);
  if (!lr) return "lex error: " + lr.error.message;
  TokenBuf toks(arena);
  if (src.find("$[") == std::string_view::npos)
    toks.append(lexed);
  else
    mark_invisible(lexed.all(), toks);  // recursive: for small snippets only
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
