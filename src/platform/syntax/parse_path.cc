// Paths and their generic arguments: `a::b::<T>::c`, `Vec<u8>`, `Fn(A) -> B`, `<T as
// Trait>::Assoc`, and lifetimes.
#include "platform/syntax/parser.h"

namespace vi {

namespace {
std::string found_keyword(std::string_view s) {
  return "expected identifier, found keyword `" + std::string(s) + "`";
}
}  // namespace

bool Parser::keyword(std::string_view s) const { return is_keyword(s, edition_); }

bool Parser::name() {
  if (c_.eof() || !c_.tok().is_ident()) return fail_here("expected identifier");
  std::string_view s = c_.tok().text();
  if (!c_.tok().raw() && keyword(s)) return fail_here(found_keyword(s));
  leaf();
  return true;
}

// Lifetime: `'` ident   (the host hands `'a` as a joint `'` and an identifier)
bool Parser::lifetime(const char* keyword_error) {
  const Tok* q = c_.raw_peek(0);
  const Tok* id = c_.raw_peek(1);
  if (!q || !q->is_punct('\'') || !id || !id->is_ident()) return fail_here("expected lifetime");
  if (edition_checks_ && !id->raw() && keyword(id->text()) && !id->is_ident("static") &&
      !id->is_ident("_"))
    return fail_here(keyword_error);
  size_t m = b_.mark();
  leaf();
  leaf();
  b_.finish(ast::K::Lifetime, m);
  return true;
}

// Path: QSelf? `::`? PathSegment (`::` PathSegment)*
bool Parser::path(bool expr_style) {
  size_t m = b_.mark();
  if (c_.is_punct('<')) {
    if (!qself()) return false;
    if (!expect_op("::")) return false;
  } else if (c_.is_op("::")) {
    eat_op("::");
  }
  if (!path_segment(expr_style)) return false;
  return path_tail(m, expr_style);
}

bool Parser::path_tail(size_t m, bool expr_style) {
  while (c_.is_op("::")) {
    const Tok* t = c_.raw_peek(2);
    if (!t || !t->is_ident()) break;  // `::{` and `::*` belong to a use tree
    eat_op("::");
    if (!path_segment(expr_style)) return false;
  }
  b_.finish(ast::K::Path, m);
  return true;
}

// PathSegment: ident (`::`? GenericArgs)? | ident ParenArgs
bool Parser::path_segment(bool expr_style) {
  size_t m = b_.mark();
  if (c_.eof() || !c_.tok().is_ident()) return fail_here("expected identifier");
  std::string_view s = c_.tok().text();
  if (!c_.tok().raw() && keyword(s) && !path_keyword(s)) return fail_here(found_keyword(s));
  leaf();
  if (c_.is_op("::")) {
    const Tok* t = c_.raw_peek(2);
    if (t && t->is_punct('<')) {
      eat_op("::");
      if (!generic_args()) return false;
    } else if (t && t->is_group(Delim::Paren)) {
      // `Fn::(A) -> B`; the compiler reads `a::(b)` so in expressions too, and refuses it later.
      eat_op("::");
      if (!paren_args()) return false;
    }
  } else if (!expr_style) {
    // `<=` and `<<=` are operators, never the start of generic arguments: `x as u8 <= y`.
    if (c_.is_punct('<') && !c_.is_op("<=") && !c_.is_op("<<=")) {
      if (!generic_args()) return false;
    } else if (c_.is_group(Delim::Paren)) {
      if (!paren_args()) return false;
    }
  }
  b_.finish(ast::K::PathSegment, m);
  return true;
}

// A path of plain segments: attribute paths (`rustfmt::skip`), `pub(in a::b)`, use trees.
bool Parser::mod_path() {
  size_t m = b_.mark();
  eat_op("::");
  while (true) {
    size_t sm = b_.mark();
    if (c_.eof() || !c_.tok().is_ident()) return fail_here("expected identifier");
    std::string_view s = c_.tok().text();
    if (!c_.tok().raw() && keyword(s) && !path_keyword(s)) return fail_here(found_keyword(s));
    leaf();
    b_.finish(ast::K::PathSegment, sm);
    const Tok* t = c_.raw_peek(2);
    if (!c_.is_op("::") || !t || !t->is_ident()) break;
    eat_op("::");
  }
  b_.finish(ast::K::Path, m);
  return true;
}

// QSelf: `<` Type (`as` PathType)? `>`
bool Parser::qself() {
  size_t m = b_.mark();
  leaf();  // `<`
  if (!type(true)) return false;
  if (c_.is_ident("as")) {
    leaf();
    size_t tm = b_.mark();
    if (!path(false)) return false;
    b_.finish(ast::K::PathType, tm);
  }
  if (!expect_punct('>')) return false;
  b_.finish(ast::K::QSelf, m);
  return true;
}

// GenericArgs: `<` (arg `,`)* arg? `>`
bool Parser::generic_args() {
  size_t m = b_.mark();
  if (!expect_punct('<')) return false;
  while (!c_.is_punct('>')) {
    if (c_.eof()) return fail_here("expected `>`");
    if (!generic_arg()) return false;
    if (!eat_punct(',') && !c_.is_punct('>')) return fail_here("expected `,` or `>`");
  }
  leaf();
  b_.finish(ast::K::GenericArgs, m);
  return true;
}

namespace {
bool const_arg_start(const Tok& t) {
  return t.is_literal() || t.is_punct('-') || t.is_group(Delim::Brace) || t.is_ident("true") ||
         t.is_ident("false");
}
}  // namespace

// One generic argument: Lifetime | ConstArg | AssocType | AssocConst | Constraint | Type
bool Parser::generic_arg() {
  const Tok& t = c_.tok();
  if (t.is_punct('\'')) {
    // `'a + Trait` is a bare trait object (before 2021), not a lifetime argument.
    const Tok* after = c_.peek(2);
    return after && after->is_punct('+') ? type(true) : lifetime();
  }
  if (const_arg_start(t)) return const_arg();
  if (t.is_ident("const")) {
    const Tok* n = c_.peek(1);
    if (n && n->is_ident()) return fail_here("unexpected `const` parameter declaration");
  }
  // Elsewhere `async Trait` is a bare trait object; no argument may start with it.
  if (t.is_ident("async") && keyword("async"))
    return fail_here("expected one of: `>`, a const expression, lifetime, type");
  const Tok* next = c_.peek(1);
  if (t.is_ident() && next && (next->is_punct('=') || next->is_punct(':') || next->is_punct('<')) &&
      !(keyword(t.text()) && !t.raw())) {
    // `Item = T`, `Item: Bound`, `Item<'a> = T`, or a type path `Vec<u8>`: read the identifier and
    // its arguments once, then decide by what follows. This recursion bypasses `type`, so it counts
    // the depth itself.
    DepthGuard g(*this);
    if (!g.ok) return false;
    size_t m = b_.mark();
    leaf();
    if (c_.is_punct('<') && !generic_args()) return false;
    if (c_.is_punct('=') && !c_.is_op("==")) {
      leaf();
      if (!c_.eof() && const_arg_start(c_.tok())) {
        if (!const_arg()) return false;
        b_.finish(ast::K::AssocConst, m);
      } else {
        if (!type(true)) return false;
        b_.finish(ast::K::AssocType, m);
      }
      return true;
    }
    if (c_.is_punct(':') && !c_.is_op("::")) {
      leaf();
      if (bound_start() && !bounds()) return false;
      b_.finish(ast::K::Constraint, m);
      return true;
    }
    if (c_.is_op("::") && c_.raw_peek(2) && c_.raw_peek(2)->is_punct('<')) {
      eat_op("::");
      if (!generic_args()) return false;
    }
    b_.finish(ast::K::PathSegment, m);
    if (!path_tail(m, false)) return false;
    return type_after_path(m, true);
  }
  return type(true);
}

// ConstArg: a literal, `-` literal, `true`/`false`, or a block.
bool Parser::const_arg() {
  size_t m = b_.mark();
  const Tok& t = c_.tok();
  if (t.is_group(Delim::Brace)) {
    if (!block()) return false;
    b_.finish(ast::K::BlockExpr, m);
  } else if (t.is_punct('-')) {
    leaf();
    size_t lm = b_.mark();
    if (c_.eof() || !c_.tok().is_literal()) return fail_here("expected literal");
    leaf();
    b_.finish(ast::K::LitExpr, lm);
    b_.finish(ast::K::UnaryExpr, m);
  } else if (t.is_literal() || t.is_ident("true") || t.is_ident("false")) {
    leaf();
    b_.finish(ast::K::LitExpr, m);
  } else {
    return fail_here("expected a literal or a block");
  }
  b_.finish(ast::K::ConstArg, m);
  return true;
}

// ParenArgs: ( (Type `,`)* Type? ) RetType?     (`Fn(A, B) -> C`)
bool Parser::paren_args() {
  size_t m = b_.mark();
  bool ok = group([&] {
    while (!c_.eof()) {
      if (!type(true)) return false;
      if (!eat_punct(',')) break;
    }
    return true;
  });
  if (!ok) return false;
  if (c_.is_op("->") && !ret_type(false)) return false;
  b_.finish(ast::K::ParenArgs, m);
  return true;
}

// RetType: `->` Type
bool Parser::ret_type(bool allow_plus) {
  size_t m = b_.mark();
  if (!expect_op("->")) return false;
  if (!type(allow_plus)) return false;
  b_.finish(ast::K::RetType, m);
  return true;
}

}  // namespace vi
