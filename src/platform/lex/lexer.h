// The Rust lexer: source text in, the token trees the compiler would hand a proc macro for that
// text out (see platform/token/token.h for the flat layout).
//
// What the host does, and so what this does:
// - keywords are identifiers; `r#name` is an identifier with the raw flag and the `r#` in its text;
// - a lifetime is a joint `'` followed by an identifier, both with the lifetime's span;
// - every literal is one token with its exact source text (suffix included);
// - punctuation is one character per token, joint exactly when the next character is punctuation
//   (comments and whitespace in between make it alone);
// - comments vanish; a doc comment becomes `#` [`!`] `[doc = "..."]`, all with the comment's span;
// - a shebang line and a byte order mark at the start are skipped;
// - the edition decides what an identifier glued to a quote or `#` is (`f"x"`: two tokens before
//   2021, an error after), whether `c"x"` and `'r#a` are one token, and whether `#"x"#` and `##`
//   are reserved (2024).
//
// Token text points into the source text, which the caller keeps alive, or into the arena (the
// literals made from doc comments). A source map, when given, receives one location per span.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/token/keywords.h"
#include "platform/token/punct.h"
#include "platform/token/token.h"

namespace vi {

// Where a span lies in a source file.
struct SourceLoc {
  uint32_t file = 0;
  uint32_t line = 0;   // from 1
  uint32_t col = 0;    // from 1, in characters
  uint32_t begin = 0;  // byte offsets into the file's text
  uint32_t end = 0;
};

// Span handles of lexed tokens: handle `n` (from 1) is the n-th recorded location; handle 0 is the
// call site and has no location.
class SourceMap {
 public:
  SourceMap() : locs_(1) {}

  uint32_t add_file(std::string_view name) {
    files_.emplace_back(name);
    return uint32_t(files_.size() - 1);
  }
  std::string_view file_name(uint32_t file) const {
    return file < files_.size() ? std::string_view(files_[file]) : std::string_view();
  }

  SpanId add(const SourceLoc& loc) {
    locs_.push_back(loc);
    return SpanId(locs_.size() - 1);
  }
  bool has(SpanId id) const { return id != kCallSite && id < locs_.size(); }
  // The location of `id`; the call site and unknown handles give an empty location (line 0).
  const SourceLoc& loc(SpanId id) const { return has(id) ? locs_[id] : locs_[0]; }
  SourceLoc& at(SpanId id) { return locs_[id]; }
  size_t size() const { return locs_.size(); }
  void reserve(size_t n) { locs_.reserve(n); }

 private:
  std::vector<SourceLoc> locs_;
  std::vector<std::string> files_;
};

struct LexError {
  std::string message;
  uint32_t line = 0;
  uint32_t col = 0;

  // "file:line:col: error: message"
  std::string format(std::string_view file) const;
};

struct LexResult {
  bool ok = true;
  LexError error;  // when !ok
  explicit operator bool() const { return ok; }
};

// Lexes `src`, written for `edition`, and appends its token trees to `out`. With `map`, every token
// gets a new span located in file `file` of the map; without, every token carries the call-site
// span. On an error the tokens appended so far stay in `out` but do not form complete trees.
LexResult lex(std::string_view src, TokenBuf& out, Arena& arena, SourceMap* map = nullptr,
              uint32_t file = 0, uint16_t edition = kDefaultEdition);

}  // namespace vi
