// The function shell: the function's attributes, visibility and signature as written, around a body
// made of its inner attributes, the argument warnings and the instrumented body. The user's code
// gets a type-inference prelude first: a block that never runs and returns a value of the declared
// return type, so that `return` and `?` in the body are typed as in the original function.
#include "expand/gen_function.h"

#include "expand/gen_block.h"
#include "expand/span.h"
#include "platform/quote/quote.h"

namespace vi::expand {

namespace {

bool has_async(const ast::Node* sig) {
  for (const ast::Node* c : sig->children()) {
    if (c->is_ident("fn")) return false;
    if (c->is_ident("async")) return true;
  }
  return false;
}


// `&x,` for every binding of the parameters that owns a mutable value: `mut self`, and `mut x`
// (not `ref mut x`) anywhere in a parameter's pattern. Parameters under `#[cfg]` are left out.
void mutable_bindings(const ast::Node* params, TokenBuf& out) {
  if (!params) return;
  auto mention = [&](const Tok& ident) {
    out.push(Tok::punct('&', kCallSite));
    out.push(ident);
    out.push(Tok::punct(',', kCallSite));
  };
  auto walk = [&](auto& self, const ast::Node* n) -> void {
    if (n->is(ast::K::IdentPat)) {
      bool is_mut = false;
      for (const ast::Node* c : n->children()) {
        if (!c->is_leaf() || !c->tok.is_ident()) continue;
        if (c->is_ident("ref")) break;
        if (c->is_ident("mut")) {
          is_mut = true;
          continue;
        }
        if (is_mut) mention(c->tok);
        break;
      }
    }
    for (const ast::Node* c : n->children())
      if (ast::is_pat(c->kind) || c->is(ast::K::FieldPat) || c->is(ast::K::Group)) self(self, c);
  };
  for (const ast::Node* p : params->children()) {
    if (has_cfg_attr(p)) continue;
    if (p->is(ast::K::SelfParam)) {
      const ast::Node* kw = p->find_ident("self");
      bool by_ref = false;
      for (const ast::Node* c : p->children()) by_ref = by_ref || c->is_punct('&');
      if (kw && p->find_ident("mut") && !by_ref) mention(kw->tok);
      continue;
    }
    if (!p->is(ast::K::Param)) continue;
    for (const ast::Node* c : p->children())
      if (ast::is_pat(c->kind)) {
        walk(walk, c);
        break;
      }
  }
}

}  // namespace

void ImplTraitEraser::visit_type(ast::Node*& n) {
  if (!n->is(ast::K::ImplTraitType)) return walk_children(n);
  // The bounds go with it: an `impl Trait` nested in them is gone too.
  Tok underscore = Tok::ident("_", ast::span_of(n));
  n = ast::make_node(arena_, ast::K::InferType, {ast::make_leaf(arena_, underscore)});
}

ast::Node* erase_impl_trait(Arena& a, const ast::Node* type) {
  ast::Node* copy = ast::deep_copy(a, type);
  ImplTraitEraser eraser(a);
  eraser.visit(copy);
  return copy;
}

void gen_function(Arena& a, MaybeItemFnView view, attr::InstrumentArgs args,
                  std::string_view function_name, const ast::Node* impl_self_type, TokenBuf& out) {
  const ast::Node* sig = view.signature;

  TokenBuf warnings(a.mr());
  args.warnings(a, warnings);

  // The prelude's type and the span of its tokens: the declared return type, or `()` at the name.
  TokenBuf ret_type(a.mr());
  SpanId prelude_span = kCallSite;
  if (const ast::Node* ret = sig->find(ast::K::RetType)) {
    const ast::Node* ty = ret->child(ret->n - 1);
    prelude_span = ast::span_of(ty);
    if (ty->is(ast::K::NeverType)) {
      // `!` may only be written as a return type, so `let x: ! = ...` does not compile. `_` infers
      // the same type from `loop {}` and keeps `return` in the body typed as before.
      ret_type.push(Tok::ident("_", prelude_span));
    } else {
      ast::print(erase_impl_trait(a, ty), ret_type);
    }
  } else {
    for (uint32_t i = 0; i + 1 < sig->n; ++i)
      if (sig->kids[i]->is_ident("fn")) prelude_span = sig->kids[i + 1]->tok.span;
    ret_type.close_group(ret_type.open_group(Delim::Paren));
  }

  static const Template kPrelude(
      R"(#[allow(unknown_lints, unreachable_code, clippy::diverging_sub_expression,
                 clippy::empty_loop, clippy::let_unit_value, clippy::let_with_type_underscore,
                 clippy::needless_return, clippy::unreachable)]
         if false {
           let __vesper_attr_fake_return: $0 = loop {};
           return __vesper_attr_fake_return;
         })");
  const ast::Node* params = sig->find_group(Delim::Paren);
  bool is_async = has_async(sig);

  // An `async fn` owns its parameters whole, but the `async move` block that runs its body here
  // captures only the places the body names: a `Copy` field assigned through a `mut` binding
  // (`self.active = false` in `async fn cancel(mut self)`) would change the block's own copy, and
  // the value that is dropped would never see it. Naming each `mut` binding at the head of the block
  // makes the block own the variable itself, as the function does. The compiler then reports an
  // assignment that only a `Drop` reads as never read, as it does for any value a block captures;
  // the function itself has no such warning, so the statement allows it.
  TokenBuf owned(a.mr());
  if (is_async) mutable_bindings(params, owned);
  // The body block: the prelude, then the user's statements in a block of their own. That block
  // carries the span of the user's braces, so that the rules of the user's edition apply to it
  // (edition 2024 drops the temporaries of a block's tail expression before its locals). Written
  // straight into the output by the body form that holds it.
  const Tok& brace = view.brace;
  auto block = [&](TokenBuf& o) {
    size_t outer = o.open_group(Delim::Brace);
    // The attribute on the user's block also keeps the compiler from calling its braces
    // unnecessary when the body is one expression: they are the user's own braces.
    if (owned.empty()) {
      static const Template kInert("'__vesper_attr_body:");
      kPrelude.emit(o, prelude_span, {Piece(ret_type)});
      kInert.emit(o, kCallSite, {});
    } else {
      static const Template kOwn("let _ = ($0);");
      static const Template kAllow("#[allow(unused_assignments)]");
      kOwn.emit(o, kCallSite, {Piece(owned)});
      kPrelude.emit(o, prelude_span, {Piece(ret_type)});
      kAllow.emit(o, kCallSite, {});
    }
    size_t inner = o.open_group(Delim::Brace, brace.span, brace.open, brace.close);
    o.append(view.body);
    o.close_group(inner);
    o.close_group(outer);
  };

  for (const ast::Node* attr : view.outer_attributes) ast::print(attr, out);
  if (view.visibility) ast::print(view.visibility, out);
  ast::print(sig, out);
  size_t g = out.size();
  out.push(brace);
  for (const ast::Node* attr : view.inner_attributes) ast::print(attr, out);
  out.append(warnings);
  gen_block(a, kCallSite, Piece(block), params, is_async, std::move(args), function_name,
            impl_self_type, out);
  out.close_group(g);
}

}  // namespace vi::expand
