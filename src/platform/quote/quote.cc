// The template builder: compiling template text into tokens with holes, and emitting it.
#include "platform/quote/quote.h"

#include "platform/lex/lexer.h"
#include "platform/lex/unicode.h"

namespace vi {

// Lexes template text once into a flat token list in which `$k` is a single hole token, then
// replays that list into an output buffer on request. The constructor fills `toks_`, where a group
// token carries the number of tokens inside it, and `emit` relies on those counts to know where to
// close groups. A failure leaves `toks_` empty and a message in `error_`, which `emit` turns into
// a `compile_error!`. The free functions build single tokens whose text lives in the caller's
// arena.
Template::Template(std::string_view text) : text_(text) {
  Arena arena;
  TokenBuf lexed;
  LexResult r = lex(text_, lexed, arena);
  if (!r) {
    error_ = "template `" + text_ + "`: " + r.error.message;
  }
  // Copy the tokens, keeping text that the lexer made in the arena, and folding `$` + digit into
  // one hole token; group sizes shrink accordingly.
  std::span<const Tok> in = lexed.all();
  size_t stack[kMaxDepth];
  size_t ends[kMaxDepth];
  size_t depth = 0;
  const char* lo = text_.data();
  const char* hi = lo + text_.size();
  for (size_t i = 0; ok() && i < in.size(); ++i) {
    // `ends` indexes the lexer's tokens and `stack` indexes `toks_`; the two drift apart as holes
    // are folded. For `($0)` the lexer counts 2 tokens inside, but the length stored here is 2 - 0
    // - 1 = 1.
    while (depth && i == ends[depth - 1]) {
      --depth;
      toks_[stack[depth]].len = uint32_t(toks_.size() - stack[depth] - 1);
    }
    Tok t = in[i];
    if (t.is_group()) {
      if (depth == kMaxDepth) {
        error_ = "template `" + text_ + "`: groups nested too deeply";
        break;
      }
      stack[depth] = toks_.size();
      ends[depth++] = tree_end(in, i);
      toks_.push_back(t);
      continue;
    }
    if (t.is_punct('$') && !t.joint() && i + 1 < in.size() && in[i + 1].is_literal() &&
        in[i + 1].ptr[0] >= '0' && in[i + 1].ptr[0] <= '9') {
      // `$k`. The lexer reads `$0.0` or `$0.$1` with a float `0.0` / `0.`: split off the dot.
      std::string_view lit = in[i + 1].text();
      ++i;
      // A hole number is one digit, so `$12` and `$1u8` are refused here.
      if (lit.size() > 1 && lit[1] != '.') {
        error_ = "template `" + text_ + "`: no hole `$" + std::string(lit) + "` (holes are $0..$9)";
        break;
      }
      t.origin = uint32_t(lit[0] - '0');
      toks_.push_back(t);
      if (lit.size() > 1) {
        const char* after = lit.data() + lit.size();
        // The lexer took this dot as part of the number, so its spacing is worked out from the
        // next character; a `/` that opens a comment does not count.
        bool joint = lit.size() == 2 && after < hi && is_op_char(*after) &&
                     !(*after == '/' && after + 1 < hi && (after[1] == '/' || after[1] == '*'));
        toks_.push_back(Tok::punct('.', kCallSite, joint));
        if (lit.size() > 2) toks_.push_back(Tok::literal(lit.substr(2), kCallSite));
      }
      continue;
    }
    if (!t.is_punct() && (t.ptr < lo || t.ptr >= hi)) {
      // This text lies in the arena, which dies when the constructor returns, so the token must
      // point at a copy.
      extra_.emplace_back(t.ptr, t.ptr + t.len);
      t.ptr = extra_.back().data();
    }
    toks_.push_back(t);
  }
  while (depth) {
    --depth;
    toks_[stack[depth]].len = uint32_t(toks_.size() - stack[depth] - 1);
  }
  if (!ok()) {
    toks_.clear();
    error_lit_ = text::quote_string(arena, "internal error: " + error_, text::Escape::StrValue);
  }
}

void Template::emit(TokenBuf& out, SpanId span, std::initializer_list<Piece> args) const {
  if (!ok()) {
    out.push(Tok::ident("compile_error", span));
    out.push(Tok::punct('!', span));
    size_t g = out.open_group(Delim::Paren, span);
    out.push(Tok::literal(error_lit_, span));
    out.close_group(g);
    out.push(Tok::punct(';', span));
    return;
  }
  const Tok* toks = toks_.data();
  const size_t n = toks_.size();
  size_t open_at[kMaxDepth];  // output index of each open group
  size_t ends[kMaxDepth];     // template index where it ends
  size_t depth = 0;
  for (size_t i = 0; i < n; ++i) {
    while (depth && i == ends[depth - 1]) out.close_group(open_at[--depth]);
    const Tok& t = toks[i];
    if (is_hole(t)) {
      if (t.origin < args.size()) args.begin()[t.origin].emit(out);
      continue;
    }
    if (t.is_group()) {
      open_at[depth] = out.open_group(t.delim(), span, span, span);
      // Counted in template tokens, whatever the holes put out: a group at 3 with 2 tokens inside
      // ends at 6.
      ends[depth++] = i + 1 + t.group_size();
      continue;
    }
    Tok c = t;
    c.span = span;
    out.push(c);
  }
  while (depth) out.close_group(open_at[--depth]);
}

Tok lit_str(Arena& arena, std::string_view value, SpanId span) {
  return Tok::literal(text::quote_string(arena, value, text::Escape::StrValue), span);
}

Tok lit_int(Arena& arena, uint64_t value, SpanId span) {
  char buf[24];
  size_t n = 0;
  // Digits fill the buffer from its end, 42 as `2` and then `4`; the body runs once even for 0,
  // giving `0`.
  do {
    buf[sizeof buf - 1 - n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  return Tok::literal(arena.str({buf + sizeof buf - n, n}), span);
}

Tok ident(Arena& arena, std::string_view text, SpanId span) {
  bool raw = text.size() > 2 && text[0] == 'r' && text[1] == '#';
  return Tok::ident(arena.str(text), span, raw);
}

}  // namespace vi
