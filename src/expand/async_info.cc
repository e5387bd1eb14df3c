// Async wrappers: recognising the shapes that boxed-future macros leave behind, and re-emitting the
// wrapper with the future it returns instrumented instead of the wrapper itself.
#include "expand/async_info.h"

#include <utility>

#include "expand/gen_block.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "expand/params.h"
#include "expand/renamer.h"
#include "expand/span.h"
#include "platform/syntax/views.h"

namespace vi::expand {

using ast::K;
using ast::Node;

namespace {

// The expression inside the invisible groups of `$e:expr` fragments (`Box::pin($fut)`, a tail
// `$fut`): the wrapper shapes are recognised through them. Any other expression is returned as is.
const Node* through_fragments(const Node* e) {
  while (e->is(K::GroupExpr) && e->n == 1) {  // attributes on the group keep it
    const Node* g = e->kids[0];
    if (!g->is(K::Group) || g->n != 1) break;
    e = g->kids[0];
  }
  return e;
}

// The callee's path when `e` is a call whose callee is a path expression, else null. Outer
// attributes written on the call (`#[allow(..)] Box::pin(..);`) come first among its children.
const Node* call_path(const Node* e) {
  if (!e->is(K::CallExpr)) return nullptr;
  uint32_t i = 0;
  while (i < e->n && e->kids[i]->is(K::Attr)) ++i;
  if (i + 1 >= e->n) return nullptr;
  const Node* callee = e->kids[i];
  return callee->is(K::PathExpr) ? callee->find(K::Path) : nullptr;
}

// The first argument of a call expression, or null when it has none.
const Node* first_arg(const Node* call) {
  const Node* args = call->find_group(Delim::Paren);
  if (!args) return nullptr;
  for (const Node* c : args->children())
    if (ast::is_expr(c->kind)) return c;
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The concrete self type of an inner function: the type of its first `_self` parameter whose type
// is a path after removing one reference layer. Copied, as a K::Path; null when no parameter
// qualifies.
const Node* find_self_type(Arena& a, ast::view::Sig inner_sig) {
  const Node* params = inner_sig.params();
  if (!params) return nullptr;
  for (const Node* p : params->children()) {
    ast::view::Param param(p);
    const Node* name = ast::view::IdentPat(param.pat()).name();
    if (!name || name->tok.text() != "_self") continue;
    const Node* ty = param.ty();
    if (ty && ty->is(K::RefType) && ty->n > 0) ty = ty->kids[ty->n - 1];
    if (!ty || !ty->is(K::PathType)) continue;
    const Node* path = ty->find(K::Path);
    if (path) return ast::deep_copy(a, path);
  }
  return nullptr;
}

// The first top-level `async fn` of the body named `name`.
const Node* find_inner_fn(const Node* body, std::string_view name) {
  for (const Node* s : body->children()) {
    ast::view::Sig sig = ast::view::Fn(s).sig();
    if (!sig.is_async()) continue;
    const Node* id = sig.name();
    if (id && id->tok.text() == name) return s;
  }
  return nullptr;
}

// Whether `name` stands in the tokens of a macro call as a use of a variable: not as a field or
// method after `.`, a lifetime or label after `'`, a path segment next to `::`, a field name or a
// typed binding before a lone `:`, nor a named argument before a lone `=` (`format!("{x}", x =
// 1)`).
bool mentions(std::span<const Tok> toks, std::string_view name) {
  auto is = [&](size_t i, char c) { return i < toks.size() && toks[i].is_punct(c); };
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!toks[i].is_ident(name)) continue;
    if (i > 0 && (is(i - 1, '.') || is(i - 1, '\''))) continue;
    if (i > 1 && is(i - 1, ':') && is(i - 2, ':')) continue;
    if (is(i + 1, ':')) continue;  // `name::` or `name:`
    if (is(i + 1, '=') && !toks[i + 1].joint()) continue;
    return true;
  }
  return false;
}

// Whether the block (or any node under it) uses the variable `name`: a path expression of that one
// name (`name`, `name.field`, `name.method()`), which no pattern, field name or path segment is; in
// a macro call's tokens, a `mentions` of it.
bool uses_variable(Arena& a, const Node* n, std::string_view name) {
  if (n->is(K::PathExpr)) {
    const Node* path = n->find(K::Path);
    const Node* seg = path && path->n == 1 ? path->kids[0] : nullptr;
    if (seg && seg->is(K::PathSegment) && seg->n == 1 && seg->kids[0]->is_leaf() &&
        seg->kids[0]->tok.is_ident(name))
      return true;
  }
  if (n->is(K::MacroCall)) {
    TokenBuf toks(a);
    ast::print(n, toks);
    return mentions(toks.all(), name);
  }
  for (const Node* c : n->children())
    if (!c->is_leaf() && uses_variable(a, c, name)) return true;
  return false;
}

// Whether a pattern under `n` binds `name` (`let name`, `|name|`, `Some(name) =>`, `for name`).
bool binds(const Node* n, std::string_view name) {
  if (n->is(K::IdentPat)) {
    const Node* id = ast::view::IdentPat(n).name();
    if (id && id->tok.is_ident(name)) return true;
  }
  for (const Node* c : n->children())
    if (!c->is_leaf() && binds(c, name)) return true;
  return false;
}

// Whether a node uses the variable `name` where a binding of that name inside it cannot be what
// the use means (a node binding the name as well is taken to use its own).
bool uses_outside_bindings(Arena& a, const Node* n, std::string_view name) {
  return uses_variable(a, n, name) && !binds(n, name);
}

// Whether the block holds the parameter `name`: a statement uses it before a `let` of the block
// binds the name again (the initializer of that `let` included, as in `let value = value;`, which
// is how `#[async_trait]` moves each parameter in). After such a `let` the name is the block's own,
// and the parameter's own value may be gone: moved by the function before it built the block.
bool holds(Arena& a, const Node* block, std::string_view name) {
  const Node* group = ast::view::Block(block).group();
  if (!group) return false;
  for (const Node* s : group->children()) {
    if (s->is_leaf()) continue;
    if (!s->is(K::LetStmt)) {
      if (uses_outside_bindings(a, s, name)) return true;
      continue;
    }
    for (const Node* c : s->children())
      if (!c->is_leaf() && !ast::is_pat(c->kind) && !ast::is_type(c->kind) &&
          uses_outside_bindings(a, c, name))
        return true;
    if (binds(s, name)) return false;
  }
  return false;
}

// Whether a top-level `let` of `body` in front of `stmt` binds `name` again.
bool rebound_before(const Node* body, const Node* stmt, std::string_view name) {
  for (const Node* s : body->children()) {
    if (s == stmt) break;
    if (!s->is(K::LetStmt)) continue;
    for (const Node* c : s->children()) {
      if (!ast::is_pat(c->kind)) continue;
      if (binds(c, name)) return true;
      break;
    }
  }
  return false;
}

// The parameters the future may not record: the span is created inside it, so each field is a use
// of the parameter there. A parameter that the block holds is the block's own (it moves it in); any
// other parameter would be captured anew, which would add a borrow (a `&self` that the returned
// `impl Future` or a `'static` boxed future must not hold) or a move (of a value that the
// wrapper's own statements moved or borrowed) that the function never had: even a `&self` whose
// lifetime the return type names would make a `Send` future hold a `&Self` that is not. Only a
// plain number or `bool` is copied in without either. A parameter that a `let` before the block
// binds again is not the parameter there at all. Those are skipped, as if `skip(...)` named them.
void skip_uncaptured(Arena& a, const Node* body, const Node* stmt, const Node* block,
                     ast::view::Sig wrapper_sig, attr::InstrumentArgs& args) {
  const Node* params = wrapper_sig.params();
  if (!params || args.skip_all) return;
  ArenaVec<ParamRecord> records(a);
  param_records(params, nullptr, records);
  ArenaVec<Tok> copied(a);
  for (const Node* p : params->children()) {
    if (!p->is(K::Param)) continue;
    ast::view::Param param(p);
    if (!is_scalar_type(param.ty())) continue;
    const Node* pat = param.pat();
    if (!pat || !pat->is(K::IdentPat)) continue;
    if (const Node* id = ast::view::IdentPat(pat).name()) copied.push_back(id->tok);
  }
  for (const ParamRecord& r : records) {
    std::string_view name = r.variable.text();
    bool may_copy = false;
    for (const Tok& t : copied) may_copy = may_copy || t.text() == name;
    bool keep = !rebound_before(body, stmt, name) && (may_copy || holds(a, block, name));
    if (!keep && !args.skips.contains(r.recorded.text())) args.skips.idents.push_back(r.recorded);
  }
}

// `<attributes> async move { <instrumented> }`, the async block of the async-block shapes. `body`
// and `stmt` are the wrapper's body and the statement that returns the block.
void emit_async_block(Arena& a, const Node* body, const Node* stmt, const Node* block_expr,
                      ast::view::Sig wrapper_sig, attr::InstrumentArgs args,
                      std::string_view function_name, TokenBuf& out) {
  for (const Node* c : block_expr->children())
    if (c->is(K::Attr)) ast::print(c, out);
  out.push(Tok::ident("async", kCallSite));
  out.push(Tok::ident("move", kCallSite));

  TokenBuf block(a);
  ast::print(ast::view::BlockExpr(block_expr).block().node(), block);
  skip_uncaptured(a, body, stmt, ast::view::BlockExpr(block_expr).block().node(), wrapper_sig,
                  args);
  size_t g = out.open_group(Delim::Brace);
  gen_block(a, block.all(), wrapper_sig.params(), /*is_async=*/true, std::move(args), function_name,
            /*impl_self_type=*/nullptr, out);
  out.close_group(g);
}

}  // namespace

