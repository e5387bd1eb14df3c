// Source files and items: functions and their signatures, structs, enums, unions, traits, trait
// aliases, impls, modules, `use` trees, consts, statics, type aliases, `extern crate`, extern
// blocks, `macro_rules!` definitions and item macro invocations.
#include "platform/syntax/parser.h"

namespace vi {

namespace {
// classify() answers with one of these and item_after_attrs() turns it into a parse method. None
// means no item can start here, while Macro is the fallback for a leading `::` or an ordinary
// identifier, so it is a guess that the caller still has to check for a `!`.
enum class IK : uint8_t {
  None,
  Fn,
  Const,
  Static,
  Struct,
  Enum,
  Union,
  Trait,
  Impl,
  Mod,
  Use,
  Type,
  ExternCrate,
  ExternBlock,
  MacroRules,
  Macro,
};

// Running past the end of the tokens counts as no match, so callers can look ahead without
// checking the length first.
bool word(const Cursor& c, uint32_t k, std::string_view w) {
  const Tok* t = c.peek(k);
  return t && t->is_ident(w);
}

// What item starts at the cursor (after attributes and visibility), decided on a few tokens.
IK classify(const Cursor& c, const Parser& p) {
  // This is pure lookahead on a const cursor. Nothing is consumed, so the method chosen from the
  // result must eat the qualifiers and the item keyword again itself.
  if (c.eof()) return IK::None;
  const Tok& t = c.tok();
  if (!t.is_ident()) return c.is_op("::") ? IK::Macro : IK::None;
  std::string_view s = t.text();
  uint32_t k = 0;
  // `default` is a qualifier only in front of one of these words; otherwise it stays a plain
  // identifier, as in `default!()`. When it qualifies, k becomes 1 and s the next word, so every
  // later lookahead is relative to k. For `default unsafe fn f`, s is `unsafe` and fn_or finds
  // `fn` at index 2.
  if (s == "default") {
    const Tok* n = c.peek(1);
    if (n && n->is_ident()) {
      std::string_view w = n->text();
      if (w == "fn" || w == "const" || w == "async" || w == "unsafe" || w == "extern" ||
          w == "type" || w == "impl" || w == "safe") {
        k = 1;
        s = w;
      }
    }
  }
  // Scans up to five tokens from k, and gives `other` as soon as something appears that cannot
  // stand before `fn`. For `const unsafe extern "C" fn`, indices 0 to 3 are accepted and index 4
  // gives Fn; for `const X: u8`, index 1 already gives Const.
  auto fn_or = [&](IK other) {
    // `const`/`async`/`unsafe`/`safe`/`extern` qualifiers: is this a function?
    for (uint32_t i = k; i < k + 5; ++i) {
      const Tok* n = c.peek(i);
      if (!n) return other;
      if (n->is_ident("fn")) return IK::Fn;
      // A literal is accepted as an ABI string directly after `extern`. The `i > k` test comes
      // first so that `i - 1` cannot wrap below zero.
      if (n->is_literal() && i > k && word(c, i - 1, "extern")) continue;
      if (!(n->is_ident("const") || n->is_ident("async") || n->is_ident("unsafe") ||
            n->is_ident("safe") || n->is_ident("extern")))
        return other;
    }
    return other;
  };
  if (s == "fn") return IK::Fn;
  if (s == "struct") return IK::Struct;
  if (s == "enum") return IK::Enum;
  if (s == "trait") return IK::Trait;
  if (s == "impl") return IK::Impl;
  if (s == "mod") return IK::Mod;
  if (s == "use") return IK::Use;
  if (s == "type") return IK::Type;
  if (s == "const") {
    const Tok* n = c.peek(k + 1);
    if (!n || !n->is_ident()) return IK::None;  // `const { .. }` is a block
    if (n->is_ident("impl")) return IK::Impl;
    return fn_or(IK::Const);
  }
  // `static ||` and `static move ||` are closures, so a `static` item needs a following identifier
  // other than `move`.
  if (s == "static") {
    const Tok* n = c.peek(k + 1);
    return n && n->is_ident() && !n->is_ident("move") ? IK::Static : IK::None;
  }
  // `async {` and `async move` reach a token that fn_or does not accept and end as None, which
  // leaves them to be read as expressions.
  if (s == "async") return fn_or(IK::None);
  if (s == "safe") return word(c, k + 1, "static") ? IK::Static : fn_or(IK::None);
  if (s == "unsafe") {
    const Tok* n = c.peek(k + 1);
    if (!n || !n->is_ident()) return IK::None;  // `unsafe { .. }`
    std::string_view w = n->text();
    if (w == "impl") return IK::Impl;
    if (w == "trait" || w == "auto") return IK::Trait;
    if (w == "mod") return IK::Mod;
    if (w == "static") return IK::Static;
    // An optional ABI string is stepped over to reach the brace. `unsafe extern "C" { .. }` is a
    // block, while `unsafe extern "C" fn` falls through to fn_or.
    if (w == "extern") {
      uint32_t i = k + 2;
      const Tok* a = c.peek(i);
      if (a && a->is_literal()) a = c.peek(++i);
      if (a && a->is_group(Delim::Brace)) return IK::ExternBlock;
    }
    return fn_or(IK::None);
  }
  if (s == "extern") {
    if (word(c, k + 1, "crate")) return IK::ExternCrate;
    uint32_t i = k + 1;
    const Tok* a = c.peek(i);
    if (a && a->is_literal()) a = c.peek(++i);
    if (a && a->is_group(Delim::Brace)) return IK::ExternBlock;
    return fn_or(IK::None);
  }
  if (k != 0) return IK::None;
  // `union` is a contextual word: `union U` starts an item because a non-keyword name follows,
  // whereas `union!(..)` is still a macro call.
  if (s == "union") {
    const Tok* n = c.peek(1);
    return n && n->is_ident() && !p.keyword(n->text()) ? IK::Union : IK::Macro;
  }
  if (s == "auto" && word(c, 1, "trait")) return IK::Trait;
  // A name must follow the `!` for this to be a definition. Without one, the tokens fall through
  // and are treated as an ordinary macro call.
  if (s == "macro_rules") {
    const Tok* b = c.peek(1);
    const Tok* n = c.peek(2);
    if (b && b->is_punct('!') && n && n->is_ident()) return IK::MacroRules;
  }
  return IK::Macro;
}
}  // namespace

// Tells an item from other statements without consuming anything. Macro counts as no item here,
// because classify() gives it for nearly any leading identifier, including the one in `x + 1`.
bool Parser::looks_like_item() const {
  // classify() expects the visibility to be gone already, so `pub` has to be recognised before
  // asking it.
  if (c_.is_ident("pub")) return true;
  // The compiler reads `safe` as a qualifier in item lists only, not among statements.
  if (c_.is_ident("safe")) return false;
  IK k = classify(c_, *this);
  return k != IK::None && k != IK::Macro;
}

// SourceFile: Attr(inner)* Item*
bool Parser::file() {
  // Nodes are built bottom up: mark() remembers a position in the builder, and finish() wraps what
  // was pushed since then into one node. A method that returns false leaves its node unfinished,
  // so callers must stop at once and pass the failure on.
  size_t m = b_.mark();
  item_ctx_ = ItemCtx::Free;
  if (!inner_attrs()) return false;
  while (!c_.eof())
    if (!item()) return false;
  b_.finish(ast::K::SourceFile, m);
  return true;
}

// Modules, traits, impls and function bodies can nest items within items, so each level is counted
// by the guard and excessive nesting fails instead of exhausting the stack.
bool Parser::item() {
  DepthGuard g(*this);
  if (!g.ok) return false;
  // Taken before the attributes, so that the finished item node contains its attributes and
  // visibility. The mark is handed on through item_after_attrs() to the item's own method.
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  return item_after_attrs(m);
}

// The caller has parsed the attributes already and passes the mark from before them. The second
// mark, vm, shows whether vis() pushed anything; if it did, that node is on top of the builder and
// supplies the span for the `pub` errors below.
bool Parser::item_after_attrs(size_t m) {
  size_t vm = b_.mark();
  if (!vis()) return false;
  bool has_vis = b_.mark() != vm;
  switch (classify(c_, *this)) {
    // A function without a body is accepted here in every item context, including free functions;
    // the parser does not judge whether `;` makes sense there.
    case IK::Fn:
      return fn_item_in(m, false);
    case IK::Const:
      return const_item(m);
    case IK::Static:
      return static_item(m);
    case IK::Struct:
      return struct_item(m);
    case IK::Enum:
      return enum_item(m);
    case IK::Union:
      return union_item(m);
    case IK::Trait:
      return trait_item(m);
    case IK::Impl:
      return impl_item(m);
    case IK::Mod:
      return mod_item(m);
    case IK::Use:
      return use_item(m);
    case IK::Type:
      return type_alias(m);
    case IK::ExternCrate:
      return extern_crate(m);
    case IK::ExternBlock:
      return extern_block(m);
    case IK::MacroRules:
      if (has_vis)
        return fail(
            ParseError(span_of(b_.top()), "can't qualify macro_rules invocation with `pub`"));
      return macro_rules(m);
    case IK::Macro: {
      const Tok* bang = c_.peek(1);
      // The second token is `!` in `m!` and `:` in `a::m!`. It is also `:` in `::a::m!`, where the
      // cursor stands on the first colon of the leading `::`.
      bool path_bang = bang && (bang->is_punct('!') || bang->is_punct(':'));
      if (!path_bang) break;
      if (has_vis)
        return fail(ParseError(span_of(b_.top()), "can't qualify macro invocation with `pub`"));
      return macro_item(m);
    }
    case IK::None:
      break;
  }
  // An unchanged mark means that neither attributes nor a visibility came before the failure,
  // which selects the shorter message.
  return fail_here(b_.mark() == m ? "expected item" : "expected item after attributes");
}

// Fn: Attr* Vis? `default`? Sig (Block | `;`)
bool Parser::fn_item(size_t mark) { return fn_item_in(mark, true); }

// body_required decides whether `;` may stand in for the body. The mark comes from the caller, so
// whatever was parsed before the signature ends up inside the Fn node.
bool Parser::fn_item_in(size_t m, bool body_required) {
  if (c_.is_ident("default")) leaf();
  if (!sig()) return false;
  Cursor after;
  // The body may arrive wrapped in an invisible group. In that case the block is parsed from
  // inside the wrapper, and `after` keeps the position at which parsing resumes once the block is
  // done.
  bool invisible = c_.unwrap_invisible_block(after);
  if (c_.is_group(Delim::Brace)) {
    // Items inside a body are free items, whatever encloses the function.
    ItemCtx saved = item_ctx_;
    item_ctx_ = ItemCtx::Free;
    bool ok = block();
    // Restored before the result is checked, so a failed body does not leave the wrong context
    // behind.
    item_ctx_ = saved;
    if (!ok) return false;
    // The tree keeps the brace group alone: a block is one token tree either way.
    if (invisible) c_ = after;
  } else if (!body_required && c_.is_punct(';')) {
    leaf();
  } else {
    return fail_here("expected curly braces");
  }
  b_.finish(ast::K::Fn, m);
  return true;
}

// Sig: `const`? `async`? (`unsafe` | `safe`)? Abi? `fn` ident GenericParams? ( Params ) RetType?
//      WhereClause?
bool Parser::sig() {
  // The qualifiers are read in one fixed order, each at most once. A qualifier out of order is not
  // eaten, so expect_ident("fn") reports it.
  size_t m = b_.mark();
  eat_ident("const");
  if (c_.is_ident("async") && !word(c_, 1, "move")) leaf();
  // `safe` is taken just before `fn` or `extern`, and not after `unsafe`, so the two cannot both
  // appear in one signature.
  if (!eat_ident("unsafe") && c_.is_ident("safe") && (word(c_, 1, "fn") || word(c_, 1, "extern")))
    leaf();
  if (c_.is_ident("extern") && !abi()) return false;
  if (!expect_ident("fn")) return false;
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (!c_.is_group(Delim::Paren)) return fail_here("expected `(`");
  if (!group([&] { return fn_params(); })) return false;
  if (c_.is_op("->") && !ret_type(true)) return false;
  if (c_.is_ident("where") && !where_clause()) return false;
  b_.finish(ast::K::Sig, m);
  return true;
}

// Looks ahead for `self`, `mut self`, `&self`, `&mut self` and the forms with a lifetime. For `&'a
// mut self`, k goes from 1 to 3 past the quote and its identifier, then to 4 past `mut`, where
// `self` is found.
bool Parser::self_param_start() const {
  uint32_t k = 0;
  const Tok* t = c_.raw_peek(0);
  if (!t) return false;
  if (t->is_punct('&')) {
    k = 1;
    const Tok* q = c_.raw_peek(k);
    if (q && q->is_punct('\'')) k += 2;
    const Tok* mu = c_.raw_peek(k);
    if (mu && mu->is_ident("mut")) ++k;
  } else if (t->is_ident("mut")) {
    k = 1;
  }
  const Tok* s = c_.raw_peek(k);
  if (!s || !s->is_ident("self")) return false;
  const Tok* a = c_.raw_peek(k + 1);
  const Tok* b = c_.raw_peek(k + 2);
  // `self::A` begins a path pattern, not a receiver. Two joined colons after `self` rule it out,
  // while the single colon of `self: Box<Self>` is fine.
  return !(a && a->is_punct(':') && a->joint() && b && b->is_punct(':'));
}

// SelfParam: Attr* ( `&` Lifetime? `mut`? `self` | `mut`? `self` (`:` Type)? )
bool Parser::self_param(size_t m) {
  if (eat_punct('&')) {
    if (c_.is_punct('\'') && !lifetime()) return false;
    eat_ident("mut");
    leaf();  // `self`
  } else {
    eat_ident("mut");
    leaf();  // `self`
    if (lone_colon(c_)) {
      leaf();
      if (!type(true)) return false;
    }
  }
  b_.finish(ast::K::SelfParam, m);
  return true;
}

// For 2015 trait methods, which may leave parameters unnamed (`fn f(&self, u8);`): does the
// parameter at the cursor have a `pattern:` before its type?
bool Parser::param_is_named() const {
  Cursor c = c_;
  int angle = 0;
  while (!c.eof()) {
    const Tok& t = c.tok();
    if (t.is_punct(',') && angle == 0) return false;
    if (t.is_punct('<')) ++angle;
    // The depth test keeps the `>` of a `->` outside angle brackets from driving the count
    // negative.
    if (t.is_punct('>') && angle > 0) --angle;
    if (t.is_punct(':')) {
      if (c.is_op("::")) {
        // Together with the bump at the end of the loop this steps over both colons of `::`, so
        // the second one is not mistaken for the end of a pattern.
        c.bump();
      } else if (angle == 0) {
        return true;
      }
    }
    c.bump();
  }
  return false;
}

// The parameter group's content: (SelfParam | Param | Variadic | `,`)*
bool Parser::fn_params() {
  // fn_item_in() sets the context to Free around a body, so a function nested in a trait method
  // does not inherit this allowance.
  bool anonymous_ok = item_ctx_ == ItemCtx::Trait && edition_ < 2018;
  for (bool first = true; !c_.eof(); first = false) {
    size_t pm = b_.mark();
    if (!outer_attrs()) return false;
    // The receiver and the bare `...` are tested before patterns, since the pattern parser would
    // refuse `...` and has no notion of a receiver.
    if (self_param_start()) {
      if (!first) return fail_here("unexpected `self` parameter in function");
      if (!self_param(pm)) return false;
    } else if (c_.is_op("...")) {
      eat_op("...");
      b_.finish(ast::K::Variadic, pm);
    } else if (anonymous_ok && !param_is_named()) {
      if (!type(true)) return false;
      b_.finish(ast::K::Param, pm);
    } else {
      // Alternatives need parentheses in a parameter, so the version without a top-level `|` is
      // used.
      if (!pat_no_top_alt()) return false;
      if (!lone_colon(c_)) return fail_here("expected `:`");
      leaf();
      if (c_.is_op("...")) {
        eat_op("...");
        b_.finish(ast::K::Variadic, pm);
      } else {
        if (!type(true)) return false;
        b_.finish(ast::K::Param, pm);
      }
    }
    if (!eat_punct(',')) break;
  }
  return true;
}

// { Attr(inner)* Item* } of a trait, impl, module or extern block.
bool Parser::item_body(ItemCtx ctx) {
  if (!c_.is_group(Delim::Brace)) return fail_here("expected curly braces");
  ItemCtx saved = item_ctx_;
  item_ctx_ = ctx;
  bool ok = group([&] {
    if (!inner_attrs()) return false;
    while (!c_.eof())
      if (!item()) return false;
    return true;
  });
  item_ctx_ = saved;
  return ok;
}

// Struct: `struct` ident GenericParams? ( WhereClause? { fields } | ( fields ) WhereClause? `;` |
//         WhereClause? `;` )
bool Parser::struct_item(size_t m) {
  leaf();
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  // Once a `where` clause has been read here, only named fields or `;` may follow. A tuple struct
  // takes its clause after the parentheses instead, and also needs a closing `;`.
  if (c_.is_ident("where")) {
    if (!where_clause()) return false;
    if (c_.is_group(Delim::Brace)) {
      if (!group([&] { return named_fields(); })) return false;
    } else if (!expect_punct(';')) {
      return false;
    }
  } else if (c_.is_group(Delim::Brace)) {
    if (!group([&] { return named_fields(); })) return false;
  } else if (c_.is_group(Delim::Paren)) {
    if (!group([&] { return tuple_fields(); })) return false;
    if (c_.is_ident("where") && !where_clause()) return false;
    if (!expect_punct(';')) return false;
  } else if (!eat_punct(';')) {
    return fail_here("expected `where`, `{`, `(`, or `;` after struct name");
  }
  b_.finish(ast::K::Struct, m);
  return true;
}

// StructField (named): Attr* Vis? ident `:` Type (`=` Expr)?
bool Parser::named_fields() {
  while (!c_.eof()) {
    size_t fm = b_.mark();
    if (!outer_attrs() || !vis() || !name()) return false;
    if (!lone_colon(c_)) return fail_here("expected `:`");
    leaf();
    if (!type(true)) return false;
    if (eat_punct('=') && !expr()) return false;
    b_.finish(ast::K::StructField, fm);
    if (!eat_punct(',')) break;
  }
  return true;
}

// StructField (tuple): Attr* Vis? Type
bool Parser::tuple_fields() {
  while (!c_.eof()) {
    size_t fm = b_.mark();
    if (!outer_attrs() || !vis() || !type(true)) return false;
    b_.finish(ast::K::StructField, fm);
    if (!eat_punct(',')) break;
  }
  return true;
}

// Enum: `enum` ident GenericParams? WhereClause? { (Variant | `,`)* }
bool Parser::enum_item(size_t m) {
  leaf();
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!c_.is_group(Delim::Brace)) return fail_here("expected curly braces");
  if (!group([&] { return variants(); })) return false;
  b_.finish(ast::K::Enum, m);
  return true;
}

