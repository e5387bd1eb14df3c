// Test helpers: lexing a snippet and writing its tokens in a compact form.
//
// The form: tokens separated by spaces; an identifier as its text; a punct as its character, with
// `~` appended when it is joint; a literal as `L:` and its text; groups as their delimiters.
#pragma once

#include <string>
#include <string_view>

#include "platform/lex/lexer.h"
#include "platform/token/token.h"

namespace vi::testing {

inline void compact(std::span<const Tok> ts, std::string& out) {
  for (size_t i = 0; i < ts.size(); i = tree_end(ts, i)) {
    const Tok& t = ts[i];
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokKind::Ident:
        out += t.text();
        break;
      case TokKind::Literal:
        out += "L:";
        out += t.text();
        break;
      case TokKind::Punct:
        out += t.punct();
        if (t.joint()) out += '~';
        break;
      case TokKind::Group: {
        static constexpr const char* kOpen[] = {"(", "{", "[", "<none>"};
        static constexpr const char* kClose[] = {")", "}", "]", "</none>"};
        out += kOpen[int(t.delim())];
        std::string inner;
        compact(ts.subspan(i + 1, t.group_size()), inner);
        if (!inner.empty()) out += ' ' + inner;
        out += ' ';
        out += kClose[int(t.delim())];
        break;
      }
    }
  }
}

inline std::string compact(std::span<const Tok> ts) {
  std::string out;
  compact(ts, out);
  return out;
}

// Lexes `src` (which must outlive the result's tokens); returns the compact form or the error.
inline std::string lex_compact(std::string_view src) {
  Arena arena;
  TokenBuf out;
  LexResult r = lex(src, out, arena);
  if (!r) return "error: " + r.error.message;
  return compact(out.all());
}

}  // namespace vi::testing
