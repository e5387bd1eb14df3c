// The token model: token trees as the compiler's proc-macro interface hands them over (groups,
// identifiers, punctuation, literals), each carrying an opaque span handle.
//
// A token stream is stored flat, in pre-order: a group token is followed by the tokens of its
// content, and records how many tokens that content holds (`group_size`), so skipping a group is
// O(1) and a range of tokens can be copied without relocating anything.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/token/arena.h"

namespace vi {

// A span handle. The core never looks inside one: it only copies handles. What a handle means
// belongs to whoever produced the tokens (the Rust shim's span table, or the lexer's source map).
using SpanId = uint32_t;
inline constexpr SpanId kCallSite = 0;

// `Tok::origin` of a token that was not received from the host.
inline constexpr uint32_t kNoOrigin = 0xFFFFFFFFu;

enum class TokKind : uint8_t { Group, Ident, Punct, Literal };
enum class Delim : uint8_t { Paren, Brace, Bracket, None };

struct Tok {
  const char* ptr =
      nullptr;       // text (ident with any `r#`, punct char, literal source); unused for groups
  uint32_t len = 0;  // text length; for a group: number of tokens of its content
  SpanId span = kCallSite;      // group: the span of the whole group
  uint32_t origin = kNoOrigin;  // index of the input token this is a copy of
  SpanId open = kCallSite;      // group only: span of the opening delimiter
  SpanId close = kCallSite;     // group only: span of the closing delimiter
  TokKind kind = TokKind::Punct;
  uint8_t bits = 0;  // ident: 1 = raw; punct: 1 = joint; group: the Delim

  std::string_view text() const { return {ptr, len}; }
  bool is_group() const { return kind == TokKind::Group; }
  bool is_ident() const { return kind == TokKind::Ident; }
  bool is_punct() const { return kind == TokKind::Punct; }
  bool is_literal() const { return kind == TokKind::Literal; }
  uint32_t group_size() const { return len; }
  Delim delim() const { return static_cast<Delim>(bits); }
  bool joint() const { return bits != 0; }
  bool raw() const { return bits != 0; }
  char punct() const { return ptr[0]; }

  bool is_ident(std::string_view s) const { return kind == TokKind::Ident && text() == s; }
  bool is_punct(char c) const { return kind == TokKind::Punct && ptr[0] == c; }
  bool is_group(Delim d) const {
    return kind == TokKind::Group && delim() == static_cast<Delim>(d);
  }

  static Tok ident(std::string_view s, SpanId sp, bool raw = false) {
    return Tok{s.data(), uint32_t(s.size()), sp, kNoOrigin, 0, 0, TokKind::Ident, uint8_t(raw)};
  }
  // `c` must point at storage that outlives the token; see `punct_text`.
  static Tok punct(char c, SpanId sp, bool joint = false);
  static Tok literal(std::string_view s, SpanId sp) {
    return Tok{s.data(), uint32_t(s.size()), sp, kNoOrigin, 0, 0, TokKind::Literal, 0};
  }
  static Tok group(Delim d, SpanId sp, SpanId open, SpanId close, uint32_t size = 0) {
    return Tok{nullptr, size, sp, kNoOrigin, open, close, TokKind::Group, uint8_t(d)};
  }
};
static_assert(sizeof(Tok) == 32, "Tok is the hot record; keep it at 32 bytes");

// Static one-character strings for every ASCII punctuation character, so punct tokens need no
// storage.
const char* punct_text(char c);

// The operator that punctuation `op` followed by the character `c` forms (`:` and `:` make `::`,
// `..` and `=` make `..=`), after the host's operator table, or "" when they form none.
std::string_view glue_operator(std::string_view op, char c);

inline Tok Tok::punct(char c, SpanId sp, bool joint) {
  return Tok{punct_text(c), 1, sp, kNoOrigin, 0, 0, TokKind::Punct, uint8_t(joint)};
}

// A flat token stream (see the top of this file). Appending is amortised O(1) per token.
class TokenBuf {
 public:
  // A buffer on the heap.
  TokenBuf() = default;
  explicit TokenBuf(Arena& a) : toks_(a) {}

  size_t size() const { return toks_.size(); }
  bool empty() const { return toks_.empty(); }
  const Tok& operator[](size_t i) const { return toks_[i]; }
  Tok& operator[](size_t i) { return toks_[i]; }
  const Tok* data() const { return toks_.data(); }
  std::span<const Tok> all() const { return {toks_.data(), toks_.size()}; }
  void reserve(size_t n) { toks_.reserve(n); }
  void clear() { toks_.clear(); }

  void push(const Tok& t) { toks_.push_back(t); }
  // Appends whole token trees: `ts` must hold complete trees (each group with all its content).
  void append(std::span<const Tok> ts) { toks_.insert(toks_.end(), ts.begin(), ts.end()); }
  void append(const TokenBuf& b) { append(b.all()); }

  // Opens a group; the tokens pushed until the matching `close_group` are its content.
  size_t open_group(Delim d, SpanId sp, SpanId open, SpanId close) {
    toks_.push_back(Tok::group(d, sp, open, close));
    return toks_.size() - 1;
  }
  size_t open_group(Delim d, SpanId sp = kCallSite) { return open_group(d, sp, sp, sp); }
  void close_group(size_t at) { toks_[at].len = uint32_t(toks_.size() - at - 1); }

 private:
  ArenaVec<Tok> toks_;
};

// Index one past the token tree that starts at `i`.
inline size_t tree_end(std::span<const Tok> ts, size_t i) {
  return i + 1 + (ts[i].is_group() ? ts[i].group_size() : 0);
}

// Text comparison of identifiers: by text, the `r#` prefix included, never by span.
inline bool same_ident(const Tok& a, const Tok& b) { return a.text() == b.text(); }

// Prints token trees in the style of the host's `TokenStream::to_string()`, which spaces keywords
// after the edition of their tokens: 2021's unless told.
std::string to_string(std::span<const Tok> ts);
std::string to_string(std::span<const Tok> ts, uint16_t edition);

}  // namespace vi