// Variant: Attr* Vis? ident ( { fields } | ( fields ) )? (`=` Expr)?
bool Parser::variants() {
  while (!c_.eof()) {
    size_t vm = b_.mark();
    if (!outer_attrs() || !vis() || !name()) return false;
    if (c_.is_group(Delim::Brace)) {
      if (!group([&] { return named_fields(); })) return false;
    } else if (c_.is_group(Delim::Paren)) {
      if (!group([&] { return tuple_fields(); })) return false;
    }
    // The discriminant comes after the optional fields, so `A = 1` and `B(u8) = 2` are both
    // accepted.
    if (eat_punct('=') && !expr()) return false;
    b_.finish(ast::K::Variant, vm);
    if (!eat_punct(',')) break;
  }
  return true;
}

// Union: `union` ident GenericParams? WhereClause? { (StructField | `,`)* }
bool Parser::union_item(size_t m) {
  leaf();
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!c_.is_group(Delim::Brace)) return fail_here("expected curly braces");
  if (!group([&] { return named_fields(); })) return false;
  b_.finish(ast::K::Union, m);
  return true;
}

// Trait: `unsafe`? `auto`? `trait` ident GenericParams? (`:` Bounds?)? WhereClause? { .. }
// TraitAlias: `trait` ident GenericParams? `=` Bounds WhereClause? `;`
bool Parser::trait_item(size_t m) {
  // Remembers the first token, `unsafe` or `auto`, before it is eaten, because an alias is
  // recognised much later, at the `=`. For `unsafe auto trait A = B;` the error points at
  // `unsafe`.
  const Tok* qualifier = c_.is_ident("trait") ? nullptr : &c_.tok();
  eat_ident("unsafe");
  eat_ident("auto");
  leaf();  // `trait`
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (c_.is_punct('=')) {
    if (qualifier) {
      return fail(ParseError(qualifier->span, qualifier->is_ident("unsafe")
                                                  ? "trait aliases cannot be `unsafe`"
                                                  : "trait aliases cannot be `auto`"));
    }
    leaf();
    if (!bounds()) return false;
    if (c_.is_ident("where") && !where_clause()) return false;
    if (!expect_punct(';')) return false;
    b_.finish(ast::K::TraitAlias, m);
    return true;
  }
  if (lone_colon(c_)) {
    leaf();
    // The bounds may be empty after the colon, as in `trait T: {}`, so bounds() is called just
    // when one can start.
    if (bound_start() && !bounds()) return false;
  }
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!item_body(ItemCtx::Trait)) return false;
  b_.finish(ast::K::Trait, m);
  return true;
}

