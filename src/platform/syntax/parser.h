// The Rust parser: token streams in, lossless syntax trees (node.h, kinds.def) out.
//
// Grammar productions are member functions of `Parser`, one per production, spread over one file
// per grammar area (parse_item.cc, parse_type.cc, parse_expr.cc, parse_pat.cc, ...). A production
// pushes the node it parsed onto the builder's stack and returns true, or records the error and
// returns false; callers stop at the first error. The public `parse_*` functions wrap that for
// other subsystems.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/syntax/node.h"
#include "platform/token/keywords.h"
#include "platform/token/token.h"

namespace vi {

// A message of a parse error, located from `start` to `end`.
struct ErrorMsg {
  SpanId start = kCallSite;
  SpanId end = kCallSite;
  std::string text;
};

// A parse error: one or more messages, in order.
struct ParseError {
  std::vector<ErrorMsg> msgs;

  ParseError() = default;
  ParseError(SpanId sp, std::string text) { msgs.push_back({sp, sp, std::move(text)}); }
  ParseError(SpanId start, SpanId end, std::string text) {
    msgs.push_back({start, end, std::move(text)});
  }
  bool empty() const { return msgs.empty(); }
  void combine(ParseError other) {
    for (auto& m : other.msgs) msgs.push_back(std::move(m));
  }
};

// A reading position in one token sequence: the top-level stream, or the content of one group.
struct Cursor {
  const Tok* toks = nullptr;
  uint32_t pos = 0;
  uint32_t end = 0;
  SpanId end_span = kCallSite;  // where "end of input" is: the closing delimiter, or the call site

  Cursor() = default;
  Cursor(std::span<const Tok> ts, SpanId end_sp = kCallSite)
      : toks(ts.data()), pos(0), end(uint32_t(ts.size())), end_span(end_sp) {}

  bool eof() const { return pos >= end; }
  const Tok& tok() const { return toks[pos]; }  // requires !eof()
  // The token `k` token trees ahead (a group counts as one tree), or null past the end.
  const Tok* peek(uint32_t k = 0) const {
    uint32_t p = pos;
    for (; k > 0 && p < end; --k) p = next(p);
    return p < end ? &toks[p] : nullptr;
  }
  // The raw token `k` tokens ahead without skipping groups; for joint punctuation.
  const Tok* raw_peek(uint32_t k) const { return pos + k < end ? &toks[pos + k] : nullptr; }
  uint32_t next(uint32_t p) const {
    return p + 1 + (toks[p].is_group() ? toks[p].group_size() : 0);
  }
  void bump() { pos = next(pos); }
  // The content of the group at the current position (which must be a group).
  Cursor inner() const {
    Cursor c;
    c.toks = toks;
    c.pos = pos + 1;
    c.end = pos + 1 + tok().group_size();
    c.end_span = tok().close;
    return c;
  }
  std::span<const Tok> rest() const { return {toks + pos, end - pos}; }
  // A function body written through a macro fragment (`$body:block`) reaches a proc macro as an
  // invisible group around the brace group. If the current token is such a group, moves onto the
  // brace group inside it, so that the caller reads it as the body; `after` receives the position
  // past the invisible group.
  bool unwrap_invisible_block(Cursor& after) {
    if (eof() || !tok().is_group(Delim::None)) return false;
    Cursor in = inner();
    if (in.eof() || !in.tok().is_group(Delim::Brace) || in.next(in.pos) != in.end) return false;
    after = *this;
    after.bump();
    *this = in;
    return true;
  }

  bool is_ident(std::string_view s) const { return !eof() && tok().is_ident(s); }
  bool is_punct(char c) const { return !eof() && tok().is_punct(c); }
  // The punctuation sequence `op` (e.g. "::", "->", "..="), joint within, at the current position.
  bool is_op(std::string_view op) const;
  bool is_group(Delim d) const { return !eof() && tok().is_group(d); }

  // The span for an error at this position: the current token's (a group's opening delimiter), or
  // the end span when exhausted.
  SpanId here() const { return eof() ? end_span : (tok().is_group() ? tok().open : tok().span); }
  // A position error: at the current token with `msg`, or at the end with "unexpected end of input,
  // " before `msg`.
  ParseError error(std::string_view msg) const;
};

// A single `:`, not the start of `::`.
inline bool lone_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }

