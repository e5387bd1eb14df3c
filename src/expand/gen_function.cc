// The function shell: the function's attributes, visibility and signature as written, around a body
// made of its inner attributes, the argument warnings and the instrumented body. The user's code
// gets a type-inference prelude first: a block that never runs and returns a value of the declared
// return type, so that `return` and `?` in the body are typed as in the original function.
#include "expand/gen_function.h"

#include "expand/gen_block.h"
#include "expand/span.h"
#include "platform/bridge/bridge.h"
#include "platform/quote/quote.h"
#include "platform/syntax/views.h"

namespace vi::expand {

namespace {

// Every binding of the parameters that owns a mutable value: `mut self`, and `mut x` (not
// `ref mut x`) anywhere in a parameter's pattern. Parameters under `#[cfg]` are left out.
void mutable_bindings(const ast::Node* params, ArenaVec<Tok>& out) {
  if (!params) return;
  auto walk = [&](auto& self, const ast::Node* n) -> void {
    ast::view::IdentPat ident(n);
    if (ident.is_mut() && !ident.by_ref() && ident.name()) out.push_back(ident.name()->tok);
    for (const ast::Node* c : n->children())
      if (ast::is_pat(c->kind) || c->is(ast::K::FieldPat) || c->is(ast::K::Group)) self(self, c);
  };
  for (const ast::Node* p : params->children()) {
    if (has_cfg_attr(p)) continue;
    if (ast::view::SelfParam self(p); self) {
      if (self.self_token() && self.is_mut() && !self.by_ref())
        out.push_back(self.self_token()->tok);
      continue;
    }
    if (const ast::Node* pat = ast::view::Param(p).pat()) walk(walk, pat);
  }
}

// A parameter bound by a plain name (`name` or `mut name`, not `ref`) to a `&mut T` (a lifetime
// allowed), outside `#[cfg]`: one whose value the body can reborrow for the reference's whole
// lifetime (`name = &mut name[n..]`, or a tail `name` after an `if let` on it). A reference has no
// drop, so where such a binding is dropped is not observable.
struct MutableReference {
  Tok name;
  bool is_mut = false;  // `mut name`
};

void mutable_references(const ast::Node* params, ArenaVec<MutableReference>& out) {
  if (!params) return;
  for (const ast::Node* p : params->children()) {
    ast::view::Param param(p);
    if (!param || has_cfg_attr(p)) continue;
    ast::view::IdentPat ident(param.pat());
    const ast::Node* ty = param.ty();
    if (!ident || ident.by_ref() || !ident.name() || !ty || !ty->is(ast::K::RefType)) continue;
    bool mut_ref = false;  // `&` Lifetime? `mut`? Type: a `mut` before the referenced type
    for (const ast::Node* c : ty->children()) {
      if (ast::is_type(c->kind)) break;
      if (c->is_ident("mut")) mut_ref = true;
    }
    if (mut_ref) out.push_back({ident.name()->tok, ident.is_mut()});
  }
}

// Before a `let name = name;` that binds a parameter again: it shadows the parameter with itself,
// and an `_name` binding of a value without side effects, and its use of an `_name` parameter, are
// the attribute's, not the user's: clippy's lints of these are allowed for the `let` alone.
void rebinding_allowance(const Tok& name, TokenBuf& out) {
  static const Template kAllow("#[allow(clippy::shadow_same)]");
  static const Template kAllowUnderscore(
      "#[allow(clippy::shadow_same, clippy::used_underscore_binding, "
      "clippy::no_effect_underscore_binding)]");
  (name.text().starts_with('_') ? kAllowUnderscore : kAllow).emit(out, kCallSite);
}

// A parameter that the future running an `async fn`'s body takes over with a `let` of its own:
// the parameter itself, and its identifier pattern (`name` or `mut name`).
struct Rebound {
  const ast::Node* param;
  ast::view::IdentPat pat;
  // Taken over under a name of the attribute's own: a parameter that the body never names and the
  // span records, whose only use is the span's (a `let` of its own name would be unused).
  bool hidden = false;
};

// Whether each attribute of the parameter `p` is one that a `let` statement takes with the same
// meaning: `cfg` and the lint levels (not `expect`, which the parameter would then leave unmet).
bool attrs_fit_let(const ast::Node* p) {
  for (const ast::Node* c : p->children()) {
    if (!c->is(ast::K::Attr)) break;
    const Tok* first = attr_first_token(c);
    if (!first || !(first->is_ident("cfg") || first->is_ident("allow") || first->is_ident("warn") ||
                    first->is_ident("deny") || first->is_ident("forbid")))
      return false;
  }
  return true;
}

// The parameters, in order, whose values may have a drop and that an identifier pattern binds
// whole: `name: T` or `mut name: T`, not a reference, pointer, function pointer or primitive (none
// of which has a drop to order), under no attribute but `cfg` and the lint levels.
void rebound_params(const ast::Node* params, ArenaVec<Rebound>& out) {
  if (!params) return;
  for (const ast::Node* p : params->children()) {
    ast::view::Param param(p);
    const ast::Node* ty = param.ty();
    ast::view::IdentPat pat(param.pat());
    if (!pat || pat.by_ref() || !pat.name() || !ty) continue;
    if (pat.node()->children().back() != pat.name()) continue;  // `name @ pattern`
    if (ty->is(ast::K::RefType) || ty->is(ast::K::PtrType) || ty->is(ast::K::FnPtrType) ||
        ty->is(ast::K::NeverType) || is_scalar_type(ty) || !attrs_fit_let(p))
      continue;
    out.push_back({p, pat});
  }
}

bool is_rebound(std::span<const Rebound> rebound, std::string_view name) {
  for (const Rebound& r : rebound)
    if (r.pat.name()->tok.text() == name) return true;
  return false;
}

// The signature with `mut` left out of the rebound parameters' patterns: their `let` is the
// mutable binding, and the parameter's own is only moved from.
const ast::Node* signature_for(Arena& a, ast::view::Sig sig, std::span<const Rebound> rebound) {
  bool any = false;
  for (const Rebound& r : rebound) any = any || (r.pat.is_mut() && !r.hidden);
  if (!any) return sig.node();
  ast::Node* copy = ast::deep_copy(a, sig.node());
  const ast::Node* from = sig.params();
  ast::Node* to = copy->find_group(Delim::Paren);
  for (uint32_t i = 0; from && to && i < from->n && i < to->n; ++i) {
    bool strip = false;
    for (const Rebound& r : rebound)
      strip = strip || (r.param == from->kids[i] && r.pat.is_mut() && !r.hidden);
    if (!strip) continue;
    ast::Node* param = to->kids[i];
    for (uint32_t j = 0; j < param->n; ++j) {
      if (!param->kids[j]->is(ast::K::IdentPat)) continue;
      ArenaVec<ast::Node*> kids(a);
      for (ast::Node* c : param->kids[j]->children())
        if (!c->is_ident("mut") || c->tok.raw()) kids.push_back(c);
      param->kids[j] = ast::make_node(a, ast::K::IdentPat, std::span<ast::Node* const>(kids));
    }
  }
  return copy;
}

// Whether the punctuation starting at `body[j]` is an assignment, plain or compound.
bool assignment_at(std::span<const Tok> body, size_t j) {
  std::string op;
  while (j < body.size() && body[j].is_punct() && op.size() < 3) {
    op += body[j].text()[0];
    if (!body[j++].joint()) break;
  }
  return !op.empty() && op.back() == '=' && op != "==" && op != "<=" && op != ">=" && op != "!=" &&
         op != "..=";
}

// Whether `body[i]` is the binding `name` itself: not a path segment (`x::name`), a field
// (`x.name`) or a raw identifier.
bool names_binding(std::span<const Tok> body, size_t i, std::string_view name) {
  return body[i].is_ident(name) && !body[i].raw() &&
         !(i > 0 && (body[i - 1].is_punct('.') || body[i - 1].is_punct(':')));
}

// Whether the last use of the binding `name` in `body` assigns to it or to a place inside it
// (`name = ..`, `name.field += ..`, `name.0[i] = ..`): an assignment that nothing after it reads.
// A path segment (`x::name`) or a field (`x.name`) of that name is not the binding.
bool last_use_assigns(std::span<const Tok> body, std::string_view name) {
  bool assigns = false;
  for (size_t i = 0; i < body.size(); ++i) {
    if (!names_binding(body, i, name)) continue;
    size_t j = i + 1;
    while (j < body.size()) {
      if (body[j].is_punct('.') && j + 1 < body.size() &&
          (body[j + 1].is_ident() || body[j + 1].is_literal()))
        j += 2;
      else if (body[j].is_group(Delim::Bracket))
        j += 1 + body[j].group_size();
      else
        break;
    }
    assigns = assignment_at(body, j);
  }
  return assigns;
}

// Whether `body` uses the binding `name` (`let name = ..` binds another).
bool uses_binding(std::span<const Tok> body, std::string_view name) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (!names_binding(body, i, name)) continue;
    if (i > 0 &&
        (body[i - 1].is_ident("let") || body[i - 1].is_ident("mut") || body[i - 1].is_ident("ref")))
      continue;
    return true;
  }
  return false;
}