// After `impl` `<`: generic parameters, or a qualified path type (`impl <T as X>::Y {}`)? Decided
// as the compiler does, on the tokens right after the `<`.
bool Parser::generics_over_qpath() const {
  const Tok* a = c_.peek(1);  // the cursor is at the `<`
  if (!a) return false;
  if (a->is_punct('>') || a->is_punct('#') || a->is_punct('\'')) return true;
  if (!a->is_ident()) return false;
  if (a->is_ident("const")) {
    const Tok* n = c_.peek(2);
    return n && n->is_ident();
  }
  // Raw lookahead sees the colons one by one, so the joint flag can separate `T:` from `T::`.
  const Tok* b = c_.raw_peek(2);
  if (!b) return false;
  if (b->is_punct(':')) {
    const Tok* b2 = c_.raw_peek(3);
    return !(b->joint() && b2 && b2->is_punct(':'));
  }
  return b->is_punct('>') || b->is_punct(',') || b->is_punct('=');
}

// Impl: `default`? (`const` | `unsafe`)? `impl` GenericParams? `const`? `!`? (Type `for`)? Type
// WhereClause?
//       { Attr(inner)* Item* }
bool Parser::impl_item(size_t m) {
  eat_ident("default");
  if (!eat_ident("const")) eat_ident("unsafe");
  leaf();  // `impl`
  if (c_.is_punct('<') && generics_over_qpath() && !generic_params()) return false;
  if (c_.is_ident("const") && !word(c_, 1, "for")) leaf();
  bool negative = c_.is_punct('!') && c_.peek(1) && !c_.peek(1)->is_group(Delim::Brace);
  if (negative) leaf();  // `impl !Send for S`; `impl ! {}` is an impl of the never type
  // Kept because both errors below are found after the type has been consumed, yet should point at
  // its start.
  SpanId ty_at = c_.here();
  if (!type(true)) return false;
  if (c_.is_ident("for")) {
    // What stands before `for` must be a trait path.
    const ast::Node* tr = b_.top();
    // Here the top of the builder is the type just parsed. It must be a plain path: `impl &A for
    // S` fails the first test, and `impl <T as X>::Y for S` fails the second because its path
    // holds a QSelf.
    if (!tr->is(ast::K::PathType) || tr->kids[0]->find(ast::K::QSelf))
      return fail(ParseError(ty_at, "expected a trait, found type"));
    leaf();
    if (!type(true)) return false;
  } else if (negative) {
    return fail(ParseError(ty_at, "inherent impls cannot be negative"));
  }
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!item_body(ItemCtx::Impl)) return false;
  b_.finish(ast::K::Impl, m);
  return true;
}

