// Patterns: identifiers with binding modes and `@` subpatterns, wildcards, rests, literals
// (negative ones included), ranges, references, structs, tuple structs, tuples, slices, paths,
// or-patterns, macros, `box` and invisible groups.
#include "platform/syntax/parser.h"

namespace vi {

using ast::K;

namespace {

// `|` that separates alternatives (not `||`, not `|=`).
bool alt_bar(const Cursor& c) { return c.is_punct('|') && !c.is_op("||") && !c.is_op("|="); }

// A range pattern written with `...` (before 2021), which `&` may take without parentheses.
bool dots3(const ast::Node* range) {
  for (uint32_t i = 0; i + 2 < range->n; ++i)
    if (range->child(i)->is_punct('.')) return range->child(i + 2)->is_punct('.');
  return false;
}
}  // namespace

// Pat: `|`? PatNoTopAlt (`|` PatNoTopAlt)*
bool Parser::pat() {
  // A single pattern without a leading bar keeps its own node. `A | B` becomes an OrPat, and so
  // does `| A`, although it has one alternative.
  size_t m = b_.mark();
  bool lead = alt_bar(c_);
  if (lead) leaf();
  if (!pat_no_top_alt()) return false;
  bool alts = false;
  while (alt_bar(c_)) {
    leaf();
    if (!pat_no_top_alt()) return false;
    alts = true;
  }
  // alt_bar() does not match `||`, so the loop stops there and the mistake gets its own message.
  if (c_.is_op("||")) return fail_msg("unexpected token `||` in pattern");
  if (lead || alts) b_.finish(K::OrPat, m);
  return true;
}

bool Parser::pat_no_top_alt() {
  DepthGuard g(*this);
  if (!g.ok) return false;
  size_t m = b_.mark();
  if (c_.eof()) return fail_msg("expected pattern");
  const Tok& t = c_.tok();
  switch (t.kind) {
    case TokKind::Literal:
      leaf();
      b_.finish(K::LitPat, m);
      return pat_range_rest(m);
    case TokKind::Group:
      switch (t.delim()) {
        case Delim::Paren:
          return pat_paren(m);
        case Delim::Bracket:
          if (!group([&] { return pat_list(); })) return false;
          b_.finish(K::SlicePat, m);
          return true;
        case Delim::None:
          if (!group([&] { return pat(); })) return false;
          b_.finish(K::GroupPat, m);
          return true;
        case Delim::Brace:
          return fail_expected("pattern");
      }
      break;
    case TokKind::Punct:
      switch (t.punct()) {
        case '&':
          // RefPat: `&` `mut`? Pat, whose operand is no range: `&0..=5` needs parentheses (the old
          // `&0...5` does not).
          leaf();
          eat_ident("mut");
          if (!pat_no_top_alt()) return false;
          if (b_.top()->is(K::RangePat) && !b_.top()->child(0)->is_leaf() && !dots3(b_.top()))
            return fail_at(span_of(b_.top()),
                           "the range pattern here has ambiguous interpretation");
          b_.finish(K::RefPat, m);
          return true;
        case '-':
          leaf();
          if (c_.eof() || !c_.tok().is_literal()) return fail_expected("literal");
          leaf();
          b_.finish(K::LitPat, m);
          return pat_range_rest(m);
        case '.':
          if (c_.is_op("...")) return fail_msg("range-to patterns with `...` are not allowed");
          if (c_.is_op("..=")) {
            eat_op("..=");
            if (!pat_range_end()) return false;
            b_.finish(K::RangePat, m);
            return true;
          }
          if (c_.is_op("..")) {
            eat_op("..");
            if (pat_range_end_start()) {
              if (!pat_range_end()) return false;
              b_.finish(K::RangePat, m);
            } else {
              b_.finish(K::RestPat, m);
            }
            return true;
          }
          break;
        case '<':
          return pat_after_path(m);
        case ':':
          if (c_.is_op("::")) return pat_after_path(m);
          break;
        default:
          break;
      }
      return fail_expected("pattern");
    case TokKind::Ident:
      break;
  }
  std::string_view s = t.text();
  if (!t.raw()) {
    if (s == "_") {
      leaf();
      b_.finish(K::WildPat, m);
      return true;
    }
    if (s == "true" || s == "false") {
      leaf();
      b_.finish(K::LitPat, m);
      return true;
    }
    if (s == "ref" || s == "mut") return pat_ident();
    if (s == "box") {
      leaf();
      if (!pat_no_top_alt()) return false;
      b_.finish(K::BoxPat, m);
      return true;
    }
    if (path_keyword(s)) return pat_after_path(m);
  }
  // An identifier binds, unless what follows makes it a path: `A::B`, `S(..)`, `S { .. }`, `m!()`,
  // `A..=B`.
  Cursor after = c_;
  after.bump();
  bool path_like = after.is_op("::") || after.is_group(Delim::Paren) ||
                   after.is_group(Delim::Brace) || (after.is_punct('!') && !after.is_op("!=")) ||
                   after.is_op("..");
  if (path_like) return pat_after_path(m);
  return pat_ident();
}

// IdentPat: `ref`? `mut`? ident (`@` PatNoTopAlt)?
bool Parser::pat_ident() {
  // Takes its own mark, so attributes or a `box` read by the caller stay outside the IdentPat
  // node.
  size_t m = b_.mark();
  eat_ident("ref");
  eat_ident("mut");
  if (!name()) return false;
  if (c_.is_punct('@')) {
    leaf();
    if (!pat_no_top_alt()) return false;
  }
  b_.finish(K::IdentPat, m);
  return true;
}

// A pattern that starts with a path: PathPat, MacroPat, StructPat, TupleStructPat, or a range with
// a path bound.
bool Parser::pat_after_path(size_t m) {
  if (!path(true)) return false;
  if (c_.is_punct('!') && !c_.is_op("!=")) {
    if (!macro_call_rest(m)) return false;
    b_.finish(K::MacroPat, m);
    return true;
  }
  if (c_.is_group(Delim::Brace)) {
    if (!group([&] { return pat_fields(); })) return false;
    b_.finish(K::StructPat, m);
    return true;
  }
  if (c_.is_group(Delim::Paren)) {
    if (!group([&] { return pat_list(); })) return false;
    b_.finish(K::TupleStructPat, m);
    return true;
  }
  // The path becomes a node of its own first, so that in `A..=B` it can serve as the first child
  // of the RangePat.
  b_.finish(K::PathPat, m);
  return pat_range_rest(m);
}

// After a range's start at `m` (a LitPat or PathPat): `..=` End | `...` End | `..` End?
bool Parser::pat_range_rest(size_t m) {
  // This one test covers `..`, `..=` and `...`, so a pattern with no range after it is left as it
  // is and counts as success.
  if (!c_.is_op("..")) return true;
  if (c_.is_op("..=") || c_.is_op("...")) {
    // eat_op() moves the cursor, so a copy is kept to report a missing end at the operator.
    Cursor at = c_;
    eat_op(c_.is_op("...") ? "..." : "..=");
    if (!pat_range_end_start()) return fail_at(at.here(), "inclusive range with no end");
    if (!pat_range_end()) return false;
  } else {
    eat_op("..");
    if (pat_range_end_start() && !pat_range_end()) return false;
  }
  b_.finish(K::RangePat, m);
  return true;
}

// Keywords that cannot start a path are no bound. In the match arm `0.. if x`, `if` gives false,
// so the range stays open and the guard is left for the caller.
bool Parser::pat_range_end_start() const {
  if (c_.eof()) return false;
  const Tok& t = c_.tok();
  if (t.is_literal() || t.is_punct('-') || t.is_punct('<') || c_.is_op("::")) return true;
  if (!t.is_ident()) return false;
  std::string_view s = t.text();
  return t.raw() || !keyword(s) || path_keyword(s);
}

// A range bound: `-`? literal (a LitPat) or a path (a PathPat).
bool Parser::pat_range_end() {
  size_t m = b_.mark();
  if (c_.is_punct('-') || (!c_.eof() && c_.tok().is_literal())) {
    eat_punct('-');
    if (c_.eof() || !c_.tok().is_literal()) return fail_expected("literal");
    leaf();
    b_.finish(K::LitPat, m);
    return true;
  }
  if (!path(true)) return false;
  b_.finish(K::PathPat, m);
  return true;
}

// ParenPat ( Pat )  |  TuplePat ( (Pat `,`)* Pat? )    (`(..)` is a tuple)
bool Parser::pat_paren(size_t m) {
  uint32_t count = 0;
  bool comma = false;
  bool rest = false;
  bool ok = group([&] {
    while (!c_.eof()) {
      if (!pat()) return false;
      // Holds the answer for the last element, which is enough because it matters when there is
      // just one. `(a)` is a ParenPat, while `(a,)`, `(..)` and `()` are tuples.
      rest = b_.top()->is(K::RestPat);
      ++count;
      if (!eat_punct(',')) break;
      comma = true;
    }
    return true;
  });
  if (!ok) return false;
  b_.finish(count == 1 && !comma && !rest ? K::ParenPat : K::TuplePat, m);
  return true;
}

// Patterns separated by commas, a trailing comma allowed: the content of a slice or tuple-struct
// pattern.
bool Parser::pat_list() {
  while (!c_.eof()) {
    if (!pat()) return false;
    if (!eat_punct(',')) break;
  }
  return true;
}

// The content of a struct pattern: (FieldPat `,`)* (FieldPat | Attr* `..`)?
bool Parser::pat_fields() {
  while (!c_.eof()) {
    size_t m = b_.mark();
    if (!outer_attrs()) return false;
    if (c_.is_op("..")) {
      if (b_.mark() != m) return fail_expected("identifier");
      eat_op("..");
      b_.finish(K::RestPat, m);
      // `..` must close the list, so even a comma after it is an error.
      if (!c_.eof()) return fail_expected("`}`");
      return true;
    }
    Cursor after = c_;
    if (!after.eof()) after.bump();
    // A field is written in full when a name or a tuple index is followed by a single colon, as in
    // `x: p` or `0: p`. Otherwise it is shorthand such as `ref x` or `box x`, where the binding
    // also names the field.
    bool named = !c_.eof() && (c_.tok().is_literal() || c_.tok().is_ident()) && lone_colon(after);
    if (named) {
      if (c_.tok().is_literal()) {
        leaf();
      } else if (!name()) {
        return false;
      }
      leaf();  // `:`
      if (!pat()) return false;
    } else {
      // Marked after the attributes, so they belong to the FieldPat and not to the BoxPat.
      size_t bm = b_.mark();
      bool boxed = eat_ident("box");
      if (!pat_ident()) return false;
      if (boxed) b_.finish(K::BoxPat, bm);
    }
    b_.finish(K::FieldPat, m);
    if (!eat_punct(',')) break;
  }
  return true;
}

}  // namespace vi
