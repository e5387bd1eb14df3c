// The grammar of the attribute's arguments: one production per element (the argument loop, `K =
// ...` forms, levels, event options, fields, skips), sharing the state of one argument parse.
#pragma once

#include <optional>
#include <string_view>

#include "attr/args.h"
#include "platform/syntax/parser.h"
#include "platform/token/token.h"

namespace vi::attr {

// Token tests of the argument grammar.
bool is_str_lit(const Tok& t);  // "...", r"...", r#"..."# (with an optional suffix)
bool is_int_lit(const Tok& t);  // an integer literal, suffix allowed; floats are not
// The value of a string literal with its escapes resolved (its suffix dropped).
std::string str_lit_value(std::string_view lit);
// The value of an integer literal (any radix, `_` separators, suffix ignored); nullopt if it does
// not fit in 64 bits.
std::optional<uint64_t> int_lit_value(std::string_view lit);

// One parse of an argument list. Productions take the cursor of the token sequence they read,
// advance it past what they consumed, and return false with `error()` set on a hard error; callers
// stop at once.
class ArgParser {
 public:
  explicit ArgParser(Arena& a) : arena_(a) {}

  Arena& arena() { return arena_; }
  ParseError take_error() { return std::move(err_); }
  // The edition whose keywords the expressions are read with (see Parser::set_edition).
  void set_edition(uint16_t e) { edition_ = e; }

  bool args(Cursor& c, InstrumentArgs& out);   // the whole list, then the leftover check
  bool level(Cursor& c, Level& out);           // `level = <value>`
  bool event_args(Cursor& c, EventArgs& out);  // after `err` / `ret`: an optional `( ... )`
  bool fields(Cursor& c, Fields& out);         // `fields( ... )`
  bool field(Cursor& c, Field& out);
  bool skips(Cursor& c, Skips& out);  // `skip( ... )`
  bool lit_str_or_ident(Cursor& c, LitStrOrIdent& out);
  template <const kw::Keyword& K>
  bool str_arg(Cursor& c, StrArg<K>& out) {
    return keyword(c, K) && eq(c) && lit_str_or_ident(c, out.value);
  }
  template <const kw::Keyword& K>
  bool expr_arg(Cursor& c, ExprArg<K>& out) {
    return keyword(c, K) && eq(c) && expr(c, out.value);
  }
  // Consumes the keyword `k`, or fails with "expected `k`".
  bool keyword(Cursor& c, const kw::Keyword& k);

  // The first token that a nested group (`err(...)`, `ret(...)`, a braced field name) left unread.
  // Reported only once the whole list has been read without a hard error.
  void note_leftover(const Cursor& inner, char close);

 private:
  bool fail(ParseError e) {
    if (err_.empty()) err_ = std::move(e);
    return false;
  }
  // A missing punctuation token: at the next token or at the end, never prefixed.
  bool fail_punct(const Cursor& c, std::string_view msg) {
    return fail(ParseError(c.here(), std::string(msg)));
  }
  bool eq(Cursor& c);
  bool expr(Cursor& c, ast::Node*& out);
  bool event_option(Cursor& c, EventArgs& out);
  bool level_path(Cursor& c, Level& out);
  bool any_ident(Cursor& c, Tok& out);  // any identifier, keywords included ("expected ident")
  // `( ident, ... )` of `skip`; appends the identifiers in written order.
  bool ident_list(Cursor& c, std::vector<Tok>& out);

  Arena& arena_;
  uint16_t edition_ = 2021;
  ParseError err_;
  std::optional<ParseError> leftover_;
};

}  // namespace vi::attr