// Mod: `unsafe`? `mod` ident ( `;` | { Attr(inner)* Item* } )
bool Parser::mod_item(size_t m) {
  eat_ident("unsafe");
  leaf();  // `mod`
  if (!name()) return false;
  if (!eat_punct(';')) {
    if (!c_.is_group(Delim::Brace)) return fail_here("expected `;` or `{`");
    // A module starts a fresh Free context, whatever surrounds it.
    if (!item_body(ItemCtx::Free)) return false;
  }
  b_.finish(ast::K::Mod, m);
  return true;
}

// Use: `use` UseTree `;`
bool Parser::use_item(size_t m) {
  leaf();
  if (!use_tree() || !expect_punct(';')) return false;
  b_.finish(ast::K::Use, m);
  return true;
}

// UseTree: Path? (`::`)? ( `*` | { (UseTree | `,`)* } | `as` (ident | `_`) )?
bool Parser::use_tree() {
  // Brace lists call use_tree() again for each entry, so `{a::{b::{c}}}` has to be counted against
  // the depth limit.
  DepthGuard g(*this);
  if (!g.ok) return false;
  size_t m = b_.mark();
  auto tail = [&] {  // `*` or `{..}`, after an optional path and `::`
    if (eat_punct('*')) return true;
    if (!c_.is_group(Delim::Brace)) return fail_here("expected identifier");
    return group([&] {
      while (!c_.eof()) {
        if (!use_tree()) return false;
        if (!eat_punct(',')) break;
      }
      return true;
    });
  };
  if (c_.is_punct('*') || c_.is_group(Delim::Brace)) {
    // `::*` and `::{a}` have no path at all. The index 2 looks past the two colons; when an
    // identifier stands there, mod_path() takes the leading `::` itself.
    if (!tail()) return false;
  } else if (c_.is_op("::") && c_.raw_peek(2) && !c_.raw_peek(2)->is_ident()) {
    eat_op("::");
    if (!tail()) return false;
  } else {
    // mod_path() stops before a `::` that no identifier follows. From `a::b::{c}` it reads `a::b`
    // and leaves `::{c}` for the tail.
    if (!mod_path()) return false;
    if (c_.is_op("::")) {
      eat_op("::");
      if (!tail()) return false;
    } else if (eat_ident("as")) {
      if (!eat_ident("_") && !name()) return false;
    }
  }
  b_.finish(ast::K::UseTree, m);
  return true;
}

