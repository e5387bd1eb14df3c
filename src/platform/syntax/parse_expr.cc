// Expressions: one precedence table and one climbing loop for the binary operators, casts and
// ranges; prefix operators; postfix calls, indexing, fields, method calls, `?` and `.await`; and
// the primary forms (literals, paths, macros, struct literals, groups, arrays, blocks, `if`,
// `match`, loops, closures, `let` in conditions, `break`/`continue`/`return`/`yield`/`become`).
//
// Restrictions follow the compiler: in `if`/`while`/`match`/`for` heads a `{` after a path starts
// the body, not a struct literal; in statement position (and match arm bodies) an expression that
// starts with a block-like form ends after it, so `{ } - 1` is two statements.
#include "platform/syntax/parser.h"
#include "platform/syntax/views.h"
#include "platform/token/punct.h"

namespace vi {

using ast::K;
using ast::Node;

namespace {

// Binding power, loosest first.
enum Prec : uint8_t {
  kPrecAssign = 1,  // = += -= ... (right associative)
  kPrecRange = 2,   // .. ..=      (no associativity: a range ends the operator chain)
  kPrecOr = 3,      // ||
  kPrecAnd = 4,     // &&
  kPrecCmp = 5,     // == != < > <= >= (not associative)
  kPrecBitOr = 6,
  kPrecBitXor = 7,
  kPrecBitAnd = 8,
  kPrecShift = 9,
  kPrecAdd = 10,
  kPrecMul = 11,
  kPrecCast = 12,  // as
};

struct Op {
  uint8_t len = 0;  // punct tokens of the operator (1 for `as`); 0: no binary operator here
  uint8_t prec = 0;
  bool dots3 = false;  // `...`, which is no expression operator
};

// The binary operator at the cursor, glued from joint punctuation as the compiler's lexer glues it.
Op binop(const Cursor& c) {
  if (c.eof()) return {};
  const Tok& t = c.tok();
  if (t.is_ident()) return t.is_ident("as") ? Op{1, kPrecCast} : Op{};
  if (!t.is_punct()) return {};
  auto nx = [&](uint32_t k, char ch) {
    const Tok* p = c.raw_peek(k - 1);
    const Tok* n = c.raw_peek(k);
    return p && p->joint() && n && n->is_punct(ch);
  };
  switch (t.punct()) {
    case '=':
      if (nx(1, '=')) return {2, kPrecCmp};
      if (nx(1, '>')) return {};  // `=>`
      return {1, kPrecAssign};
    case '!':
      return nx(1, '=') ? Op{2, kPrecCmp} : Op{};
    case '<':
    case '>': {
      char ch = t.punct();
      if (nx(1, ch)) return nx(2, '=') ? Op{3, kPrecAssign} : Op{2, kPrecShift};
      if (nx(1, '=')) return {2, kPrecCmp};
      return {1, kPrecCmp};
    }
    case '&':
      if (nx(1, '&')) return {2, kPrecAnd};
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecBitAnd};
    case '|':
      if (nx(1, '|')) return {2, kPrecOr};
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecBitOr};
    case '-':
      if (nx(1, '>')) return {};  // `->`
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecAdd};
    case '+':
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecAdd};
    case '*':
    case '/':
    case '%':
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecMul};
    case '^':
      return nx(1, '=') ? Op{2, kPrecAssign} : Op{1, kPrecBitXor};
    case '.':
      if (!nx(1, '.')) return {};
      if (nx(2, '=')) return {3, kPrecRange};
      if (nx(2, '.')) return {3, kPrecRange, true};
      return {2, kPrecRange};
    default:
      return {};
  }
}

// After a block-like expression in statement position these operators cannot start the next
// statement, so the compiler reports them as a missing expression rather than ending the statement
// (`{} / 2`, `{} as u8`, `{} = 1`); the others (`-`, `*`, `&`, `<`, `..`, `==`, ...) start one.
bool continues_block_like(const Cursor& c, Op op) {
  if (op.prec == kPrecAssign || op.prec == kPrecCast) return true;
  const Tok& t = c.tok();
  switch (t.punct()) {
    case '/':
    case '%':
    case '^':
      return op.len == 1;
    case '>':
      return true;  // `>`, `>=`, `>>`
    case '<':
      return op.len == 2 && op.prec == kPrecCmp;  // `<=`
    default:
      return false;
  }
}

