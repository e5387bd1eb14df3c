// Blocks and statements: `let` (with type, initializer and `else`), items, macro statements, empty
// statements and expression statements, with the compiler's rules for when a statement needs `;`.
#include "platform/syntax/parser.h"

namespace vi {

using ast::K;
using ast::Node;

namespace {
// The last token (or group) of a node, for the let-else rule.
const Tok* last_token(const Node* n) {
  while (n) {
    if (n->is_leaf() || n->is(K::Group)) return &n->tok;
    if (n->n == 0) return nullptr;
    n = n->kids[n->n - 1];
  }
  return nullptr;
}

}  // namespace

// Block: { Attr(inner)* Stmt* }
bool Parser::block() { return block_in(true); }

bool Parser::block_in(bool inner_attrs_ok) {
  // A `$b:block` fragment (`async move $b`, `unsafe $b`, `if c $b`): the tree keeps the brace
  // group alone, as for a function body; a block is one token tree either way.
  Cursor after;
  bool invisible = c_.unwrap_invisible_block(after);
  if (!c_.is_group(Delim::Brace)) return fail_expected("`{`");
  size_t m = b_.mark();
  bool ok = group([&] {
    // Where they are not allowed, the first statement reports them.
    if (inner_attrs_ok && !inner_attrs()) return false;
    while (!c_.eof())
      if (!stmt()) return false;
    return true;
  });
  if (!ok) return false;
  if (invisible) c_ = after;
  b_.finish(K::Block, m);
  return true;
}

bool Parser::stmt() {
  if (c_.is_punct('#')) {
    const Tok* bang = c_.peek(1);
    if (bang && bang->is_punct('!'))
      return fail_msg("an inner attribute is not permitted in this context");
  }
  size_t m = b_.mark();
  SpanId attrs_at = c_.here();
  if (!outer_attrs()) return false;
  return stmt_after_attrs(m, b_.mark() != m, attrs_at);
}

// A `path!(..)` standing alone as a statement: followed by `;`, or brace-delimited and followed by
// neither `.` nor `?` (`m! {} .x()` is a method call on the macro's value).
bool Parser::stmt_macro_ahead() const {
  Cursor c = c_;
  if (c.is_op("::")) {
    c.bump();
    c.bump();
  }
  while (true) {
    if (c.eof() || !c.tok().is_ident()) return false;
    std::string_view s = c.tok().text();
    if (!c.tok().raw() && keyword(s) && !path_keyword(s)) return false;
    c.bump();
    if (!c.is_op("::")) break;
    c.bump();
    c.bump();
  }
  if (!c.is_punct('!') || c.is_op("!=")) return false;
  c.bump();
  if (c.eof() || !c.tok().is_group() || c.tok().delim() == Delim::None) return false;
  bool brace = c.tok().delim() == Delim::Brace;
  c.bump();
  if (c.is_punct(';')) return true;
  return brace && !(c.is_punct('.') && !c.is_op("..")) && !c.is_punct('?');
}

// `attrs`: outer attributes were pushed since `m`, starting at `attrs_at`.
bool Parser::stmt_after_attrs(size_t m, bool attrs, SpanId attrs_at) {
  if (c_.eof() || c_.is_punct(';')) {
    if (attrs) return fail_at(attrs_at, "expected statement after outer attribute");
    if (c_.eof()) return fail_msg("expected statement");
    leaf();
    b_.finish(K::EmptyStmt, m);
    return true;
  }
  if (c_.is_ident("let")) return let_stmt(m);
  // `default fn` is no item inside a body: there `default` is an expression.
  if (!c_.is_ident("default") && looks_like_item()) {
    DepthGuard g(*this);
    if (!g.ok) return false;
    ItemCtx saved = item_ctx_;
    item_ctx_ = ItemCtx::Free;
    bool ok = item_after_attrs(m);
    item_ctx_ = saved;
    return ok;
  }
  if (stmt_macro_ahead()) {
    if (!macro_call()) return false;
    eat_punct(';');
    b_.finish(K::MacroStmt, m);
    return true;
  }
  if (!expr_attrs(m, 0, kStmt)) return false;
  if (!eat_punct(';') && !c_.eof() && !block_like(b_.top())) return fail_expected("`;`");
  b_.finish(K::ExprStmt, m);
  return true;
}

// LetStmt: Attr* `let` Pat (`:` Type)? (`=` Expr (`else` Block)?)? `;`
bool Parser::let_stmt(size_t m) {
  leaf();
  SpanId pat_at = c_.here();
  if (!pat()) return false;
  if (b_.top()->is(K::OrPat))
    return fail_at(pat_at, "`let` bindings require top-level or-patterns in parentheses");
  if (c_.is_punct(':') && !c_.is_op("::")) {
    leaf();
    if (!type(true)) return false;
  }
  if (c_.is_punct('=') && !c_.is_op("==") && !c_.is_op("=>")) {
    leaf();
    if (!expr()) return false;
    if (c_.is_ident("else")) {
      const Tok* last = last_token(b_.top());
      if (last && last->is_group(Delim::Brace))
        return fail_at(last->close,
                       "right curly brace `}` before `else` in a `let...else` statement "
                       "not allowed");
      leaf();
      if (!block_in(false)) return false;
    }
  }
  if (!eat_punct(';')) return fail_expected("`;`");
  b_.finish(K::LetStmt, m);
  return true;
}

}  // namespace vi