// Const: `default`? `const` (ident | `_`) GenericParams? `:` Type (`=` Expr)? WhereClause? `;`
bool Parser::const_item(size_t m) {
  eat_ident("default");
  leaf();  // `const`
  // `_` is tried before name(), which is meant for real names and refuses keywords.
  if (!eat_ident("_") && !name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (!lone_colon(c_)) return fail_here("missing type for `const` item");
  leaf();
  if (!type(true)) return false;
  // The value is optional in the grammar, which lets trait constants such as `const N: u8;`
  // through; the check for a value where one is needed is not made here.
  if (eat_punct('=') && !expr()) return false;
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!expect_punct(';')) return false;
  b_.finish(ast::K::Const, m);
  return true;
}

// Static: (`safe` | `unsafe`)? `static` `mut`? ident `:` Type (`=` Expr)? `;`
bool Parser::static_item(size_t m) {
  if (!eat_ident("safe")) eat_ident("unsafe");
  leaf();  // `static`
  eat_ident("mut");
  if (!name()) return false;
  if (!lone_colon(c_)) return fail_here("missing type for `static` item");
  leaf();
  if (!type(true)) return false;
  if (eat_punct('=') && !expr()) return false;
  if (!expect_punct(';')) return false;
  b_.finish(ast::K::Static, m);
  return true;
}