// The keywords that may stand as path segments.
inline bool path_keyword(std::string_view s) {
  return keyword_has(s, keywords::Path) || s == "$crate";
}

// Remembers the alternatives tested at one position, to report "expected one of: ..." when none
// matched.
class Lookahead {
 public:
  explicit Lookahead(const Cursor& c) : c_(c) {}
  // Tests the current token with `pred`; remembers `display` when it fails.
  template <class Pred>
  bool peek(std::string_view display, Pred pred) {
    if (!c_.eof() && pred(c_.tok())) return true;
    tested_.push_back(display);
    return false;
  }
  bool peek_ident(std::string_view word, std::string_view display) {
    return peek(display, [&](const Tok& t) { return t.is_ident(word); });
  }
  bool peek_punct(char ch, std::string_view display) {
    return peek(display, [&](const Tok& t) { return t.is_punct(ch); });
  }
  // "expected X", "expected X or Y", "expected one of: X, Y, Z", placed as a position error.
  ParseError error() const;

 private:
  const Cursor& c_;
  std::vector<std::string_view> tested_;
};

class Parser {
 public:
  // Nesting deeper than this (groups, expressions, types, patterns) is a parse error.
  static constexpr uint32_t kMaxDepth = 1200;

  Parser(Arena& a, Cursor c) : b_(a), c_(c) {}

  Cursor& cursor() { return c_; }
  ast::Builder& builder() { return b_; }
  const ParseError& error() const { return err_; }
  ParseError take_error() { return std::move(err_); }
  bool failed() const { return !err_.empty(); }
  // The edition whose rules apply: 2015 (`async`, `await`, `dyn`, `try` are identifiers), 2018,
  // 2021 (the default) or 2024 (`gen` is reserved).
  void set_edition(uint16_t e) { edition_ = e; }
  uint16_t edition() const { return edition_; }
  // Reads a function whose context is not told as edition 2015 reads one: 2015's keywords, and,
  // as in a trait, parameters without patterns (`fn f(&self, u8)`).
  void read_as_edition_2015_item() {
    set_edition(2015);
    item_ctx_ = ItemCtx::Trait;
  }
  // Also refuses what the compiler refuses in the parser's edition and the parser otherwise lets
  // pass: let chains before 2024, lifetimes and labels named after a keyword (`'fn`, `'gen` in
  // 2024). Off unless asked for: a proc macro is not told its caller's edition, so it reads every
  // item as leniently as the keywords it assumes allow.
  void set_edition_checks(bool on) { edition_checks_ = on; }
  // `is_keyword` for the parser's edition.
  bool keyword(std::string_view s) const;

  // Entry points for other subsystems: each parses at the cursor and returns the node, or null with
  // error() set. They leave the cursor after what they parsed; check `cursor().eof()` for
  // leftovers.
  ast::Node* parse_file();  // inner attributes and items, to the end
  ast::Node* parse_item();  // one item with its outer attributes
  ast::Node* parse_fn();    // a function item: Attr* Vis? Sig Block, nothing else
  ast::Node* parse_expr();  // one expression (ends at a top-level `,`)
  ast::Node* parse_type();
  ast::Node* parse_pat();        // a pattern, or-patterns included
  ast::Node* parse_path();       // a type-style path (generic args without `::`)
  ast::Node* parse_expr_path();  // an expression-style path (turbofish `::<>`)
  ast::Node* parse_stmt();
  ast::Node* parse_block();  // a brace group parsed as a Block
  ast::Node* parse_vis();    // returns null without error when there is no visibility
  ast::Node* parse_sig();

