// Async wrappers: recognising the shapes that boxed-future macros leave behind, and re-emitting the
// wrapper with the future it returns instrumented instead of the wrapper itself.
#include "expand/async_info.h"

#include <utility>

#include "expand/gen_block.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "expand/renamer.h"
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

// Appends `::std::boxed::Box::pin` at the call site.
void push_box_pin(TokenBuf& out) {
  for (std::string_view seg : {"std", "boxed", "Box", "pin"}) {
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident(seg, kCallSite));
  }
}

// `<attributes> async move { <instrumented> }`, the async block of the async-block shapes.
void emit_async_block(Arena& a, const Node* block_expr, ast::view::Sig wrapper_sig,
                      attr::InstrumentArgs args, std::string_view function_name, TokenBuf& out) {
  for (const Node* c : block_expr->children())
    if (c->is(K::Attr)) ast::print(c, out);
  out.push(Tok::ident("async", kCallSite));
  out.push(Tok::ident("move", kCallSite));

  TokenBuf block(a);
  ast::print(ast::view::BlockExpr(block_expr).block().node(), block);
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
  for (const Node* s : body->children()) {
    if (s != target) {
      ast::print(s, out);  // inner attributes (at the head) and the other statements, as written
      continue;
    }
    const WrapperShape& shape = info.shape;
    if (shape.kind == WrapperShape::Kind::InnerFunction) {
      MaybeItemFn inner = MaybeItemFn::from(a, ast::deep_copy(a, shape.inner_fn));
      gen_function(a, inner.as_ref(), std::move(args), function_name, info.impl_self_type, out);
    } else if (shape.boxed) {
      push_box_pin(out);
      size_t p = out.open_group(Delim::Paren);
      emit_async_block(a, shape.block_expr, sig, std::move(args), function_name, out);
      out.close_group(p);
    } else {
      emit_async_block(a, shape.block_expr, sig, std::move(args), function_name, out);
    }
    // The statement's own `;` stays: dropping it would make the future the body's value (a type
    // error in a function that returned `()`), or run the replacement into the next statement.
    if (s->is(K::ExprStmt) && s->n > 1 && s->kids[s->n - 1]->is_punct(';'))
      ast::print(s->kids[s->n - 1], out);
  }
  out.close_group(g);
}

}  // namespace vi::expand
