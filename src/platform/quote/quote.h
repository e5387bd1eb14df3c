// The template builder: token streams written as the Rust code they produce, with holes.
//
//   static const vi::Template kSpanDecl("let __vesper_attr_span = $0;");
//   kSpanDecl.emit(out, span_id, {vi::Piece(span_tokens)});
//
// A template is lexed once, when it is constructed (make it a function-local static). `emit`
// appends its tokens, every one of them (groups with their delimiters included) at the given span,
// and puts the value of argument `k` where the template says `$k` (k = 0..9), also inside groups.
// Spacing of template punctuation is the lexer's: `::` is a joint `:` followed by an alone `:`.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/token/token.h"

namespace vi {

// What fills a hole: complete token trees (a span of tokens, a buffer, one token), or a callback
// that appends complete token trees to the output, so that a printer can write straight into it.
// A piece refers to its value without copying it: build pieces in the `emit` call that uses them.
class Piece {
 public:
  Piece(std::span<const Tok> ts) : toks_(ts) {}
  Piece(const TokenBuf& b) : toks_(b.all()) {}
  Piece(const Tok& t) : toks_(&t, 1) {}
  template <class F>
  requires std::is_invocable_v<F&, TokenBuf&> Piece(F&& f)
      : fn_(&call<std::remove_reference_t<F>>),
        ctx_(const_cast<void*>(static_cast<const void*>(&f))) {}

  void emit(TokenBuf& out) const {
    if (fn_)
      fn_(ctx_, out);
    else
      out.append(toks_);
  }

 private:
  template <class F>
  static void call(void* ctx, TokenBuf& out) {
    (*static_cast<F*>(ctx))(out);
  }

  std::span<const Tok> toks_;
  void (*fn_)(void*, TokenBuf&) = nullptr;
  void* ctx_ = nullptr;
};

class Template {
 public:
  explicit Template(std::string_view text);
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // Appends the template at `span`, hole `$k` replaced by `args[k]` (a missing argument leaves the
  // hole empty). A template whose text failed to lex emits a `compile_error!` saying so.
  void emit(TokenBuf& out, SpanId span, std::initializer_list<Piece> args = {}) const;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The compiled tokens; a hole is a `$` punct whose `origin` is the hole's number.
  std::span<const Tok> tokens() const { return toks_; }
  static bool is_hole(const Tok& t) { return t.is_punct('$') && t.origin != kNoOrigin; }

 private:
  static constexpr size_t kMaxDepth = 32;

  std::string text_;  // the tokens' text points into this
  // Text made while lexing (doc comments), each in a buffer of its own that stays in place when
  // the list grows.
  std::vector<std::vector<char>> extra_;
  std::vector<Tok> toks_;
  std::string error_;
  std::string error_lit_;  // the message as a string literal, for `emit`
};

// A string literal whose value is `value` (escaped as the host's `Literal::string` does).
Tok lit_str(Arena& arena, std::string_view value, SpanId span);
// An unsuffixed integer literal.
Tok lit_int(Arena& arena, uint64_t value, SpanId span);
// An identifier with text `text` (copied into the arena); `r#name` makes a raw identifier.
Tok ident(Arena& arena, std::string_view text, SpanId span);

}  // namespace vi