// TypeAlias: `default`? `type` ident GenericParams? (`:` Bounds)? WhereClause? (`=` Type)?
//            WhereClause? `;`
bool Parser::type_alias(size_t m) {
  eat_ident("default");
  leaf();  // `type`
  if (!name()) return false;
  if (c_.is_punct('<') && !generic_params()) return false;
  if (lone_colon(c_)) {
    leaf();
    if (bound_start() && !bounds()) return false;
  }
  // A `where` clause is accepted on either side of the `=`, hence the same test twice.
  if (c_.is_ident("where") && !where_clause()) return false;
  if (eat_punct('=') && !type(true)) return false;
  if (c_.is_ident("where") && !where_clause()) return false;
  if (!expect_punct(';')) return false;
  b_.finish(ast::K::TypeAlias, m);
  return true;
}

// ExternCrate: `extern` `crate` (ident | `self`) (`as` (ident | `_`))? `;`
bool Parser::extern_crate(size_t m) {
  // These two take `extern` and `crate`, which classify() has already seen.
  leaf();
  leaf();
  if (!eat_ident("self") && !name()) return false;
  if (eat_ident("as") && !eat_ident("_") && !name()) return false;
  if (!expect_punct(';')) return false;
  b_.finish(ast::K::ExternCrate, m);
  return true;
}