// The type in the parentheses of `( Type )`, or in an invisible group (a `$t:ty` of a declarative
// macro), or null.
const ast::Node* grouped_type(const ast::Node* n) {
  if (!(n->is(ast::K::ParenType) || n->is(ast::K::GroupType)) || n->children().size() != 1)
    return nullptr;
  const ast::Node* g = n->children()[0];
  return g->is(ast::K::Group) && g->children().size() == 1 ? g->children()[0] : nullptr;
}

// The type that `n` stands for under parentheses and invisible groups.
const ast::Node* ungrouped(const ast::Node* n) {
  while (const ast::Node* inner = grouped_type(n)) n = inner;
  return n;
}

// An `impl Trait`, or a type that a macro call writes, which may be one: neither can be a type
// argument.
bool is_opaque(const ast::Node* n) {
  return n->is(ast::K::ImplTraitType) || n->is(ast::K::MacroType);
}

}  // namespace

void ImplTraitEraser::visit_type(ast::Node*& n) {
  // Parentheses go with what they hold: around the `_`, they would be needless ones, which the
  // compiler reports at the source's parentheses (`&(impl Debug + Display)`).
  if (!is_opaque(ungrouped(n))) return walk_children(n);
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
  ast::view::Sig sig(view.signature);

  TokenBuf warnings(a);
  args.warnings(a, warnings);

  // The prelude's type and the span of its tokens: the declared return type, or `()` at the name.
  TokenBuf ret_type(a);
  SpanId prelude_span = kCallSite;
  bool no_prelude = false;
  if (const ast::Node* ty = sig.output()) {
    prelude_span = ast::span_of(ty);
    if (is_opaque(ungrouped(ty))) {
      // An `impl Trait` says nothing of the type that a prelude could tell the body: it would be
      // `fake_return::<_>()`, which from edition 2024 on is a diverging call (the hidden type of a
      // body that only diverges is `!`), and clippy reports diverging sub-expressions. A type
      // that a macro writes may be one, and is taken for one.
      no_prelude = true;
      args.opaque_return = true;
    } else if (ungrouped(ty)->is(ast::K::NeverType)) {
      // `!` may only be written as a return type, not as a type argument, and a body of that type
      // needs no prelude: it has no `?`, and whatever it returns diverges. It never returns a
      // value either, so there is no return-value event to write.
      no_prelude = true;
      args.ret_options.reset();
    } else {
      TokenBuf printed(a);
      ast::print(erase_impl_trait(a, ty), printed);
      // A trait object whose first bound is `const`, `~const` or `async` is a type the compiler
      // parses (and then refuses), but not as a type argument, where `const` starts a const
      // parameter and `async` nothing: in parentheses it stays a type, so the compiler's own error
      // about the bound stands (the parentheses are the attribute's: the lint of needless ones
      // leaves them alone).
      std::span<const Tok> toks = printed.all();
      if (!toks.empty() &&
          (toks[0].is_ident("const") || toks[0].is_ident("async") || toks[0].is_punct('~'))) {
        size_t group = ret_type.open_group(Delim::Paren);
        ret_type.append(toks);
        ret_type.close_group(group);
      } else {
        ret_type.append(toks);
      }
    }
  } else {
    if (const ast::Node* name = sig.name()) prelude_span = name->tok.span;
    ret_type.close_group(ret_type.open_group(Delim::Paren));
  }

  // `fake_return` is an ordinary function to the compiler, so the prelude holds no unreachable
  // code and needs no `allow` of its own: an `allow` would be an error under a crate's `forbid`.
  // The path is the attribute's (at the call site), as all its other paths are: at the return
  // type's span, clippy would take it for the user's (`absolute_paths`).
  static const Template kPrelude("if false { return $1::<$0>(); }");
  static const Template kFakeReturn("::vesper::__private::fake_return");
  const ast::Node* params = sig.params();
  bool is_async = sig.is_async();

  // The `async move` block that runs an `async fn`'s body captures each parameter the body names
  // and drops what it captured when it completes, in the order it captured it; a parameter it does
  // not name stays the function's future's, dropped after. The function itself drops its
  // parameters after its locals, the last one first: a guard `_permit` before the connection it was
  // taken for, not after. So each parameter that may have a drop is taken over by a `let` at the
  // head of the block, in order, as the compiler takes over an `async fn`'s parameters. `self`
  // cannot be bound again; being first, it is dropped last anyway.
  // A parameter that an expression of the arguments names (a field's value, `parent`,
  // `follows_from`) is left to the function: the field may move it when the span is made, before
  // the block, and `follows_from` is evaluated after the block is made.
  ArenaVec<Rebound> rebound(a);
  if (is_async) rebound_params(params, rebound);
  if (!rebound.empty()) {
    TokenBuf named(a);
    if (args.follows_from) ast::print(args.follows_from, named);
    if (args.parent) ast::print(args.parent, named);
    if (args.fields)
      for (const attr::Field& f : args.fields->items)
        if (f.value) ast::print(f.value, named);
    ArenaVec<Rebound> kept(a);
    for (const Rebound& r : rebound) {
      bool in_args = false;
      for (const Tok& t : named.all()) in_args = in_args || t.is_ident(r.pat.name()->tok.text());
      if (!in_args) kept.push_back(r);
    }
    rebound = std::move(kept);
  }
  TokenBuf rebinding(a);
  for (Rebound& r : rebound) {
    std::string_view text = r.pat.name()->tok.text();
    r.hidden = !uses_binding(view.body, text) && !args.skip_all && !args.skips.contains(text) &&
               !has_cfg_attr(r.param);
  }
  for (const Rebound& r : rebound) {
    for (const ast::Node* c : r.param->children()) {
      if (!c->is(ast::K::Attr)) break;
      ast::print(c, rebinding);
    }
    const Tok& name = r.pat.name()->tok;
    if (r.hidden) {
      static const Template kHeld(
          "#[allow(clippy::no_effect_underscore_binding, clippy::shadow_unrelated, "
          "clippy::used_underscore_binding)] let __vesper_attr_held = $0;");
      kHeld.emit(rebinding, kCallSite, {Piece(name)});
      continue;
    }
    rebinding_allowance(name, rebinding);
    rebinding.push(Tok::ident("let", kCallSite));
    if (r.pat.is_mut())
      if (const ast::Node* m = r.pat.node()->find_ident("mut")) rebinding.push(m->tok);
    rebinding.push(name);
    rebinding.push(Tok::punct('=', kCallSite));
    rebinding.push(name);
    rebinding.push(Tok::punct(';', kCallSite));
  }

  // Of the other parameters, an `async fn` owns the `mut` bindings whole, but the block captures
  // only the places the body names: a `Copy` field assigned through a `mut` binding
  // (`self.active = false` in `async fn cancel(mut self)`) would change the block's own copy, and
  // the value that is dropped would never see it. Naming each `mut` binding at the head of the
  // block makes the block own the variable itself, as the function does.
  TokenBuf owned(a);
  // The compiler then calls an assignment through such a binding that only a `Drop` reads "never
  // read", as it does for every value a block captures; the function itself has no such warning.
  // So a body whose last use of one is an assignment is allowed it; any other body keeps all its
  // warnings (and an `allow` under a crate's `forbid` would be an error).
  bool assigns = false;
  if (is_async) {
    ArenaVec<Tok> bindings(a);
    mutable_bindings(params, bindings);
    for (const Tok& b : bindings) {
      if (is_rebound(rebound, b.text())) continue;
      static const Template kMention("&$0,");
      kMention.emit(owned, kCallSite, {Piece(b)});
      assigns = assigns || last_use_assigns(view.body, b.text());
    }
  }
  // With an event, a synchronous body runs as a closure, which may capture a `&mut` parameter by a
  // borrow: a `mut` binding that the body changes, by a unique borrow, and any binding that the
  // body matches in place (`if let None = v {}`) and then reborrows (a tail `v`). A borrow taken
  // from its value (`buf = &mut buf[n..]`, `buf` a `&mut [u8]`, or `out.write_all(..)` through
  // `Write for &mut [u8]`, `mem::replace(&mut buf, ..)`, or the returned `v`) then lives no longer
  // than the closure's borrow, where the function's lives as long as the reference's lifetime.
  // Moving each such reference that the body uses into the closure makes the closure own the
  // variable, as the function does: a `mut` one out and back (`{ let m = buf; buf = m; }`, which
  // keeps the parameter's `mut` in use), any other one into a binding of its own name (`let v =
  // v;`, allowing the lints an `async fn`'s `let`s allow); each `let` has no type, so that the
  // move is no reborrow. Nothing after the closure uses a parameter. Only references are moved: a
  // value with a drop would be dropped when the closure returns, before the other parameters and
  // the return event, instead of with the function's parameters. (`self` cannot be bound again,
  // and is left as it is.)
  TokenBuf moved(a);
  if (!is_async && (args.ret_options || args.err_options)) {
    ArenaVec<MutableReference> references(a);
    mutable_references(params, references);
    for (const MutableReference& r : references) {
      if (!uses_binding(view.body, r.name.text())) continue;
      static const Template kMove("{ $1 let __vesper_attr_moved = $0; $0 = __vesper_attr_moved; }");
      static const Template kTake("$1 let $0 = $0;");
      static const Template kAllowUnderscore("#[allow(clippy::used_underscore_binding)]");
      auto allow = [&](TokenBuf& o) {
        if (!r.is_mut)
          rebinding_allowance(r.name, o);
        else if (r.name.text().starts_with('_'))
          kAllowUnderscore.emit(o, kCallSite);
      };
      (r.is_mut ? kMove : kTake).emit(moved, kCallSite, {Piece(r.name), Piece(allow)});
    }
  }

  // The function's braces, and those of the body block, are the user's: coverage instrumentation
  // maps only the code inside a body's braces that comes from the same source as the braces, so
  // braces at the call site would leave the user's code uncovered (the body block is the body of
  // the closure or `async` block that runs the user's code in some body forms). Under clippy they
  // are the call site's: clippy checks a body with the user's braces as the user's own code, and
  // some of its lints would take the attribute's code for the user's (a `clone` that is not
  // `*self`, the return type repeated in the prelude, effects unseen inside a closure); a body at
  // the call site it leaves alone, as any macro's. They stand where the user's braces do, so that
  // a fix that edits around the body (`unsafe { .. }` in an `unsafe fn`) edits the user's braces.
  // (Only the host's bridge asks for a body at the call site, so the spans are its handles.)
  const Tok& brace = view.brace;
  const SpanId at = bridge::call_site_at(brace.span);
  const Tok braces = args.body_at_call_site
                         ? Tok::group(Delim::Brace, at, at, at)
                         : Tok::group(Delim::Brace, brace.span, brace.open, brace.close);

  // The body block: the `mut` bindings named, the prelude, then the user's statements in a block of
  // their own. That block carries the span of the user's braces, so that the rules of the user's
  // edition apply to it (edition 2024 drops the temporaries of a block's tail expression before its
  // locals). Written straight into the output by the body form that holds it.
  auto block = [&](TokenBuf& o) {
    size_t outer = o.open_group(Delim::Brace, braces.span, braces.open, braces.close);
    if (!owned.empty()) {
      static const Template kOwn("let _ = ($0);");
      kOwn.emit(o, kCallSite, {Piece(owned)});
    }
    o.append(rebinding.all());
    o.append(moved.all());
    auto fake_return = [&](TokenBuf& f) { kFakeReturn.emit(f, kCallSite); };
    if (!no_prelude) kPrelude.emit(o, prelude_span, {Piece(ret_type), Piece(fake_return)});
    if (assigns) {
      static const Template kAllow("#[allow(unused_assignments)]");
      kAllow.emit(o, kCallSite, {});
    }
    size_t inner = o.open_group(Delim::Brace, brace.span, brace.open, brace.close);
    // An empty statement ahead of the user's code: a block of one expression carrying the user's
    // span would otherwise be reported as unnecessary braces (they are the user's own braces).
    // A label will not do (a labeled block keeps its tail's temporaries as long as edition 2021
    // does), nor an `allow(unused_braces)`, which would hide the user's own warnings.
    o.push(Tok::punct(';', kCallSite));
    o.append(view.body);
    o.close_group(inner);
    o.close_group(outer);
  };

  for (const ast::Node* attr : view.outer_attributes) ast::print(attr, out);
  if (view.visibility) ast::print(view.visibility, out);
  if (view.defaultness) out.push(*view.defaultness);
  ast::print(signature_for(a, sig, rebound), out);
  size_t g = out.size();
  out.push(braces);
  for (const ast::Node* attr : view.inner_attributes) ast::print(attr, out);
  out.append(warnings);
  gen_block(a, kCallSite, Piece(block), params, is_async, std::move(args), function_name,
            impl_self_type, out);
  out.close_group(g);
}

}  // namespace vi::expand