std::optional<AsyncInfo> AsyncInfo::from_fn(Arena& a, const Node* function) {
  ast::view::Fn fn(function);
  ast::view::Sig sig = fn.sig();
  const Node* body = fn.body().group();
  if (!sig || !body || sig.is_async()) return std::nullopt;

  // The last expression statement; trailing `let`, item and macro statements are passed over.
  const Node* stmt = nullptr;
  for (uint32_t i = body->n; i-- > 0;) {
    if (body->kids[i]->is(K::ExprStmt)) {
      stmt = body->kids[i];
      break;
    }
  }
  if (!stmt || stmt->n == 0) return std::nullopt;
  const Node* expr = through_fragments(stmt->kids[0]);

  if (ast::view::BlockExpr(expr).is_async_block())
    return AsyncInfo{function, stmt, WrapperShape::async_block(expr, false), nullptr};

  const Node* callee = call_path(expr);
  if (!callee || !ends_with(path_to_string(callee), "Box::pin")) return std::nullopt;
  const Node* arg = first_arg(expr);
  if (!arg) return std::nullopt;
  arg = through_fragments(arg);
  if (ast::view::BlockExpr(arg).is_async_block())
    return AsyncInfo{function, stmt, WrapperShape::async_block(arg, true), nullptr};

  const Node* inner_callee = call_path(arg);
  if (!inner_callee) return std::nullopt;
  const Node* inner = find_inner_fn(body, path_to_string(inner_callee));
  if (!inner) return std::nullopt;
  return AsyncInfo{function, inner, WrapperShape::inner_function(inner),
                   find_self_type(a, ast::view::Fn(inner).sig())};
}