// Operator chains (`a + b + c`, `x.f().g()`, `else if`) are read in loops but nest in the tree, a
// level a link. Every link after the first counts against the nesting limit, so that later walks of
// the tree stay within it, while one call or operator per level of nesting (`f(f(..))`, `a = a =
// ..`) costs no more than a parenthesis.
struct Links {
  uint32_t& depth;
  uint32_t n = 0;
  explicit Links(uint32_t& d) : depth(d) {}
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;
  ~Links() {
    if (n > 1) depth -= n - 1;
  }
  bool add() {
    if (++n == 1) return true;
    return ++depth <= Parser::kMaxDepth;
  }
};

constexpr std::string_view kTooDeep = "this code is nested too deeply to parse";

}  // namespace

bool Parser::block_like(const Node* n) {
  switch (n->kind) {
    case K::IfExpr:
    case K::MatchExpr:
    case K::WhileExpr:
    case K::LoopExpr:
    case K::ForExpr:
      return true;
    case K::BlockExpr: {  // an `async` or `gen` block is an operand like any other
      const Node* flavor = ast::view::BlockExpr(n).flavor();
      return !flavor || !(flavor->is_ident("async") || flavor->is_ident("gen"));
    }
    default:
      return false;
  }
}

namespace {

bool and_expr(const Node* n) {
  return n->is(K::BinaryExpr) && n->n == 4 && n->kids[1]->is_punct('&') &&
         n->kids[2]->is_punct('&');
}

// A `let` expression, or a `&&` chain with one among its operands.
bool let_chain(const Node* n) {
  for (; and_expr(n); n = n->kids[0])
    if (n->kids[3]->is(K::LetExpr)) return true;
  return n->is(K::LetExpr);
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// "`text`", built by appending: GCC 12 warns falsely (-Wrestrict) on `"`" + std::string(..)`.
std::string quoted(std::string_view prefix, std::string_view text) {
  std::string s;
  s.reserve(prefix.size() + text.size() + 2);
  s.append(prefix);
  s += '`';
  s.append(text);
  s += '`';
  return s;
}
}  // namespace

std::string Parser::found() const {
  if (c_.eof()) return "end of input";
  const Tok& t = c_.tok();
  switch (t.kind) {
    case TokKind::Ident:
      return quoted(!t.raw() && keyword(t.text()) ? "keyword " : "", t.text());
    case TokKind::Literal:
      return quoted("", t.text());
    case TokKind::Group: {
      static constexpr const char* kOpen[] = {"`(`", "`{`", "`[`", "invisible group"};
      return kOpen[static_cast<int>(t.delim())];
    }
    case TokKind::Punct:
      if (t.is_punct('\'')) {
        const Tok* id = c_.raw_peek(1);
        if (id && id->is_ident()) {
          std::string life = "'";
          life.append(id->text());
          return quoted("", life);
        }
      }
      {
        // The operator the compiler's lexer would glue here, the longest one.
        std::string_view op = t.text();
        for (std::string_view g : punct_table::kOperators)
          if (g.size() > op.size() && c_.is_op(g)) op = g;
        return quoted("", op);
      }
  }
  return "token";
}

[[gnu::noinline, gnu::cold]] bool Parser::fail_msg(std::string_view msg) { return fail_here(msg); }

[[gnu::noinline, gnu::cold]] bool Parser::fail_at(SpanId start, SpanId end, std::string_view msg) {
  return fail(ParseError(start, end, std::string(msg)));
}

[[gnu::noinline, gnu::cold]] bool Parser::fail_expected(std::string_view what) {
  std::string msg = "expected ";
  msg.append(what);
  if (!c_.eof()) {
    msg += ", found ";
    msg += found();
  }
  return fail_here(msg);
}

// Can the token tree `k` ahead begin an expression? (As the compiler decides whether `break`,
// `return` and `..` take an operand.)
bool Parser::expr_start(uint32_t k) const {
  Cursor c = c_;
  for (; k > 0 && !c.eof(); --k) c.bump();
  if (c.eof()) return false;
  const Tok* t = &c.tok();
  switch (t->kind) {
    case TokKind::Literal:
    case TokKind::Group:
      return true;
    case TokKind::Ident: {
      std::string_view s = t->text();
      if (t->raw() || !keyword(s)) return true;
      return keyword_has(s, keywords::Expr, edition_);
    }
    case TokKind::Punct:
      // A compound operator that starts with one of these characters starts no expression:
      // `return != ()` compares the `return`.
      switch (t->punct()) {
        case '!':
          return !c.is_op("!=");
        case '-':
          return !c.is_op("-=") && !c.is_op("->");
        case '*':
          return !c.is_op("*=");
        case '&':
          return !c.is_op("&=");
        case '|':
          return !c.is_op("|=");
        case '<':
          return !c.is_op("<=") && !c.is_op("<<=");
        case '#':
        case '\'':
          return true;
        case '.':
          return c.is_op("..");
        case ':':
          return c.is_op("::");
        default:
          return false;
      }
  }
  return false;
}

bool Parser::expr() { return expr_res(0, 0); }
bool Parser::expr_no_struct() { return expr_res(0, kNoStruct); }

bool Parser::expr_res(uint8_t min_prec, uint8_t res) {
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  return expr_attrs(m, min_prec, res);
}

bool Parser::expr_attrs(size_t m, uint8_t min_prec, uint8_t res) {
  DepthGuard g(*this);
  if (!g.ok) return false;
  // A leading range takes what follows as its end and ends the expression (`..a = b` is an error).
  if (c_.is_op("..")) return range_without_start(m, res);
  if (!unary_expr(m, res)) return false;
  return binary_rest(m, min_prec, res);
}

// The operator loop: the left operand is the node at `m`.
bool Parser::binary_rest(size_t m, uint8_t min_prec, uint8_t res) {
  Links links(depth_);
  while (true) {
    Op op = binop(c_);
    if (!op.len || op.prec < min_prec) return true;
    if (!links.add()) return fail_msg(kTooDeep);
    if ((res & kStmt) && block_like(b_.top())) {
      if (op.prec == kPrecCast) return fail_msg("expected expression, found `as`");
      if (continues_block_like(c_, op)) return fail_expected("expression");
      return true;
    }
    // In a condition, `let` may only be chained with `&&`.
    if ((res & kAllowLet) && op.prec < kPrecAnd && let_chain(b_.top())) {
      if (op.prec == kPrecOr)
        return fail_msg("`||` operators are not supported in let chain conditions");
      return fail_at(span_of(b_.top()), "expected expression, found `let` statement");
    }
    if (op.prec == kPrecCast) {
      leaf();
      Cursor ty_at = c_;
      if (!type(false)) return cast_type_error(ty_at);
      b_.finish(K::CastExpr, m);
      continue;
    }
    if (op.prec == kPrecRange) return range_rest(m, res);
    SpanId op_span = c_.tok().span;
    for (uint8_t i = 0; i < op.len; ++i) leaf();
    uint8_t rres = res & ~kStmt;
    if (op.prec != kPrecAnd && op.prec != kPrecOr) rres &= ~kAllowLet;
    if (!expr_res(op.prec == kPrecAssign ? op.prec : uint8_t(op.prec + 1), rres)) return false;
    if (op.prec == kPrecOr && (res & kAllowLet) && let_chain(b_.top()))
      return fail_at(op_span, "`||` operators are not supported in let chain conditions");
    b_.finish(K::BinaryExpr, m);
    if (op.prec == kPrecCmp) {
      Op next = binop(c_);
      if (next.len && next.prec == kPrecCmp)
        return fail_at(op_span, c_.here(), "comparison operators cannot be chained");
    }
  }
}

// After `x as T<..` failed to parse as a type: say, as the compiler does, that the `<` after a
// plain path opened generic arguments (`a as usize < b` needs parentheses).
bool Parser::cast_type_error(Cursor at) {
  std::string path;
  while (!at.eof() && at.tok().is_ident()) {
    path.append(at.tok().text());
    at.bump();
    if (!at.is_op("::")) break;
    path += "::";
    at.bump();
    at.bump();
  }
  if (path.empty() || !at.is_punct('<')) return false;
  bool shift = at.is_op("<<");
  std::string msg = shift ? "`<<`" : "`<`";
  msg += " is interpreted as a start of generic arguments for `";
  msg += path;
  msg += shift ? "`, not a shift" : "`, not a comparison";
  err_ = ParseError(at.here(), std::move(msg));
  return false;
}

// A RangeExpr without a start, at its operator; outer attributes pushed since `m` are refused.
bool Parser::range_without_start(size_t m, uint8_t res) {
  if (b_.mark() != m)
    return fail_msg("attributes are not allowed on range expressions starting with `..`");
  return range_rest(m, res);
}

// RangeExpr: Expr? (`..` | `..=`) Expr?    (at the operator; the start, if any, is at `m`)
bool Parser::range_rest(size_t m, uint8_t res) {
  Op op = binop(c_);
  if (op.dots3) return fail_msg("unexpected token: `...`");
  Cursor at = c_;
  for (uint8_t i = 0; i < op.len; ++i) leaf();
  bool has_end = expr_start() && !(c_.is_group(Delim::Brace) && (res & kNoStruct));
  if (has_end) {
    if (!expr_res(kPrecRange + 1, res & kNoStruct)) return false;
  } else if (op.len == 3) {
    return fail_at(at.here(), "inclusive range with no end");
  }
  b_.finish(K::RangeExpr, m);
  return true;
}

// Prefix operators, then a primary expression with its postfix operators. Outer attributes pushed
// since `m` belong to the outermost node: the prefix expression, or the whole postfix chain.
bool Parser::unary_expr(size_t m, uint8_t res) {
  if (c_.eof()) return fail_msg("expected expression");
  const Tok& t = c_.tok();
  if (t.is_punct('-') || t.is_punct('!') || t.is_punct('*') || t.is_punct('&')) {
    DepthGuard g(*this);
    if (!g.ok) return false;
    bool ref = t.is_punct('&');
    leaf();
    if (ref) {
      const Tok* n = c_.peek(1);
      if (c_.is_ident("raw") && n && (n->is_ident("const") || n->is_ident("mut"))) {
        leaf();
        leaf();
      } else {
        eat_ident("mut");
      }
    }
    size_t om = b_.mark();
    if (!outer_attrs()) return false;
    // A range with no start is the operand: `&..`, `&mut ..=n`, `-..1`.
    bool operand = c_.is_op("..") ? range_without_start(om, res & ~kAllowLet)
                                  : unary_expr(om, res & ~kAllowLet);
    if (!operand) return false;
    b_.finish(ref ? K::RefExpr : K::UnaryExpr, m);
    return true;
  }
  size_t pm = b_.mark();
  if (!primary_expr(pm, res)) return false;
  if (!postfix(pm, res)) return false;
  if (pm != m) hoist_attrs(m);
  return true;
}

// Rebuilds the node on top of the stack with the attributes pushed since `m` as its first children.
void Parser::hoist_attrs(size_t m) {
  Node* n = b_.pop();
  for (Node* k : n->children()) b_.push(k);
  b_.finish(n->kind, m, n->flags);
}

// Postfix operators on the node at `m`: `?`, `.field`, `.0`, `.method::<T>(..)`, `.await`, calls
// and indexing. A block-like statement takes `?` and `.` but not `(` or `[`.
bool Parser::postfix(size_t m, uint8_t res) {
  Links links(depth_);
  while (!c_.eof()) {
    bool call = c_.is_group(Delim::Paren) || c_.is_group(Delim::Bracket);
    bool dot = c_.is_punct('.') && !c_.is_op("..");
    if (!call && !dot && !c_.is_punct('?')) return true;
    if (call && (res & kStmt) && block_like(b_.top())) return true;
    if (!links.add()) return fail_msg(kTooDeep);
    if (dot) {
      if (!dot_suffix(m)) return false;
    } else if (c_.is_punct('?')) {
      leaf();
      b_.finish(K::TryExpr, m);
    } else if (c_.is_group(Delim::Paren)) {
      if (!call_args()) return false;
      b_.finish(K::CallExpr, m);
    } else {
      if (!group([&] { return expr(); })) return false;
      b_.finish(K::IndexExpr, m);
    }
  }
  return true;
}

// After the receiver at `m`: `.` (`await` | ident (`::` GenericArgs)? Args? | tuple index)
bool Parser::dot_suffix(size_t m) {
  leaf();  // `.`
  if (c_.eof()) return fail_msg("expected identifier");
  const Tok& t = c_.tok();
  if (t.is_literal()) {
    // `x.0`, and `x.0.1`, where the host hands `0.1` as one float literal.
    std::string_view s = t.text();
    size_t dot = s.find('.');
    bool ok = dot == std::string_view::npos
                  ? all_digits(s)
                  : all_digits(s.substr(0, dot)) && all_digits(s.substr(dot + 1));
    if (!ok) {
      if (!s.empty() && s[0] >= '0' && s[0] <= '9')
        return fail_msg("suffixes on a tuple index are invalid");
      return fail_msg(quoted("unexpected token: ", s));
    }
    leaf();
    b_.finish(K::FieldExpr, m);
    return true;
  }
  if (t.is_ident("await") && keyword("await")) {
    leaf();
    b_.finish(K::AwaitExpr, m);
    return true;
  }
  if (!name()) return false;
  if (c_.is_op("::")) {
    eat_op("::");
    SpanId args_at = c_.here();
    if (!generic_args()) return false;
    if (!c_.is_group(Delim::Paren))
      return fail_at(args_at, "field expressions cannot have generic arguments");
  }
  if (c_.is_group(Delim::Paren)) {
    if (!call_args()) return false;
    b_.finish(K::MethodCallExpr, m);
    return true;
  }
  b_.finish(K::FieldExpr, m);
  return true;
}

// ( (Expr `,`)* Expr? )
bool Parser::call_args() {
  return group([&] {
    while (!c_.eof()) {
      if (!expr()) return false;
      if (!eat_punct(',')) break;
    }
    return true;
  });
}

bool Parser::primary_expr(size_t m, uint8_t res) {
  if (c_.eof()) return fail_msg("expected expression");
  const Tok& t = c_.tok();
  switch (t.kind) {
    case TokKind::Literal:
      leaf();
      b_.finish(K::LitExpr, m);
      return true;
    case TokKind::Group:
      switch (t.delim()) {
        case Delim::Paren:
          return paren_expr(m);
        case Delim::Bracket:
          return array_expr(m);
        case Delim::Brace:
          if (!block()) return false;
          b_.finish(K::BlockExpr, m);
          return true;
        case Delim::None:
          if (!group([&] { return expr(); })) return false;
          b_.finish(K::GroupExpr, m);
          return true;
      }
      break;
    case TokKind::Punct:
      switch (t.punct()) {
        case '|':
          return closure_expr(m, res);
        case '\'':
          return labeled_expr(m);
        case '<':
          return path_expr(m, res);
        case ':':
          if (c_.is_op("::")) return path_expr(m, res);
          break;
        case '+':
          return fail_msg("leading `+` is not supported");
        default:
          break;
      }
      return fail_expected("expression");
    case TokKind::Ident:
      break;
  }
  std::string_view s = t.text();
  if (t.raw() || !keyword(s)) return path_expr(m, res);
  if (s == "true" || s == "false") {
    leaf();
    b_.finish(K::LitExpr, m);
    return true;
  }
  if (s == "self" || s == "Self" || s == "super" || s == "crate") return path_expr(m, res);
  if (s == "if") return if_expr(m);
  if (s == "match") return match_expr(m);
  if (s == "loop" || s == "while" || s == "for") {
    if (s == "for" && closure_ahead()) return closure_expr(m, res);
    return labeled_expr(m);
  }
  if (s == "unsafe") return block_expr(m);
  if (s == "const" || s == "async") {
    if (closure_ahead()) return closure_expr(m, res);
    return block_expr(m);
  }
  if (s == "gen") {
    const Tok* n = c_.peek(1);
    if (n && (n->is_group(Delim::Brace) || n->is_ident("move"))) return block_expr(m);
  }
  if (s == "move" || s == "static") {
    if (closure_ahead()) return closure_expr(m, res);
    return fail_expected("expression");
  }
  if (s == "return" || s == "break" || s == "continue" || s == "yield" || s == "become")
    return jump_expr(m, res);
  if (s == "let") return let_expr(m, res);
  if (s == "_") {
    leaf();
    b_.finish(K::UnderscoreExpr, m);
    return true;
  }
  return fail_expected("expression");
}

// PathExpr: Path  |  MacroExpr: Path `!` raw-group  |  StructExpr: Path { fields }
bool Parser::path_expr(size_t m, uint8_t res) {
  if (!path(true)) return false;
  if (c_.is_punct('!') && !c_.is_op("!=")) {
    if (!macro_call_rest(m)) return false;
    b_.finish(K::MacroExpr, m);
    return true;
  }
  if (c_.is_group(Delim::Brace)) {
    if (!(res & kNoStruct)) {
      if (!group([&] { return struct_fields(); })) return false;
      b_.finish(K::StructExpr, m);
      return true;
    }
    // In a head a brace after a path opens the body, unless it cannot be a block: `S { a: 1 }`,
    // `S { a, b }`.
    Cursor in = c_.inner();
    if (!in.eof() && in.tok().is_ident()) {
      Cursor after = in;
      after.bump();
      if (after.is_punct(',') || (after.is_punct(':') && !after.is_op("::")))
        return fail_at(span_of(b_.top()), "struct literals are not allowed here");
    }
  }
  b_.finish(K::PathExpr, m);
  return true;
}

// The content of a struct literal: (FieldInit `,`)* FieldInit? | ... `..` Expr?
bool Parser::struct_fields() {
  while (!c_.eof()) {
    if (c_.is_op("..")) {
      Cursor at = c_;
      eat_op("..");
      if (!c_.eof() && !expr()) return false;
      if (c_.is_punct(',')) return fail_at(at.here(), "cannot use a comma after the base struct");
      return true;
    }
    size_t fm = b_.mark();
    if (!outer_attrs()) return false;
    if (!c_.eof() && c_.tok().is_literal()) {
      if (!all_digits(c_.tok().text())) return fail_expected("identifier");
      leaf();
      if (!c_.is_punct(':') || c_.is_op("::")) return fail_expected("`:`");
      leaf();
      if (!expr()) return false;
    } else {
      if (!name()) return false;
      if (c_.is_punct(':') && !c_.is_op("::")) {
        leaf();
        if (!expr()) return false;
      }
    }
    b_.finish(K::FieldInit, fm);
    if (!eat_punct(',')) break;
  }
  return true;
}

// ParenExpr ( Expr )  |  TupleExpr ( (Expr `,`)* Expr? )
bool Parser::paren_expr(size_t m) {
  uint32_t count = 0;
  bool comma = false;
  bool ok = group([&] {
    while (!c_.eof()) {
      if (!expr()) return false;
      ++count;
      if (!eat_punct(',')) break;
      comma = true;
    }
    return true;
  });
  if (!ok) return false;
  b_.finish(count == 1 && !comma ? K::ParenExpr : K::TupleExpr, m);
  return true;
}

// ArrayExpr [ (Expr `,`)* Expr? ]  |  RepeatExpr [ Expr `;` Expr ]
bool Parser::array_expr(size_t m) {
  bool repeat = false;
  bool ok = group([&] {
    if (c_.eof()) return true;
    if (!expr()) return false;
    if (eat_punct(';')) {
      repeat = true;
      return expr();
    }
    while (eat_punct(',')) {
      if (c_.eof()) break;
      if (!expr()) return false;
    }
    return true;
  });
  if (!ok) return false;
  b_.finish(repeat ? K::RepeatExpr : K::ArrayExpr, m);
  return true;
}

// Label: Lifetime `:`
bool Parser::label() {
  size_t m = b_.mark();
  if (!label_lifetime()) return false;
  if (!c_.is_punct(':') || c_.is_op("::")) return fail_expected("`:`");
  leaf();
  b_.finish(K::Label, m);
  return true;
}

// Label? then `loop` Block | `while` .. | `for` .. | Block
bool Parser::labeled_expr(size_t m) {
  bool labeled = c_.is_punct('\'');
  if (labeled && !label()) return false;
  if (c_.is_ident("loop")) {
    leaf();
    if (!block()) return false;
    b_.finish(K::LoopExpr, m);
    return true;
  }
  if (c_.is_ident("while")) return while_expr(m);
  if (c_.is_ident("for")) return for_expr(m);
  if (labeled && c_.is_group(Delim::Brace)) {
    if (!block()) return false;
    b_.finish(K::BlockExpr, m);
    return true;
  }
  return fail_msg("expected `while`, `for`, `loop` or `{` after a label");
}

// BlockExpr: (`unsafe` | `const` | `async` `move`? | `async`? `gen` `move`?) Block  (`gen`: 2024)
bool Parser::block_expr(size_t m) {
  bool future = c_.is_ident("async") || c_.is_ident("gen");
  bool async = c_.is_ident("async");
  leaf();
  if (async && c_.is_ident("gen") && keyword("gen")) leaf();
  if (future) eat_ident("move");
  if (!block()) return false;
  b_.finish(K::BlockExpr, m);
  return true;
}

// IfExpr: `if` Expr Block (`else` (Block | IfExpr))?
// An `else if` chain is read in a loop and its nodes are finished innermost first, so long chains
// need no recursion.
bool Parser::if_expr(size_t m) {
  size_t inline_marks[8];
  std::vector<size_t> more;
  size_t count = 0;
  size_t cur = m;
  Links links(depth_);
  while (true) {
    if (!links.add()) return fail_msg(kTooDeep);
    if (count < 8) {
      inline_marks[count] = cur;
    } else {
      more.push_back(cur);
    }
    ++count;
    leaf();  // `if`
    if (!expr_res(0, kNoStruct | kAllowLet) || !let_chain_allowed()) return false;
    if (!block_in(false)) return false;
    if (!c_.is_ident("else")) break;
    leaf();
    if (c_.is_ident("if")) {
      cur = b_.mark();
      continue;
    }
    size_t bm = b_.mark();
    Cursor after;
    if (!c_.is_group(Delim::Brace) && !Cursor(c_).unwrap_invisible_block(after))
      return fail_expected("`{`");
    if (!block_in(false)) return false;
    b_.finish(K::BlockExpr, bm);
    break;
  }
  while (count > 0) {
    --count;
    b_.finish(K::IfExpr, count < 8 ? inline_marks[count] : more[count - 8]);
  }
  return true;
}

// WhileExpr: Label? `while` Expr Block
bool Parser::while_expr(size_t m) {
  leaf();
  if (!expr_res(0, kNoStruct | kAllowLet) || !let_chain_allowed()) return false;
  if (!block()) return false;
  b_.finish(K::WhileExpr, m);
  return true;
}

// Before 2024 a condition may be a `let`, but no `&&` chain holding one; the first `let` of the
// chain is the error.
bool Parser::let_chain_allowed() {
  const Node* cond = b_.top();
  if (!edition_checks_ || edition_ >= 2024 || !and_expr(cond) || !let_chain(cond)) return true;
  const Node* first = nullptr;
  for (const Node* n = cond; and_expr(n); n = n->kids[0]) {
    if (n->kids[3]->is(K::LetExpr)) first = n->kids[3];
    if (n->kids[0]->is(K::LetExpr)) first = n->kids[0];
  }
  return fail_at(span_of(first), "let chains are only allowed in Rust 2024 or later");
}

// ForExpr: Label? `for` Pat `in` Expr Block
bool Parser::for_expr(size_t m) {
  leaf();
  if (!pat()) return false;
  if (!c_.is_ident("in")) return fail_expected("`in`");
  leaf();
  if (!expr_res(0, kNoStruct)) return false;
  if (!block()) return false;
  b_.finish(K::ForExpr, m);
  return true;
}

// MatchExpr: `match` Expr { Attr(inner)* Arm* }
bool Parser::match_expr(size_t m) {
  leaf();
  if (!expr_res(0, kNoStruct)) return false;
  if (!c_.is_group(Delim::Brace)) return fail_expected("`{`");
  bool ok = group([&] {
    if (!inner_attrs()) return false;
    while (!c_.eof())
      if (!arm()) return false;
    return true;
  });
  if (!ok) return false;
  b_.finish(K::MatchExpr, m);
  return true;
}

// Arm: Attr* Pat (`if` Expr)? `=>` Expr `,`?   (the comma may be left out after a block-like body
// and after the last arm)
bool Parser::arm() {
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  if (!pat()) return false;
  if (c_.is_ident("if")) {
    leaf();
    if (!expr_res(0, kAllowLet)) return false;
  }
  if (!c_.is_op("=>")) return fail_expected("`=>`");
  eat_op("=>");
  if (!expr_res(0, kStmt)) return false;
  if (!eat_punct(',') && !c_.eof() && !block_like(b_.top()))
    return fail_msg("expected `,` following `match` arm");
  b_.finish(K::Arm, m);
  return true;
}

// Does a closure start at the cursor? (`|`, `||`, `move |`, `async move |`, `static |`,
// `const |`, `for<'a> |`: the qualifiers before the parameter list.)
bool Parser::closure_ahead() const {
  uint32_t k = 0;
  const Tok* t = c_.peek(0);
  if (t && t->is_ident("for")) {
    // `for<..>` binder, unless `for <T as Trait>::X in ..` is a loop over a qualified path pattern
    const Tok* lt = c_.peek(1);
    const Tok* a = c_.raw_peek(2);
    if (!lt || !lt->is_punct('<') || !a || !(a->is_punct('\'') || a->is_punct('>'))) return false;
    Cursor c = c_;
    c.bump();
    int depth = 0;
    while (!c.eof()) {
      const Tok& x = c.tok();
      c.bump();
      if (x.is_punct('<')) ++depth;
      if (x.is_punct('>') && --depth == 0) break;
    }
    Cursor rest = c;
    for (const char* w : {"const", "static", "async", "move"})
      if (rest.is_ident(w)) rest.bump();
    return rest.is_punct('|');
  }
  for (const char* w : {"const", "static", "async", "move"}) {
    const Tok* x = c_.peek(k);
    if (x && x->is_ident(w)) ++k;
  }
  const Tok* bar = c_.peek(k);
  return bar && bar->is_punct('|');
}

// ClosureExpr: ForLifetimes? `const`? `static`? `async`? `move`? `|` params `|` (RetType Block |
// Expr)
bool Parser::closure_expr(size_t m, uint8_t res) {
  if (c_.is_ident("for") && !for_lifetimes()) return false;
  for (const char* w : {"const", "static", "async", "move"}) eat_ident(w);
  if (c_.is_op("||")) {
    leaf();
    leaf();
  } else {
    if (!expect_punct('|')) return false;
    while (!c_.is_punct('|')) {
      if (!closure_param()) return false;
      if (!eat_punct(',') && !c_.is_punct('|')) return fail_expected("`,` or `|`");
    }
    leaf();
  }
  if (c_.is_op("->")) {
    if (!ret_type(true)) return false;
    if (!c_.is_group(Delim::Brace)) return fail_expected("`{`");
    size_t bm = b_.mark();
    if (!block()) return false;
    b_.finish(K::BlockExpr, bm);
  } else if (!expr_res(0, res & kNoStruct)) {
    return false;
  }
  b_.finish(K::ClosureExpr, m);
  return true;
}

// ClosureParam: Attr* Pat (`:` Type)?
bool Parser::closure_param() {
  size_t m = b_.mark();
  if (!outer_attrs()) return false;
  if (!pat_no_top_alt()) return false;
  if (c_.is_punct(':') && !c_.is_op("::")) {
    leaf();
    if (!type(true)) return false;
  }
  b_.finish(K::ClosureParam, m);
  return true;
}

// LetExpr: `let` Pat `=` Expr     (the scrutinee binds tighter than `&&` and `||`)
bool Parser::let_expr(size_t m, uint8_t res) {
  if (!(res & kAllowLet)) return fail_msg("expected expression, found `let` statement");
  leaf();
  if (!pat()) return false;
  if (!c_.is_punct('=') || c_.is_op("==") || c_.is_op("=>")) return fail_expected("`=`");
  leaf();
  if (!expr_res(kPrecAnd + 1, res & kNoStruct)) return false;
  b_.finish(K::LetExpr, m);
  return true;
}

// BreakExpr `break` Lifetime? Expr? | ContinueExpr `continue` Lifetime? | ReturnExpr `return` Expr?
// | YieldExpr `yield` Expr? | BecomeExpr `become` Expr
bool Parser::jump_expr(size_t m, uint8_t res) {
  std::string_view s = c_.tok().text();
  leaf();
  K kind = K::ReturnExpr;
  bool value = true;
  if (s == "break" || s == "continue") {
    if (c_.is_punct('\'') && !label_lifetime()) return false;
    kind = s == "break" ? K::BreakExpr : K::ContinueExpr;
    value = s == "break";
  } else if (s == "yield") {
    kind = K::YieldExpr;
  } else if (s == "become") {
    kind = K::BecomeExpr;
    if (!expr()) return false;
    value = false;
  }
  // Where a struct literal may not stand (a condition), `break {` ends the `break`: `if break {}`.
  if (kind == K::BreakExpr && (res & kNoStruct) && c_.is_group(Delim::Brace)) value = false;
  if (value && expr_start() && !expr()) return false;
  b_.finish(kind, m);
  return true;
}

// MacroCall: Path `!` raw-group
bool Parser::macro_call() {
  size_t m = b_.mark();
  if (!path(true)) return false;
  if (!c_.is_punct('!')) return expect_punct('!');
  return macro_call_rest(m);
}

// The rest of a MacroCall whose path was pushed since `m`, at its `!`.
bool Parser::macro_call_rest(size_t m) {
  leaf();
  if (c_.eof() || !c_.tok().is_group() || c_.tok().delim() == Delim::None)
    return fail_expected("one of `(`, `[`, or `{`");
  if (!raw_group()) return false;
  b_.finish(K::MacroCall, m);
  return true;
}

}  // namespace vi
