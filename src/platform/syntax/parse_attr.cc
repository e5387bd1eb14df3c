// Attributes (`#[path]`, `#[path(..)]`, `#[path = expr]`, `#[unsafe(..)]`, inner `#![..]`, doc
// comments as the host hands them: `#[doc = "..."]`) and visibility (`pub`, `pub(crate)`, `pub(in
// p)`).
#include "platform/syntax/parser.h"

namespace vi {

bool Parser::outer_attrs() {
  while (c_.is_punct('#')) {
    const Tok* g = c_.peek(1);
    if (!g || !g->is_group(Delim::Bracket)) break;
    if (!attr()) return false;
  }
  return true;
}

bool Parser::inner_attrs() {
  while (c_.is_punct('#')) {
    const Tok* bang = c_.peek(1);
    const Tok* g = c_.peek(2);
    if (!bang || !bang->is_punct('!') || !g || !g->is_group(Delim::Bracket)) break;
    if (!attr()) return false;
  }
  return true;
}

// Attr: `#` `!`? [ Meta ]
bool Parser::attr() {
  size_t m = b_.mark();
  if (!expect_punct('#')) return false;
  eat_punct('!');
  if (!c_.is_group(Delim::Bracket)) return fail_here("expected square brackets");
  if (!group([&] { return meta(); })) return false;
  b_.finish(ast::K::Attr, m);
  return true;
}

// Meta: `unsafe` ( Meta ) | Path raw-group? | Path `=` Expr
bool Parser::meta() {
  DepthGuard g(*this);
  if (!g.ok) return false;
  size_t m = b_.mark();
  if (c_.is_ident("unsafe")) {
    const Tok* next = c_.peek(1);
    if (next && next->is_group(Delim::Paren)) {
      leaf();
      if (!group([&] { return meta(); })) return false;
      b_.finish(ast::K::Meta, m);
      return true;
    }
  }
  if (c_.is_group(Delim::None) && c_.pos + 1 + c_.tok().group_size() == c_.end) {
    // `#[$m]` with a `$m:meta` fragment: the macro expansion hands the meta in an invisible group.
    if (!group([&] { return meta(); })) return false;
    b_.finish(ast::K::Meta, m);
    return true;
  }
  if (!mod_path()) return false;
  if (!c_.eof() && c_.tok().is_group()) {
    if (c_.tok().delim() == Delim::None) return fail_here("expected `(`, `[`, `{` or `=`");
    if (!raw_group()) return false;
  } else if (c_.is_punct('=')) {
    leaf();
    if (!c_.eof() && c_.tok().is_literal() && c_.pos + 1 == c_.end) {
      // The common case, doc comments: a lone literal.
      size_t lm = b_.mark();
      leaf();
      b_.finish(ast::K::LitExpr, lm);
    } else if (!expr()) {
      return false;
    }
  }
  b_.finish(ast::K::Meta, m);
  return true;
}

// Vis: `pub` ( `crate` | `self` | `super` | `in` Path )?
// A parenthesis after `pub` is a restriction only when it holds exactly `crate`, `self` or `super`,
// or starts with `in`: in `struct S(pub (u8, u8));` it is the field's type.
bool Parser::vis() {
  size_t m = b_.mark();
  if (c_.is_group(Delim::None)) {
    // A `$v:vis` fragment of a macro expansion: an invisible group holding a visibility or nothing.
    DepthGuard g(*this);
    if (!g.ok) return false;
    Cursor in = c_.inner();
    if (!in.eof()) {
      if (!in.tok().is_ident("pub")) return true;
      in.bump();
      if (!in.eof() && in.tok().is_group(Delim::Paren)) in.bump();
      if (!in.eof()) return true;  // an item or more, not a visibility alone
    }
    if (!group([&] { return vis(); })) return false;
    b_.finish(ast::K::Vis, m);
    return true;
  }
  if (!c_.is_ident("pub")) return true;
  leaf();
  if (c_.is_group(Delim::Paren)) {
    Cursor in = c_.inner();
    bool restriction = false;
    if (!in.eof()) {
      const Tok& t = in.tok();
      if (t.is_ident("in")) {
        restriction = true;
      } else if ((t.is_ident("crate") || t.is_ident("self") || t.is_ident("super")) &&
                 in.pos + 1 == in.end) {
        restriction = true;
      }
    }
    if (restriction) {
      bool ok = group([&] {
        if (eat_ident("in")) return mod_path();
        leaf();
        return true;
      });
      if (!ok) return false;
    }
  }
  b_.finish(ast::K::Vis, m);
  return true;
}

}  // namespace vi
