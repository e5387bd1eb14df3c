// Test helpers for the code generators: lex a snippet and parse it with one of the parser's public
// entry points, keeping the tokens and nodes alive for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"

namespace vi::test {

// One snippet: its tokens (spans from `map`) and the parsed node.
struct Parsed {
  std::string src;  // token texts point into it
  Arena arena;
  SourceMap map;
  TokenBuf toks{arena};
  ast::Node* node = nullptr;
  std::string error;

  // "line:col" of a span handle; "call site" for the call-site span.
  std::string where(SpanId sp) const {
    if (!map.has(sp)) return "call site";
    const SourceLoc& l = map.loc(sp);
    return std::to_string(l.line) + ":" + std::to_string(l.col);
  }
};

// Parses `src` with `entry` (e.g. &Parser::parse_type); `error` is set when it fails or leaves
// tokens.
inline void parse_into(Parsed& p, std::string_view src, ast::Node* (Parser::*entry)()) {
  p.src = std::string(src);
  p.map.add_file("test.rs");
  if (!lex(p.src, p.toks, p.arena, &p.map, 0)) {
    p.error = "lex error";
    return;
  }
  Parser parser(p.arena, Cursor(p.toks.all()));
  p.node = (parser.*entry)();
  if (!p.node)
    p.error = parser.error().empty() ? "failed" : parser.error().msgs[0].text;
  else if (!parser.cursor().eof())
    p.error = "tokens left over";
}

inline std::string print_node(const ast::Node* n) {
  TokenBuf out;
  ast::print(n, out);
  return to_string(out.all());
}

}  // namespace vi::test