// ExternBlock: `unsafe`? Abi { Attr(inner)* Item* }
bool Parser::extern_block(size_t m) {
  eat_ident("unsafe");
  if (!abi() || !item_body(ItemCtx::Extern)) return false;
  b_.finish(ast::K::ExternBlock, m);
  return true;
}

// MacroRules: `macro_rules` `!` ident raw-group `;`?   (`;` required after `(..)` and `[..]`)
bool Parser::macro_rules(size_t m) {
  leaf();
  leaf();
  if (!name()) return false;
  if (c_.eof() || !c_.tok().is_group() || c_.tok().delim() == Delim::None)
    return fail_here("expected one of: `(`, `[`, `{`");
  // Read before raw_group() moves the cursor past the group; afterwards the delimiter that decides
  // about the `;` would be out of reach.
  bool brace = c_.tok().delim() == Delim::Brace;
  if (!raw_group()) return false;
  if (!brace && !expect_punct(';')) return false;
  b_.finish(ast::K::MacroRules, m);
  return true;
}

// MacroItem: Attr* MacroCall `;`?   (`;` required after `(..)` and `[..]`)
bool Parser::macro_item(size_t m) {
  // A second mark after the attributes, so MacroCall covers the path, `!` and group, while
  // MacroItem, finished at m, also holds the attributes and the `;`.
  size_t cm = b_.mark();
  if (!path(true)) return false;
  if (!expect_punct('!')) return false;
  if (c_.eof() || !c_.tok().is_group() || c_.tok().delim() == Delim::None)
    return fail_here("expected one of: `(`, `[`, `{`");
  bool brace = c_.tok().delim() == Delim::Brace;
  if (!raw_group()) return false;
  b_.finish(ast::K::MacroCall, cm);
  if (!brace && !expect_punct(';')) return false;
  b_.finish(ast::K::MacroItem, m);
  return true;
}

}  // namespace vi