  // Helpers for grammar code
  // -----------------------------------------------------------------------
  bool fail(ParseError e) {
    if (err_.empty()) err_ = std::move(e);
    return false;
  }
  bool fail_here(std::string_view msg) { return fail(c_.error(msg)); }
  void leaf() {  // pushes the current token as a leaf and advances
    b_.leaf(c_.tok());
    c_.bump();
  }
  bool eat_ident(std::string_view s) {
    if (!c_.is_ident(s)) return false;
    leaf();
    return true;
  }
  bool eat_punct(char ch) {
    if (!c_.is_punct(ch)) return false;
    leaf();
    return true;
  }
  bool eat_op(std::string_view op);  // pushes op.size() leaves
  bool expect_ident(std::string_view s);
  bool expect_punct(char ch);
  bool expect_op(std::string_view op);
  // Pushes the raw token trees of the current group as a raw Group node and advances; fails only
  // when the groups nest deeper than kMaxDepth.
  bool raw_group();
  // Parses the content of the group at the cursor with `inner` (a member production), fails with
  // "unexpected token" at the first token it left, and pushes the Group node with `flags`. The
  // cursor moves past the group either way.
  template <class F>
  bool group(F&& inner, uint8_t flags = 0) {
    Tok g = c_.tok();
    Cursor outer = c_;
    c_ = c_.inner();
    size_t m = b_.mark();
    bool ok = inner();
    if (ok && !c_.eof()) ok = fail_here("unexpected token");
    outer.bump();
    c_ = outer;
    if (!ok) return false;
    b_.finish_group(g, m, flags);
    return true;
  }
  struct DepthGuard {
    Parser& p;
    bool ok;
    explicit DepthGuard(Parser& pp) : p(pp), ok(++pp.depth_ <= kMaxDepth) {
      if (!ok) p.fail_here("this code is nested too deeply to parse");
    }
    ~DepthGuard() { --p.depth_; }
  };

  // Productions (defined in the grammar files)
  // -------------------------------------------------------- attributes, visibility, paths,
  // generics (parse_item.cc / parse_path.cc)
  bool outer_attrs();
  bool inner_attrs();
  bool attr();
  bool meta();
  bool vis();  // pushes nothing when there is none
  bool path(bool expr_style);
  bool path_segment(bool expr_style);
  bool generic_args();
  bool generic_params();
  bool where_clause();
  bool bounds();
  bool lifetime(const char* keyword_error = "lifetimes cannot use keyword names");
  bool label_lifetime() { return lifetime("labels cannot use keyword names"); }
  bool let_chain_allowed();  // after a condition of `if` or `while`
  // items
  bool file();
  bool item();
  bool fn_item(size_t mark);  // after outer attrs and vis were pushed since `mark`
  // An item whose outer attributes were pushed since `mark` (for statements that read attributes
  // before they know what follows).
  bool item_after_attrs(size_t mark);
  // True when the tokens at the cursor (a statement, after any outer attributes) begin an item
  // other than a macro invocation: `fn`, `const fn`, `unsafe impl`, `union U`, `macro_rules!`, ...
  // .
  bool looks_like_item() const;
  bool sig();
  bool block();
  // types
  bool type(bool allow_plus = true);
  // patterns
  bool pat();  // top level: or-patterns with a leading `|`
  bool pat_no_top_alt();
  // statements and expressions
  bool stmt();
  bool expr();
  bool expr_no_struct();  // conditions of if/while/match/for: no struct literal at the top

 private:
  ast::Node* run(bool (Parser::*production)());

  // ---- items, attributes, paths, generics, types: private productions --------------------------
  enum class ItemCtx : uint8_t { Free, Trait, Impl, Extern };
  bool name();      // an identifier that is not a keyword, as a leaf
  bool mod_path();  // a path without generic arguments (attributes, `pub(in ..)`, `use`)
  bool qself();
  bool path_tail(size_t mark, bool expr_style);  // the rest of a path whose first segment is pushed
  bool paren_args();
  bool generic_arg();
  bool const_arg();
  bool ret_type(bool allow_plus);
  bool bounds_of(bool allow_plus);
  bool bound();
  bool bound_start() const;
  bool generic_param();
  bool for_lifetimes();
  bool where_pred();
  bool type_after_path(size_t mark, bool allow_plus);
  bool paren_type(bool allow_plus);
  bool bare_trait_object(size_t mark);
  bool bracket_type();
  bool fn_ptr_type();
  bool abi();
  bool fn_item_in(size_t mark, bool body_required);
  bool fn_params();
  bool self_param(size_t mark);
  bool self_param_start() const;
  bool param_is_named() const;
  bool item_body(ItemCtx ctx);  // { Attr(inner)* Item* }
  bool struct_item(size_t mark);
  bool enum_item(size_t mark);
  bool union_item(size_t mark);
  bool trait_item(size_t mark);
  bool impl_item(size_t mark);
  bool generics_over_qpath() const;
  bool mod_item(size_t mark);
  bool use_item(size_t mark);
  bool use_tree();
  bool const_item(size_t mark);
  bool static_item(size_t mark);
  bool type_alias(size_t mark);
  bool extern_crate(size_t mark);
  bool extern_block(size_t mark);
  bool macro_rules(size_t mark);
  bool macro_item(size_t mark);
  bool named_fields();
  bool tuple_fields();
  bool variants();
  ItemCtx item_ctx_ = ItemCtx::Free;
  uint16_t edition_ = kDefaultEdition;
  bool edition_checks_ = false;

