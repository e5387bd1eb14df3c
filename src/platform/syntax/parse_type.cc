// Types: paths, references, raw pointers, slices, arrays, tuples, parenthesised types, function
// pointers, `impl Trait`, `dyn Trait`, bare trait objects, `!`, `_`, macro types and invisible
// groups.
#include "platform/syntax/parser.h"

namespace vi {

namespace {
bool fn_ptr_start(const Tok& t) {
  return t.is_ident("fn") || t.is_ident("unsafe") || t.is_ident("extern");
}

// A parenthesised type that a `+` may follow as the first bound of a bare trait object: a path
// without a qualified self (`(Shape)`), or a bare trait object of one trait bound (`(for<'a> Fn(&'a
// u8))`). The group then holds that bound, as a parenthesised bound does.
bool paren_bound(ast::Node* group) {
  ast::Node* inner = group->child(0);
  if (!inner) return false;
  if (inner->is(ast::K::PathType) && !first_token(inner)->is_punct('<')) {
    inner->kind = ast::K::TraitBound;  // both hold the one Path
    return true;
  }
  ast::Node* bounds = inner->is(ast::K::TraitObjectType) ? inner->child(0) : nullptr;
  ast::Node* only = bounds && bounds->n == 1 ? bounds->child(0) : nullptr;
  if (!only || !only->is(ast::K::TraitBound)) return false;
  group->kids[0] = only;
  return true;
}

// After `for<...>` at the cursor: does a function pointer type follow (rather than a trait bound)?
bool for_fn_ptr(Cursor c) {
  c.bump();  // `for`
  int depth = 0;
  while (!c.eof()) {
    const Tok& t = c.tok();
    c.bump();
    if (t.is_punct('<')) {
      ++depth;
    } else if (t.is_punct('>')) {
      if (--depth == 0) break;
    }
  }
  return !c.eof() && fn_ptr_start(c.tok());
}
}  // namespace

bool Parser::type(bool allow_plus) {
  DepthGuard g(*this);
  if (!g.ok) return false;
  if (c_.eof()) return fail_here("expected type");
  const Tok& t = c_.tok();
  size_t m = b_.mark();
  switch (t.kind) {
    case TokKind::Group:
      switch (t.delim()) {
        case Delim::Paren:
          return paren_type(allow_plus);
        case Delim::Bracket:
          return bracket_type();
        case Delim::None:
          if (!group([&] { return type(true); })) return false;
          b_.finish(ast::K::GroupType, m);
          return true;
        case Delim::Brace:
          break;
      }
      break;
    case TokKind::Punct:
      switch (t.punct()) {
        case '&':
          leaf();
          if (c_.is_punct('\'') && !lifetime()) return false;
          eat_ident("mut");
          if (!type(false)) return false;
          b_.finish(ast::K::RefType, m);
          return true;
        case '*':
          leaf();
          if (!eat_ident("const") && !eat_ident("mut"))
            return fail_here("expected `mut` or `const` keyword in raw pointer type");
          if (!type(false)) return false;
          b_.finish(ast::K::PtrType, m);
          return true;
        case '!':
          leaf();
          b_.finish(ast::K::NeverType, m);
          return true;
        case '<':
          if (!path(false)) return false;
          return type_after_path(m, allow_plus);
        case ':':
          if (!c_.is_op("::")) break;
          if (!path(false)) return false;
          return type_after_path(m, allow_plus);
        case '\'':
        case '?':
        case '~':
          if (!bounds_of(allow_plus)) return false;
          b_.finish(ast::K::TraitObjectType, m);
          return true;
        default:
          break;
      }
      break;
    case TokKind::Ident: {
      std::string_view s = t.text();
      if (t.raw()) break;
      if (s == "_") {
        leaf();
        b_.finish(ast::K::InferType, m);
        return true;
      }
      if (fn_ptr_start(t) || (s == "for" && for_fn_ptr(c_))) return fn_ptr_type();
      // A bare trait object that starts with a binder or a bound modifier: `for<'a> Fn(&'a u8)`,
      // `const Trait`, `async Fn()` (the compiler refuses the last two later, not as syntax).
      if (s == "for" || s == "const" || (s == "async" && edition_ >= 2018)) {
        if (!bounds_of(allow_plus)) return false;
        b_.finish(ast::K::TraitObjectType, m);
        return true;
      }
      bool dyn = false;
      if (s == "dyn") {
        // Before 2018 `dyn` is a keyword only where a bound follows: `dyn::x` is a path.
        const Tok* n = c_.peek(1);
        dyn = edition_ >= 2018 || (n && (n->is_punct('\'') || n->is_punct('?') || n->is_ident()));
      }
      if (s == "impl" || dyn) {
        leaf();
        if (!bound_start()) {
          // `impl` or `dyn` without bounds parses; the compiler refuses it after parsing.
          b_.finish(ast::K::Bounds, b_.mark());
        } else if (!bounds_of(allow_plus)) {
          return false;
        }
        if (!allow_plus && c_.is_punct('+')) return fail_here("ambiguous `+` in a type");
        b_.finish(s == "impl" ? ast::K::ImplTraitType : ast::K::DynTraitType, m);
        return true;
      }
      break;
    }
    case TokKind::Literal:
      return fail_here("expected type");
  }
  if (t.is_ident()) {
    if (!path(false)) return false;
    return type_after_path(m, allow_plus);
  }
  return fail_here("expected type");
}

// After a path at `m`: a macro type `path!(..)`, a bare trait object `Trait + Send`, or a PathType.
bool Parser::type_after_path(size_t m, bool allow_plus) {
  if (c_.is_punct('!')) {
    const Tok* g = c_.peek(1);
    if (g && g->is_group() && g->delim() != Delim::None) {
      leaf();
      if (!raw_group()) return false;
      b_.finish(ast::K::MacroCall, m);
      b_.finish(ast::K::MacroType, m);
      return true;
    }
  }
  if (allow_plus && c_.is_punct('+')) return bare_trait_object(m);
  b_.finish(ast::K::PathType, m);
  return true;
}

// A bare trait object whose first bound, a path or a parenthesised bound, was pushed since `m`,
// at the `+` that goes on with the others: `Trait + Send`.
bool Parser::bare_trait_object(size_t m) {
  b_.finish(ast::K::TraitBound, m);
  while (eat_punct('+')) {
    if (!bound_start()) break;
    if (!bound()) return false;
  }
  b_.finish(ast::K::Bounds, m);
  b_.finish(ast::K::TraitObjectType, m);
  return true;
}

// ParenType ( Type )  |  TupleType ( (Type `,`)* Type? )
bool Parser::paren_type(bool allow_plus) {
  size_t m = b_.mark();
  bool tuple = false;
  bool ok = group([&] {
    if (c_.eof()) {
      tuple = true;
      return true;
    }
    if (!type(true)) return false;
    while (!c_.eof()) {
      if (!expect_punct(',')) return false;
      tuple = true;
      if (c_.eof()) break;
      if (!type(true)) return false;
    }
    return true;
  });
  if (!ok) return false;
  // `(Fn(u8) -> u8) + Send`: the parenthesised type is the first bound of a bare trait object.
  if (!tuple && allow_plus && c_.is_punct('+') && paren_bound(b_.top()))
    return bare_trait_object(m);
  b_.finish(tuple ? ast::K::TupleType : ast::K::ParenType, m);
  return true;
}

// SliceType [ Type ]  |  ArrayType [ Type `;` Expr ]
bool Parser::bracket_type() {
  size_t m = b_.mark();
  bool array = false;
  bool ok = group([&] {
    if (!type(true)) return false;
    if (eat_punct(';')) {
      array = true;
      return expr();
    }
    return true;
  });
  if (!ok) return false;
  b_.finish(array ? ast::K::ArrayType : ast::K::SliceType, m);
  return true;
}

// Abi: `extern` literal?
bool Parser::abi() {
  size_t m = b_.mark();
  if (!expect_ident("extern")) return false;
  if (!c_.eof() && c_.tok().is_literal()) leaf();
  b_.finish(ast::K::Abi, m);
  return true;
}

// FnPtrType: ForLifetimes? `unsafe`? Abi? `fn` ( (FnPtrParam | Variadic | `,`)* ) RetType?
bool Parser::fn_ptr_type() {
  size_t m = b_.mark();
  if (c_.is_ident("for") && !for_lifetimes()) return false;
  eat_ident("unsafe");
  if (c_.is_ident("extern") && !abi()) return false;
  if (!expect_ident("fn")) return false;
  if (!c_.is_group(Delim::Paren)) return fail_here("expected `(`");
  bool ok = group([&] {
    while (!c_.eof()) {
      size_t pm = b_.mark();
      if (!outer_attrs()) return false;
      if (c_.is_op("...")) {
        eat_op("...");
        b_.finish(ast::K::Variadic, pm);
      } else {
        const Tok* colon = c_.raw_peek(1);
        const Tok* after = c_.raw_peek(2);
        if (c_.tok().is_ident() && colon && colon->is_punct(':') &&
            !(colon->joint() && after && after->is_punct(':'))) {
          leaf();
          leaf();
        }
        if (!type(true)) return false;
        b_.finish(ast::K::FnPtrParam, pm);
      }
      if (!eat_punct(',')) break;
    }
    return true;
  });
  if (!ok) return false;
  if (c_.is_op("->") && !ret_type(false)) return false;
  b_.finish(ast::K::FnPtrType, m);
  return true;
}

}  // namespace vi