void AsyncInfo::gen_async(Arena& a, AsyncInfo info, attr::InstrumentArgs args,
                          std::string_view function_name, TokenBuf& out) {
  const Node* fn = info.wrapper_fn;
  ast::view::Sig sig = ast::view::Fn(fn).sig();
  const Node* body = ast::view::Fn(fn).body().group();

  // Everything in front of the body as written: outer attributes, visibility, signature.
  for (const Node* c : fn->children())
    if (!c->is(K::Block)) ast::print(c, out);

  size_t g = out.open_group(Delim::Brace);
  // The first statement equal to the one to replace; an earlier identical statement takes its
  // place.
  const Node* target = nullptr;
  for (const Node* s : body->children()) {
    if (!s->is(K::Attr) && ast::syntax_equal(s, info.rewrite_stmt)) {
      target = s;
      break;
    }
  }
  const WrapperShape& shape = info.shape;
  // A future that is not the body's value (its statement ends in `;`, or statements follow it) is
  // dropped unpolled: instrumenting it would record nothing, and making its block `async move`
  // would move into it what the statements after it still use. It stays as written.
  const bool dropped = shape.kind == WrapperShape::Kind::AsyncBlock &&
                       (target != body->kids[body->n - 1] ||
                        (target->n > 1 && target->kids[target->n - 1]->is_punct(';')));
  for (const Node* s : body->children()) {
    if (s != target || dropped) {
      ast::print(s, out);  // inner attributes (at the head) and the other statements, as written
      continue;
    }
    if (shape.kind == WrapperShape::Kind::InnerFunction) {
      MaybeItemFn inner = MaybeItemFn::from(a, ast::deep_copy(a, shape.inner_fn));
      gen_function(a, inner.as_ref(), std::move(args), function_name, info.impl_self_type, out);
    } else if (shape.boxed) {
      // The boxing path as written: it resolves where the user wrote it, also in a `no_std`
      // crate that boxes through `alloc`, where `::std` would not.
      ast::print(call_path(through_fragments(s->kids[0])), out);
      size_t p = out.open_group(Delim::Paren);
      emit_async_block(a, body, s, shape.block_expr, sig, std::move(args), function_name, out);
      out.close_group(p);
    } else {
      emit_async_block(a, body, s, shape.block_expr, sig, std::move(args), function_name, out);
    }
  }
  out.close_group(g);
}

}  // namespace vi::expand