  // ---- statements, expressions, blocks, patterns: private productions --------------------------
  // Restrictions an expression's context puts on it.
  static constexpr uint8_t kNoStruct =
      1;                               // no struct literal at the top (if/while/match/for heads)
  static constexpr uint8_t kStmt = 2;  // statement position: a block-like expression ends it
  static constexpr uint8_t kAllowLet =
      4;  // `let` may stand here (conditions and their `&&` chains)
  bool expr_res(uint8_t min_prec, uint8_t res);  // Attr* then the expression
  bool expr_attrs(size_t mark, uint8_t min_prec,
                  uint8_t res);  // outer attributes pushed since mark
  bool binary_rest(size_t mark, uint8_t min_prec, uint8_t res);
  bool cast_type_error(Cursor type_at);       // the type after `as` did not parse
  bool range_rest(size_t mark, uint8_t res);  // at `..`/`..=`, the start (if any) pushed since mark
  bool range_without_start(size_t mark, uint8_t res);  // at `..`/`..=`, no start
  bool unary_expr(size_t mark, uint8_t res);
  bool postfix(size_t mark, uint8_t res);
  bool dot_suffix(size_t mark);
  bool primary_expr(size_t mark, uint8_t res);
  bool path_expr(size_t mark, uint8_t res);
  bool struct_fields();
  bool paren_expr(size_t mark);
  bool array_expr(size_t mark);
  bool call_args();
  bool labeled_expr(size_t mark);
  bool block_expr(size_t mark);  // a qualifier keyword (`unsafe`, `const`, `async`) and a Block
  bool if_expr(size_t mark);
  bool while_expr(size_t mark);
  bool for_expr(size_t mark);
  bool match_expr(size_t mark);
  bool arm();
  bool closure_expr(size_t mark, uint8_t res);
  bool closure_param();
  bool let_expr(size_t mark, uint8_t res);
  bool jump_expr(size_t mark, uint8_t res);  // break, continue, return, yield, become
  bool macro_call();                         // Path `!` raw-group
  bool macro_call_rest(size_t m);            // the `!` and raw group after a path pushed since `m`
  bool label();
  void hoist_attrs(size_t mark);
  bool expr_start(uint32_t k = 0) const;  // can the token tree `k` ahead begin an expression?
  bool closure_ahead() const;             // `move |`, `async ||`, `static |`, `for<'a> |`, ...
  bool stmt_macro_ahead() const;          // `path!(..);`, `path! {..}` standing alone
  bool block_in(bool inner_attrs_ok);  // `if`/`else` and let-else blocks take no inner attributes
  bool stmt_after_attrs(size_t mark, bool attrs, SpanId attrs_at);
  // if, match, loops and blocks other than async ones: they end an expression statement.
  static bool block_like(const ast::Node* n);
  bool let_stmt(size_t mark);
  bool pat_ident();  // `ref`? `mut`? ident (`@` Pat)?
  bool pat_after_path(size_t mark);
  bool pat_range_rest(size_t mark);
  bool pat_range_end();
  bool pat_range_end_start() const;
  bool pat_paren(size_t mark);
  bool pat_fields();
  bool pat_list();
  // Errors are built out of line, so that the recursive productions keep small stack frames.
  // "expected <what>, found `tok`" at the cursor ("unexpected end of input, expected <what>" at the
  // end).
  bool fail_expected(std::string_view what);
  bool fail_msg(std::string_view msg);  // fail_here
  bool fail_at(SpanId start, SpanId end, std::string_view msg);
  bool fail_at(SpanId at, std::string_view msg) { return fail_at(at, at, msg); }
  std::string found() const;  // how errors name the token at the cursor: "`+=`", "keyword `as`"

  ast::Builder b_;
  Cursor c_;
  ParseError err_;
  uint32_t depth_ = 0;
  friend struct DepthGuard;
};

}  // namespace vi
