// Generic parameters, `for<..>` binders, where clauses and bounds (`?Sized`, `for<'a> Fn(&'a T)`,
// `(Trait)`, `~const`, `use<'a, T>`, lifetimes).
#include "platform/syntax/parser.h"

namespace vi {

namespace {
// Can a where predicate start here: an attribute, a lifetime, or what the compiler takes as the
// start of a type (so not `const` or `async`, which begin no type there).
bool where_pred_start(const Cursor& c, const Parser& p) {
  if (c.eof()) return false;
  const Tok& t = c.tok();
  switch (t.kind) {
    case TokKind::Group:
      // A brace group is the body of the item that follows the clause, so it ends the predicate
      // list. Other groups can open a type such as `(A, B)` or `[T]`.
      return t.delim() != Delim::Brace;
    case TokKind::Literal:
      return false;
    case TokKind::Punct:
      switch (t.punct()) {
        case '#':
        case '\'':
        case '!':
        case '*':
        case '&':
        case '?':
        case '<':
          return true;
        case ':':
          // A single `:` starts no predicate, but `::` begins a global path such as
          // `::std::string::String`.
          return c.is_op("::");
        default:
          return false;
      }
    case TokKind::Ident:
      break;
  }
  std::string_view s = t.text();
  // The raw test comes first because `r#fn` is an ordinary name even though its text may match a
  // keyword.
  if (t.raw() || !p.keyword(s)) return true;
  return keyword_has(s, keywords::Type, p.edition());
}
}  // namespace

// GenericParams: `<` (param `,`)* param? `>`
bool Parser::generic_params() {
  size_t m = b_.mark();
  if (!expect_punct('<')) return false;
  while (!c_.is_punct('>')) {
    if (c_.eof()) return fail_here("expected `>`");
    if (!generic_param()) return false;
    // A comma is needed between parameters but optional before `>`, so `<T,>` passes and `<T U>`
    // fails at `U`.
    if (!eat_punct(',') && !c_.is_punct('>')) return fail_here("expected `,` or `>`");
  }
  leaf();
  b_.finish(ast::K::GenericParams, m);
  return true;
}

// LifetimeParam | TypeParam | ConstParam, each with its attributes.
bool Parser::generic_param() {
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  if (c_.is_punct('\'')) {
    if (!lifetime()) return false;
    if (lone_colon(c_)) {
      leaf();
      // The list may be empty and may end in `+`. For `'a: 'b + 'c` the loop takes `'b`, `+` and
      // `'c`, then leaves the `,` or `>` to generic_params().
      while (c_.is_punct('\'') || c_.is_punct('+')) {
        if (c_.is_punct('+')) {
          leaf();
        } else if (!lifetime()) {
          return false;
        }
      }
    }
    b_.finish(ast::K::LifetimeParam, m);
    return true;
  }
  if (c_.is_ident("const")) {
    leaf();
    if (!name() || !expect_punct(':') || !type(true)) return false;
    if (eat_punct('=')) {
      // `= M` takes the path branch, while `= 3`, `= -1`, `= true`, `= { M }` and end of input go
      // to const_arg().
      if (!c_.eof() && !c_.tok().is_group(Delim::Brace) && !c_.tok().is_literal() &&
          !c_.tok().is_punct('-') && !c_.is_ident("true") && !c_.is_ident("false")) {
        // A default naming another constant: `const N: usize = M`.
        size_t am = b_.mark();
        if (!path(true)) return false;
        b_.finish(ast::K::PathExpr, am);
        // Both nodes start at the same mark, so the one finished last encloses the other: ConstArg
        // holds PathExpr. The order of these two calls sets that nesting.
        b_.finish(ast::K::ConstArg, am);
      } else if (!const_arg()) {
        return false;
      }
    }
    b_.finish(ast::K::ConstParam, m);
    return true;
  }
  if (!name()) return false;
  if (lone_colon(c_)) {
    leaf();
    // `T:` with nothing after the colon is accepted. The bound_start() test is needed because
    // bounds_of() reports an error on an empty list.
    if (bound_start() && !bounds()) return false;
  }
  if (eat_punct('=') && !type(true)) return false;
  b_.finish(ast::K::TypeParam, m);
  return true;
}

// ForLifetimes: `for` GenericParams
bool Parser::for_lifetimes() {
  size_t m = b_.mark();
  if (!expect_ident("for")) return false;
  if (!c_.is_punct('<')) return fail_here("expected `<`");
  // The binder reuses the whole parameter list parser, so a GenericParams node sits inside
  // ForLifetimes and `for<>` is accepted.
  if (!generic_params()) return false;
  b_.finish(ast::K::ForLifetimes, m);
  return true;
}

// WhereClause: `where` (WherePred `,`)* WherePred?
bool Parser::where_clause() {
  size_t m = b_.mark();
  if (!expect_ident("where")) return false;
  // Testing the start before each predicate lets both `where {` and `where T: Copy, {` stop at the
  // brace without an error.
  while (where_pred_start(c_, *this)) {
    if (!where_pred()) return false;
    if (!eat_punct(',')) break;
  }
  b_.finish(ast::K::WhereClause, m);
  return true;
}

// WherePred: Attr* ForLifetimes? Type `:` Bounds?  |  Attr* Lifetime `:` (Lifetime | `+`)*
bool Parser::where_pred() {
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  if (c_.is_punct('\'')) {
    if (!lifetime() || !expect_punct(':')) return false;
    while (c_.is_punct('\'') || c_.is_punct('+')) {
      if (c_.is_punct('+')) {
        leaf();
      } else if (!lifetime()) {
        return false;
      }
    }
    b_.finish(ast::K::WherePred, m);
    return true;
  }
  // for_lifetimes() consumes tokens, so it runs only once the lookahead has seen `for` and `<`.
  // The condition holds only when the binder fails; a good binder falls through to the type.
  if (c_.is_ident("for") && c_.peek(1) && c_.peek(1)->is_punct('<') && !for_lifetimes())
    return false;
  if (!type(true)) return false;
  // Unlike in a type parameter, the colon is required here, though the bounds after it may still
  // be empty.
  if (!lone_colon(c_)) return fail_here("expected `:`");
  leaf();
  if (bound_start() && !bounds()) return false;
  b_.finish(ast::K::WherePred, m);
  return true;
}

bool Parser::bounds() { return bounds_of(true); }

// Bounds: bound (`+` bound)* `+`?   (one bound only where a `+` would be ambiguous)
bool Parser::bounds_of(bool allow_plus) {
  size_t m = b_.mark();
  if (!bound_start()) return fail_here("expected one of: lifetime, trait bound");
  while (true) {
    if (!bound()) return false;
    // With allow_plus false the `+` is not even consumed: for `A + B` only `A` is read, and the
    // caller resumes at `+`.
    if (!allow_plus || !eat_punct('+')) break;
    if (!bound_start()) break;  // a trailing `+`
  }
  b_.finish(ast::K::Bounds, m);
  return true;
}

bool Parser::bound_start() const {
  if (c_.eof()) return false;
  const Tok& t = c_.tok();
  if (t.is_group(Delim::Paren) || t.is_group(Delim::None)) return true;
  if (t.is_punct()) {
    return t.is_punct('\'') || t.is_punct('?') || t.is_punct('~') || t.is_punct('!') ||
           c_.is_op("::");
  }
  if (!t.is_ident()) return false;
  std::string_view s = t.text();
  // Keywords that can begin a path pass here, as do `for` and `const`, which bound() handles as a
  // binder and a modifier.
  if (t.raw() || s == "for" || s == "const" || s == "Self" || s == "self" || s == "super" ||
      s == "crate" || s == "$crate")
    return true;
  if (s == "use" || s == "async") return true;
  return !keyword(s);
}

// One bound: Lifetime | UseBound | TraitBound
bool Parser::bound() {
  DepthGuard g(*this);
  if (!g.ok) return false;
  size_t m = b_.mark();
  // A lifetime returns directly, so it gets no TraitBound wrapper.
  if (c_.is_punct('\'')) return lifetime();
  if (c_.is_ident("use") && c_.peek(1) && c_.peek(1)->is_punct('<')) {
    // UseBound: `use` `<` (Lifetime | ident | `Self` | `,`)* `>`
    leaf();
    leaf();
    while (!c_.is_punct('>')) {
      if (c_.is_punct('\'')) {
        if (!lifetime()) return false;
      } else if (!c_.eof() && c_.tok().is_ident()) {
        leaf();
      } else {
        return fail_here("expected one of: lifetime, identifier, `>`");
      }
      if (!eat_punct(',') && !c_.is_punct('>')) return fail_here("expected `,` or `>`");
    }
    leaf();
    b_.finish(ast::K::UseBound, m);
    return true;
  }
  if (c_.is_group(Delim::Paren) || c_.is_group(Delim::None)) {
    // The group holds one bound, parsed by recursion, which is why the depth guard is taken above.
    // `(Clone)` gives a TraitBound inside a TraitBound.
    if (!group([&] { return bound(); })) return false;
    b_.finish(ast::K::TraitBound, m);
    return true;
  }
  bool binder = c_.is_ident("for");
  if (binder && !for_lifetimes()) return false;
  if (binder && c_.is_punct('?'))
    return fail_here("`for<...>` binder not allowed with `?` trait polarity modifier");
  // Modifiers, in the compiler's order: constness, asyncness, polarity.
  std::string_view constness;
  if (c_.is_punct('~') && c_.peek(1) && c_.peek(1)->is_ident("const")) {
    constness = "~const";
    leaf();
    leaf();
  } else if (eat_ident("const")) {
    constness = "const";
  }
  // The edition is tested first so that in 2015 `async` stays unread and is left for path() to
  // take as a name.
  bool async = edition_ >= 2018 && eat_ident("async");
  if (c_.is_punct('?') && (async || !constness.empty())) {
    std::string what(constness);
    // For `~const async ?Sized` this builds `~const async`; with no constness it is just `async`.
    if (async) what += what.empty() ? "async" : " async";
    return fail_here("`" + what + "` trait not allowed with `?` trait polarity modifier");
  }
  // At most one polarity mark is taken, since `!` is tried only when there was no `?`.
  if (!eat_punct('?')) eat_punct('!');
  // A binder is read before the modifiers, so a `for` still standing here, as in `?for<'a>
  // Tr<'a>`, is in the wrong place and gets its own message.
  if (c_.is_ident("for"))
    return fail_here("`for<...>` binder should be placed before trait bound modifiers");
  if (!path(false)) return false;
  b_.finish(ast::K::TraitBound, m);
  return true;
}

}  // namespace vi
