// Test helpers for the attribute front end: a snippet lexed on one line with a source map, so that
// spans read as columns, and the argument record written out as one comparable line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "attr/args.h"
#include "platform/lex/lexer.h"
#include "platform/token/token.h"
#include "tools/expand_source.h"

namespace vi::testing {

struct Snippet {
  explicit Snippet(std::string_view src) : text(src), toks(arena) {
    uint32_t file = map.add_file("test.rs");
    LexResult r = lex(text, toks, arena, &map, file);
    EXPECT_TRUE(r.ok) << r.error.message;
  }
  // `@col` of a span on the snippet's line; `@call` for the call site; `@L:C` when not on line 1.
  std::string where(SpanId s) const {
    if (s == kCallSite) return "@call";
    const SourceLoc& l = map.loc(s);
    if (l.line != 1) return "@" + std::to_string(l.line) + ":" + std::to_string(l.col);
    return "@" + std::to_string(l.col);
  }
  // Every message of `e` as "text@where", joined by " | ".
  std::string describe(const ParseError& e) const {
    std::string s;
    for (const ErrorMsg& m : e.msgs) {
      if (!s.empty()) s += " | ";
      s += m.text + where(m.start);
      if (m.end != m.start) s += ".." + where(m.end);
    }
    return s;
  }

  std::string text;
  Arena arena;
  SourceMap map;
  TokenBuf toks;
};

// A snippet written `ARGS | ITEM`: the tokens on either side of the (first top-level) `|`.
struct ArgsAndItem {
  std::span<const Tok> args, item;
};
inline ArgsAndItem split_at_bar(const Snippet& s) {
  std::span<const Tok> all = s.toks.all();
  size_t bar = 0;
  while (!all[bar].is_punct('|')) bar = tree_end(all, bar);
  return {all.subspan(0, bar), all.subspan(bar + 1)};
}

// Tokens on one line, spaced as in the readable layout (`::vesper::field::Empty`, `Vec<u8>`).
inline std::string flat(std::span<const Tok> ts) {
  std::string r;
  bool space = false;
  for (char c : format_layout(ts)) {
    if (c == '\n' || c == ' ') {
      space = !r.empty();
      continue;
    }
    if (space) r += ' ';
    space = false;
    r += c;
  }
  return r;
}

// The parsed record in one line: only what was given, in declaration order, e.g.
// `level=DEBUG name=lit:"x" skip(a,b) err(level=WARN,Debug) unrecognized@3,@9`.
inline std::string summary(const Snippet& s, const attr::InstrumentArgs& a) {
  using attr::FormatMode;
  using attr::Level;
  auto level = [&](const Level& l) {
    static constexpr const char* kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    if (l.kind != Level::Kind::Path) return std::string(kNames[int(l.kind)]);
    TokenBuf b;
    l.to_tokens(b);
    return "path:" + flat(b.all());
  };
  auto node = [](const ast::Node* n) {
    TokenBuf b;
    ast::print(n, b);
    return flat(b.all());
  };
  auto lsi = [](const attr::LitStrOrIdent& v) {
    return std::string(v.kind == attr::LitStrOrIdent::Kind::LitStr ? "lit:" : "ident:") +
           std::string(v.tok.text());
  };
  auto event = [&](const char* name, const attr::EventArgs& e) {
    std::string r = std::string(name) + "(";
    if (e.level) r += "level=" + level(*e.level);
    if (e.mode != FormatMode::Default) {
      if (e.level) r += ",";
      r += e.mode == FormatMode::Debug ? "Debug" : "Display";
    }
    return r + ")";
  };
  std::string r;
  auto add = [&](const std::string& part) {
    if (!r.empty()) r += ' ';
    r += part;
  };
  if (a.level) add("level=" + level(*a.level));
  if (a.name) add("name=" + lsi(*a.name));
  if (a.target) add("target=" + lsi(*a.target));
  if (a.parent) add("parent=" + node(a.parent));
  if (a.follows_from) add("follows_from=" + node(a.follows_from));
  if (!a.skips.empty()) {
    std::string k = "skip(";
    for (size_t i = 0; i < a.skips.idents.size(); ++i)
      k += (i ? "," : "") + std::string(a.skips.idents[i].text());
    add(k + ")");
  }
  if (a.skip_all) add("skip_all");
  if (a.fields) {
    TokenBuf b;
    a.fields->to_tokens(b);
    add("fields(" + flat(b.all()) + ")");
  }
  if (a.err_options) add(event("err", *a.err_options));
  if (a.ret_options) add(event("ret", *a.ret_options));
  if (!a.unrecognized_input.empty()) {
    std::string u = "unrecognized";
    for (size_t i = 0; i < a.unrecognized_input.size(); ++i)
      u += (i ? "," : "") + s.where(a.unrecognized_input[i].msgs[0].start);
    add(u);
  }
  return r.empty() ? "default" : r;
}

// Parses `src` as an argument list: the record's summary, or "error: <message>@<where>".
inline std::string parse_summary(std::string_view src) {
  Snippet s(src);
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  if (!args) return "error: " + s.describe(err);
  return summary(s, *args);
}

}  // namespace vi::testing
