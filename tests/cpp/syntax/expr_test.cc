// Expressions: precedence and associativity (made visible by the tree dump), postfix chains, every
// primary form, the struct-literal restriction of `if`/`while`/`match`/`for` heads, where outer
// attributes attach, and rejected forms with their messages and positions.
#include <gtest/gtest.h>

#include <regex>

#include "parse_util.h"

namespace vi::test {
namespace {

// Runs a snippet through `parse_with` as one expression and returns either the shortened tree dump
// or the error text, so a single string comparison covers both outcomes. The table tests share
// this route through `check`, and a row passes only if the parser also consumed every token and
// the tree printed back to the same tokens. The tests on invisible groups build their own token
// buffers and call the parser directly, because they look at the node, the printed tokens or the
// reported groups rather than at one result string. Those buffers live in an `Arena` that is
// declared before them and so is destroyed after them.
std::string expr(std::string_view src) {
  // Edition 2024 is passed explicitly because `parse_with` defaults to 2021. An error text holds
  // no `(PathExpr ..)` or `(LitExpr ..)` node, so the shortening leaves it as it is.
  return shorten_paths_and_literals(parse_with(
      src, [](Parser& p) { return p.expr(); }, 2024));
}

// Takes a half-open range of rows. `EXPECT_EQ` rather than `ASSERT_EQ` lets the remaining rows run
// after a mismatch, and the streamed snippet tells which row failed. The result is a
// `std::string`, so the comparison with `want` is by content, not by pointer.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(expr(c->src), c->want) << c->src;
}

// Each node is dumped in its own parentheses, so nesting shows the grouping: `a - b - c` nests on
// the left and `a = b = c` on the right. Operators appear one character at a time, which is why
// `+=` is written `+ =` and `>>=` is written `> > =` in the expected text.
TEST(ExprTest, PrecedenceAndAssociativity) {
  // Rows worth care when the precedence code changes: `a & b == c` groups as `(a & b) == c`, the
  // reverse of C; `as` binds tighter than `+` but looser than unary minus; a range binds looser
  // than `||` but tighter than `=`, so `a = b..c` assigns the range. `&&a` must become two nested
  // `RefExpr` nodes, not a logical operator.
  const Case cases[] = {
      {"a + b * c", "(BinaryExpr a + (BinaryExpr b * c))"},
      {"a * b + c", "(BinaryExpr (BinaryExpr a * b) + c)"},
      {"a - b - c", "(BinaryExpr (BinaryExpr a - b) - c)"},
      {"a = b = c", "(BinaryExpr a = (BinaryExpr b = c))"},
      {"a += b -= c", "(BinaryExpr a + = (BinaryExpr b - = c))"},
      {"a || b && c", "(BinaryExpr a | | (BinaryExpr b & & c))"},
      {"a && b || c", "(BinaryExpr (BinaryExpr a & & b) | | c)"},
      {"a == b && c < d", "(BinaryExpr (BinaryExpr a = = b) & & (BinaryExpr c < d))"},
      {"a & b == c", "(BinaryExpr (BinaryExpr a & b) = = c)"},
      {"a | b ^ c & d", "(BinaryExpr a | (BinaryExpr b ^ (BinaryExpr c & d)))"},
      {"a << b + c", "(BinaryExpr a < < (BinaryExpr b + c))"},
      {"a + b as u8", "(BinaryExpr a + (CastExpr b as u8))"},
      {"-a as u8", "(CastExpr (UnaryExpr - a) as u8)"},
      {"-a.b()", "(UnaryExpr - (MethodCallExpr a . b ()))"},
      {"!a?", "(UnaryExpr ! (TryExpr a ?))"},
      {"*a.b[0]", "(UnaryExpr * (IndexExpr (FieldExpr a . b) [0]))"},
      {"&a + b", "(BinaryExpr (RefExpr & a) + b)"},
      {"&&a", "(RefExpr & (RefExpr & a))"},
      {"&mut *a", "(RefExpr & mut (UnaryExpr * a))"},
      {"&raw const a", "(RefExpr & raw const a)"},
      {"&raw mut a.b", "(RefExpr & raw mut (FieldExpr a . b))"},
      {"a..b + c", "(RangeExpr a . . (BinaryExpr b + c))"},
      {"a || b..c", "(RangeExpr (BinaryExpr a | | b) . . c)"},
      {"..a + b", "(RangeExpr . . (BinaryExpr a + b))"},
      {"a = b..c", "(BinaryExpr a = (RangeExpr b . . c))"},
      {"x = -1", "(BinaryExpr x = (UnaryExpr - 1))"},
      {"a..", "(RangeExpr a . .)"},
      {"..", "(RangeExpr . .)"},
      // A prefix operator takes a range with no start as its operand, end and all.
      {"&..", "(RefExpr & (RangeExpr . .))"},
      {"&mut ..=a + b", "(RefExpr & mut (RangeExpr . . = (BinaryExpr a + b)))"},
      {"-..1", "(UnaryExpr - (RangeExpr . . 1))"},
      {"&.. == &..", "(BinaryExpr (RefExpr & (RangeExpr . .)) = = (RefExpr & (RangeExpr . .)))"},
      // A compound operator starts no operand of `return` or `break`.
      {"return != ()", "(BinaryExpr (ReturnExpr return) ! = (TupleExpr ()))"},
      {"break -= 1", "(BinaryExpr (BreakExpr break) - = 1)"},
      {"a * -b", "(BinaryExpr a * (UnaryExpr - b))"},
      {"a - -b", "(BinaryExpr a - (UnaryExpr - b))"},
      {"a as u8 as i32", "(CastExpr (CastExpr a as u8) as i32)"},
      {"(a + b) * c", "(BinaryExpr (ParenExpr ((BinaryExpr a + b))) * c)"},
      {"a < b && c > d", "(BinaryExpr (BinaryExpr a < b) & & (BinaryExpr c > d))"},
      {"a >>= b << c", "(BinaryExpr a > > = (BinaryExpr b < < c))"},
  };
  // The bounds come from the array itself, so a new row needs no count to be updated.
  check(std::begin(cases), std::end(cases));
}

// The last suffix is the outermost node and the first operand the innermost. For `a.b(c).d[e]?.f`
// the nesting from the inside out is method call, field `d`, index, `?`, field `f`.
TEST(ExprTest, PostfixChains) {
  // In `a.0.1` the text `0.1` is one float token, and the tree keeps it as the member of a single
  // `FieldExpr`; the space in `a.0 .1` gives two tokens and two nested nodes. `(a.b)()` calls the
  // value of a field and is a `CallExpr`, whereas `a.b()` is a `MethodCallExpr`. The raw
  // identifier in `x.r#await` names a field, so it must not turn into an `AwaitExpr`.
  const Case cases[] = {
      {"a.b.c", "(FieldExpr (FieldExpr a . b) . c)"},
      {"a.b()", "(MethodCallExpr a . b ())"},
      {"a.b::<T, U>(1, 2,)", "(MethodCallExpr a . b : : (GenericArgs < T , U >) (1 , 2 ,))"},
      {"a.0", "(FieldExpr a . 0)"},
      {"a.0.1", "(FieldExpr a . 0.1)"},
      {"a.0 .1", "(FieldExpr (FieldExpr a . 0) . 1)"},
      {"a.await?", "(TryExpr (AwaitExpr a . await) ?)"},
      {"a?.b?", "(TryExpr (FieldExpr (TryExpr a ?) . b) ?)"},
      {"a()(b)", "(CallExpr (CallExpr a ()) (b))"},
      {"a[b][c]", "(IndexExpr (IndexExpr a [b]) [c])"},
      {"(a.b)()", "(CallExpr (ParenExpr ((FieldExpr a . b))) ())"},
      {"a.b(c).d[e]?.f",
       "(FieldExpr (TryExpr (IndexExpr (FieldExpr (MethodCallExpr a . b (c)) . d) [e]) ?) . f)"},
      {"x.r#await", "(FieldExpr x . r#await)"},
      {"1.max(2)", "(MethodCallExpr 1 . max (2))"},
      {"1.0.max(2.0)", "(MethodCallExpr 1.0 . max (2.0))"},
      {"-1.5", "(UnaryExpr - 1.5)"},
  };
  check(std::begin(cases), std::end(cases));
}

// Only paths of one plain segment are shortened in the expected trees. A path with several
// segments, a leading `::` or generic arguments is written out, and so is the path of a macro call
// or struct literal, because it does not sit directly inside a `PathExpr` or `PathType`.
TEST(ExprTest, PrimaryForms) {
  // Macro arguments stay unparsed tokens: `m!(a b)` is accepted although `(a b)` is rejected as an
  // expression. A trailing comma decides between `(a)`, a `ParenExpr`, and `(a,)`, a `TupleExpr`.
  // A match arm whose body is a block may omit its comma, so in the long `match` row the attribute
  // after `{}` starts the next arm. In a let chain the value after `=` stops before `&&`, which
  // leaves each `LetExpr` as an operand of the left-nested `&&` nodes.
  const Case cases[] = {
      {"\"s\"", "\"s\""},
      {"true", "true"},
      {"self.a", "(FieldExpr self . a)"},
      {"Self::new()", "(CallExpr (PathExpr (Path (PathSegment Self) : : (PathSegment new))) ())"},
      {"super::f", "(PathExpr (Path (PathSegment super) : : (PathSegment f)))"},
      {"crate::a::b",
       "(PathExpr (Path (PathSegment crate) : : (PathSegment a) : : (PathSegment b)))"},
      {"::std::mem::drop",
       "(PathExpr (Path : : (PathSegment std) : : (PathSegment mem) : : (PathSegment drop)))"},
      {"<T as Tr>::f()", "(CallExpr (PathExpr (Path (QSelf < T as Tr >) : : (PathSegment f))) ())"},
      {"<Vec<u8>>::new",
       "(PathExpr (Path (QSelf < (PathType (Path (PathSegment Vec (GenericArgs < u8 >)))) >) : : "
       "(PathSegment new)))"},
      {"Vec::<u8>::new()",
       "(CallExpr (PathExpr (Path (PathSegment Vec : : (GenericArgs < u8 >)) : : (PathSegment "
       "new))) ())"},
      {"m!(a b)", "(MacroExpr (MacroCall (Path (PathSegment m)) ! (a b)))"},
      {"m![a; 2]", "(MacroExpr (MacroCall (Path (PathSegment m)) ! [a ; 2]))"},
      {"m! {}", "(MacroExpr (MacroCall (Path (PathSegment m)) ! {}))"},
      {"a::m!()", "(MacroExpr (MacroCall (Path (PathSegment a) : : (PathSegment m)) ! ()))"},
      {"S { a, b: 1, ..c }",
       "(StructExpr (Path (PathSegment S)) {(FieldInit a) , (FieldInit b : 1) , . . c})"},
      {"S { a: 1, .. }", "(StructExpr (Path (PathSegment S)) {(FieldInit a : 1) , . .})"},
      {"S { 0: x, 1: y }",
       "(StructExpr (Path (PathSegment S)) {(FieldInit 0 : x) , (FieldInit 1 : y)})"},
      {"S::<T> { }", "(StructExpr (Path (PathSegment S : : (GenericArgs < T >))) {})"},
      {"()", "(TupleExpr ())"},
      {"(a)", "(ParenExpr (a))"},
      {"(a,)", "(TupleExpr (a ,))"},
      {"(a, b)", "(TupleExpr (a , b))"},
      {"[]", "(ArrayExpr [])"},
      {"[a, b,]", "(ArrayExpr [a , b ,])"},
      {"[0; N]", "(RepeatExpr [0 ; N])"},
      {"_", "(UnderscoreExpr _)"},
      {"{ a }", "(BlockExpr (Block {(ExprStmt a)}))"},
      {"unsafe { a }", "(BlockExpr unsafe (Block {(ExprStmt a)}))"},
      {"const { 1 }", "(BlockExpr const (Block {(ExprStmt 1)}))"},
      {"async { a }", "(BlockExpr async (Block {(ExprStmt a)}))"},
      {"async move { a }", "(BlockExpr async move (Block {(ExprStmt a)}))"},
      {"'a: { break 'a 1 }",
       "(BlockExpr (Label (Lifetime ' a) :) (Block {(ExprStmt (BreakExpr break (Lifetime ' a) "
       "1))}))"},
      {"'a: loop { continue 'a }",
       "(LoopExpr (Label (Lifetime ' a) :) loop (Block {(ExprStmt (ContinueExpr continue (Lifetime "
       "' a)))}))"},
      {"loop {}", "(LoopExpr loop (Block {}))"},
      {"while a {}", "(WhileExpr while a (Block {}))"},
      {"while let Some(x) = y {}",
       "(WhileExpr while (LetExpr let (TupleStructPat (Path (PathSegment Some)) ((IdentPat x))) = "
       "y) (Block {}))"},
      {"for x in y {}", "(ForExpr for (IdentPat x) in y (Block {}))"},
      {"'o: for (i, x) in y {}",
       "(ForExpr (Label (Lifetime ' o) :) for (TuplePat ((IdentPat i) , (IdentPat x))) in y (Block "
       "{}))"},
      {"if a { b } else if c { d } else { e }",
       "(IfExpr if a (Block {(ExprStmt b)}) else (IfExpr if c (Block {(ExprStmt d)}) else "
       "(BlockExpr (Block {(ExprStmt e)}))))"},
      {"if let Some(x) = y && x > 0 && let z = w {}",
       "(IfExpr if (BinaryExpr (BinaryExpr (LetExpr let (TupleStructPat (Path (PathSegment Some)) "
       "((IdentPat x))) = y) & & (BinaryExpr x > 0)) & & (LetExpr let (IdentPat z) = w)) (Block "
       "{}))"},
      {"match x { A | B => 1, _ if y => {} #[a] _ => 2, }",
       "(MatchExpr match x {(Arm (OrPat (IdentPat A) | (IdentPat B)) = > 1 ,) (Arm (WildPat _) if "
       "y = > (BlockExpr (Block {}))) (Arm (Attr # [(Meta (Path (PathSegment a)))]) (WildPat _) = "
       "> 2 ,)})"},
      {"match x { #![a] }", "(MatchExpr match x {(Attr # ! [(Meta (Path (PathSegment a)))])})"},
      {"|| 1", "(ClosureExpr | | 1)"},
      {"|a, b: u8| a",
       "(ClosureExpr | (ClosureParam (IdentPat a)) , (ClosureParam (IdentPat b) : u8) | a)"},
      {"move |x| x", "(ClosureExpr move | (ClosureParam (IdentPat x)) | x)"},
      {"async move || {}", "(ClosureExpr async move | | (BlockExpr (Block {})))"},
      {"static || 1", "(ClosureExpr static | | 1)"},
      {"for<'a> |x: &'a u8| -> &'a u8 { x }",
       "(ClosureExpr (ForLifetimes for (GenericParams < (LifetimeParam (Lifetime ' a)) >)) | "
       "(ClosureParam (IdentPat x) : (RefType & (Lifetime ' a) u8)) | (RetType - > (RefType & "
       "(Lifetime ' a) u8)) (BlockExpr (Block {(ExprStmt x)})))"},
      {"|| -> u8 { 1 }", "(ClosureExpr | | (RetType - > u8) (BlockExpr (Block {(ExprStmt 1)})))"},
      {"|&x, (a, b), _| x",
       "(ClosureExpr | (ClosureParam (RefPat & (IdentPat x))) , (ClosureParam (TuplePat ((IdentPat "
       "a) , (IdentPat b)))) , (ClosureParam (WildPat _)) | x)"},
      {"|x| |y| x + y",
       "(ClosureExpr | (ClosureParam (IdentPat x)) | (ClosureExpr | (ClosureParam (IdentPat y)) | "
       "(BinaryExpr x + y)))"},
      {"return", "(ReturnExpr return)"},
      {"return a + b", "(ReturnExpr return (BinaryExpr a + b))"},
      {"break", "(BreakExpr break)"},
      {"break 'a", "(BreakExpr break (Lifetime ' a))"},
      {"break 'a a", "(BreakExpr break (Lifetime ' a) a)"},
      {"break a", "(BreakExpr break a)"},
      {"continue", "(ContinueExpr continue)"},
      {"yield a", "(YieldExpr yield a)"},
      {"become f()", "(BecomeExpr become (CallExpr f ()))"},
  };
  check(std::begin(cases), std::end(cases));
}

// In a head, a `{` after a path opens the body; parentheses, brackets and calls lift the
// restriction, and a range before the body has no end.
TEST(ExprTest, StructLiteralRestriction) {
  // `return` and `break` differ here: in `if return {} {}` the first block is the value of
  // `return` and the second is the body, while in `if break {}` the only block is the body. In `if
  // x == a.. {}` the range takes the whole comparison as its start, because `..` binds looser than
  // `==`. The last row shows that the braces of a `match` lift the restriction too, so an arm may
  // hold `S { a }` without parentheses.
  const Case cases[] = {
      {"if x == S {}", "(IfExpr if (BinaryExpr x = = S) (Block {}))"},
      {"while S {}", "(WhileExpr while S (Block {}))"},
      {"for x in S {}", "(ForExpr for (IdentPat x) in S (Block {}))"},
      {"match S {}", "(MatchExpr match S {})"},
      {"if (S { a: 1 }) == x {}",
       "(IfExpr if (BinaryExpr (ParenExpr ((StructExpr (Path (PathSegment S)) {(FieldInit a : "
       "1)}))) = = x) (Block {}))"},
      {"if f(S { a }) {}",
       "(IfExpr if (CallExpr f ((StructExpr (Path (PathSegment S)) {(FieldInit a)}))) (Block {}))"},
      {"if x == [S { a }] {}",
       "(IfExpr if (BinaryExpr x = = (ArrayExpr [(StructExpr (Path (PathSegment S)) {(FieldInit "
       "a)})])) (Block {}))"},
      {"if let S { a } = (S { a: 1 }) {}",
       "(IfExpr if (LetExpr let (StructPat (Path (PathSegment S)) {(FieldPat (IdentPat a))}) = "
       "(ParenExpr ((StructExpr (Path (PathSegment S)) {(FieldInit a : 1)})))) (Block {}))"},
      {"for i in 0.. {}", "(ForExpr for (IdentPat i) in (RangeExpr 0 . .) (Block {}))"},
      // There `break` takes no block as its value: the block is the `if`'s.
      {"if break {}", "(IfExpr if (BreakExpr break) (Block {}))"},
      {"while break 'l {}", "(WhileExpr while (BreakExpr break (Lifetime ' l)) (Block {}))"},
      {"if return {} {}", "(IfExpr if (ReturnExpr return (BlockExpr (Block {}))) (Block {}))"},
      {"if x == a.. {}", "(IfExpr if (RangeExpr (BinaryExpr x = = a) . .) (Block {}))"},
      {"match x { _ => S { a } }",
       "(MatchExpr match x {(Arm (WildPat _) = > (StructExpr (Path (PathSegment S)) {(FieldInit "
       "a)}))})"},
  };
  check(std::begin(cases), std::end(cases));
}

// Outer attributes belong to the whole postfix chain or prefix expression, but only to the left
// operand of a binary one.
TEST(ExprTest, OuterAttributes) {
  // An attribute is dumped as the first child of the node that owns it. In `#[a] x + y` it sits
  // between `PathExpr` and `Path`, so the shortening pattern no longer matches and `x` is spelled
  // in full while `y` stays bare. In the `x.f()` row the attribute belongs to the method call, and
  // the receiver `x` is bare again.
  const Case cases[] = {
      {"#[a] x.f()", "(MethodCallExpr (Attr # [(Meta (Path (PathSegment a)))]) x . f ())"},
      {"#[a] x + y",
       "(BinaryExpr (PathExpr (Attr # [(Meta (Path (PathSegment a)))]) (Path (PathSegment x))) + "
       "y)"},
      {"#[a] -x", "(UnaryExpr (Attr # [(Meta (Path (PathSegment a)))]) - x)"},
      {"#[a] || x", "(ClosureExpr (Attr # [(Meta (Path (PathSegment a)))]) | | x)"},
      {"f(#[a] x, #[b] y)",
       "(CallExpr f ((PathExpr (Attr # [(Meta (Path (PathSegment a)))]) (Path (PathSegment x))) , "
       "(PathExpr (Attr # [(Meta (Path (PathSegment b)))]) (Path (PathSegment y)))))"},
      {"S { #[a] a: 1 }",
       "(StructExpr (Path (PathSegment S)) {(FieldInit (Attr # [(Meta (Path (PathSegment a)))]) a "
       ": 1)})"},
  };
  check(std::begin(cases), std::end(cases));
}

// A None-delimited group (what a macro's `$e:expr` becomes) is one operand, whatever it holds.
TEST(ExprTest, InvisibleGroup) {
  Arena arena;
  TokenBuf toks(arena);
  // `open_group` returns the position that `close_group` needs, and the tokens pushed in between
  // become the group's contents. Without the group the same tokens would read `a + b * c` and nest
  // as `a + (b * c)`; with it the sum must be the left operand of `*`.
  size_t g = toks.open_group(Delim::None);
  toks.push(Tok::ident("a", 1));
  toks.push(Tok::punct('+', 2));
  toks.push(Tok::ident("b", 3));
  toks.close_group(g);
  toks.push(Tok::punct('*', 4));
  toks.push(Tok::ident("c", 5));
  Parser p(arena, Cursor(toks.all()));
  // `parse_expr` returns the node itself, unlike the `p.expr()` production used by the tables,
  // which reports success as a bool and leaves its node on the builder.
  ast::Node* n = p.parse_expr();
  // Fatal, because the lines below pass `n` on to the dump and the printer.
  ASSERT_NE(n, nullptr);
  // A parse that stopped after the group would still give a node, so the end of input has to be
  // checked separately.
  EXPECT_TRUE(p.cursor().eof());
  EXPECT_EQ(shorten_paths_and_literals(ast::dump(n)),
            "(BinaryExpr (GroupExpr <none>((BinaryExpr a + b))) * c)");
  TokenBuf out;
  ast::print(n, out);
  // `same_tokens` also compares the kinds of the tokens and the open and close positions of
  // groups. The printer therefore has to give back the invisible group as it was, not just the
  // visible `a + b * c`.
  EXPECT_TRUE(same_tokens(out.all(), toks.all()));
}

// Tokens of `src` with `$[..]` as invisible groups, parsed as one expression.
struct Fragments {
  // The constructor uses `EXPECT_TRUE` because the fatal `ASSERT` macros return from the function
  // and cannot be used in a constructor. A failure is thus recorded without stopping the test, and
  // callers must look at `node` before using it.
  explicit Fragments(std::string_view src) : text(src) {
    TokenBuf lexed(arena);
    // Lexes the member copy, not `src`, so whatever the tokens refer to in the text lives as long
    // as this object.
    EXPECT_TRUE(lex(text, lexed, arena));
    // `$[a + 1]` arrives as a `$` token followed by a bracket group. The `$` is dropped and the
    // contents are copied into a None-delimited group in `toks`, with nested markers handled by
    // recursion.
    mark_invisible(lexed.all(), toks);
    Parser p(arena, Cursor(toks.all()));
    node = p.parse_expr();
    // Leftover tokens are recorded as a failure too, but `node` stays set in that case; it is null
    // only when the parse itself gave nothing.
    EXPECT_TRUE(node && p.cursor().eof()) << src;
  }
  std::string text;
  // Must stay declared before `toks`, whose initializer takes it: members are initialized in
  // declaration order and destroyed in reverse.
  Arena arena;
  TokenBuf toks{arena};
  ast::Node* node = nullptr;
};

// A `$b:block` fragment stands wherever a block does; the tree keeps the brace group alone, as it
// does for a function body.
TEST(ExprTest, BlockFragments) {
  // These rows cannot go through `check`. The tree drops the invisible group around the block, so
  // the printed tokens differ from the parsed ones and `parse_with` would answer "does not print
  // back". The expected trees are those of the same code without the markers.
  const Case cases[] = {
      {"async move $[{ a }]", "(BlockExpr async move (Block {(ExprStmt a)}))"},
      {"unsafe $[{ a }]", "(BlockExpr unsafe (Block {(ExprStmt a)}))"},
      {"loop $[{}]", "(LoopExpr loop (Block {}))"},
      {"if a $[{ b }] else $[{ c }]",
       "(IfExpr if a (Block {(ExprStmt b)}) else (BlockExpr (Block {(ExprStmt c)})))"},
  };
  for (const Case& c : cases) {
    Fragments f(c.src);
    // The constructor has already recorded the failure, so the remaining rows can still run.
    if (!f.node) continue;
    EXPECT_EQ(shorten_paths_and_literals(ast::dump(f.node)), c.want) << c.src;
    // The printed block is the brace group as received.
    TokenBuf out;
    ast::print(f.node, out);
    for (const Tok& t : out.all()) EXPECT_FALSE(t.is_group(Delim::None)) << c.src;
  }
}

// The fragments whose grouping matters are those that hold anything but one literal, path, macro
// call or delimited group other than a block; types and patterns are not expressions.
TEST(ExprTest, GroupedFragments) {
  // `want` lists the texts of the reported groups joined by ` | `, and is empty when none is
  // reported. `$[-1]` is reported because the sign and the number are two tokens, while `$[1]` is
  // a single literal. For nested groups the outer one comes first, as in `$[$[a + 1] * 2]`.
  const Case cases[] = {
      {"v * $[a + 1]", "a + 1"},
      {"$[a] + $[1] + $[a::b] + $[m!()] + $[(a + b)] + $[[a, b]]", ""},
      {"$[{ a }] - $[-1] - $[a.b()] - $[if a { b } else { c }]",
       "{ a } | - 1 | a.b() | if a { b } else { c }"},
      {"$[$[a + 1] * 2]", "a + 1 * 2 | a + 1"},  // the printer shows no invisible delimiters
      {"f::<$[Vec<u8>]>(|$[x]: u8| x as $[u8])", ""},
      // A type only behind `&` or a raw pointer, and only bounds joined by `+`.
      {"x as &$[dyn A + Send] as *const $[dyn A + Send] as &$[dyn A]",
       "dyn A + Send | dyn A + Send"},
      {"x as Box<$[dyn A + Send]> as &($[dyn A + Send])", ""},
  };
  for (const Case& c : cases) {
    Fragments f(c.src);
    if (!f.node) continue;
    // The tokens as received: each gets its index as its origin.
    for (uint32_t i = 0; i < f.toks.size(); ++i) f.toks[i].origin = i;
    // Parses a second time, after the numbering, so that the tree is built from tokens that
    // already carry their index. `f.node` comes from the parse before it and serves only to show
    // that the snippet is valid.
    Parser p(f.arena, Cursor(f.toks.all()));
    ast::Node* n = p.parse_expr();
    ASSERT_NE(n, nullptr);
    ArenaVec<uint32_t> origins;
    // Fills `origins` with the origin of each reported group, which is an index into `f.toks`
    // thanks to the loop above.
    ast::grouped_fragments(n, origins);
    std::string got;
    for (uint32_t o : origins) {
      if (!got.empty()) got += " | ";
      // Fatal, since the next line reads the group's size and would cut out a meaningless range if
      // the index pointed at another kind of token.
      ASSERT_TRUE(f.toks[o].is_group(Delim::None));
      // The group token comes first and its contents follow directly. In `v * $[a + 1]` the tokens
      // are `v` 0, `*` 1, the group 2, then `a`, `+` and `1` at 3 to 5, so the text is taken from
      // index 3 over 3 tokens.
      got += to_string(f.toks.all().subspan(o + 1, f.toks[o].group_size()));
    }
    EXPECT_EQ(got, c.want) << c.src;
  }
}

// Only the first message of an error is compared. If the parser starts accepting one of these
// snippets, the result is a tree dump instead of the message and the row fails.
TEST(ExprTest, Rejected) {
  // Input that runs out inside a delimiter is reported at the closing one: `S { 0 }` gives 1:7,
  // the column of `}`. At the top level no source position exists, so `m!` gives `end:`. Chained
  // comparisons are reported at the first operator, column 3 in `a < b < c`. A block body ends its
  // match arm, so in `{} / 2` the `/` is an error instead of a division.
  const Case cases[] = {
      {"a < b < c", "1:3: comparison operators cannot be chained"},
      {"a == b != c", "1:3: comparison operators cannot be chained"},
      {"a < b > c", "1:3: comparison operators cannot be chained"},
      {"a >= b == c", "1:3: comparison operators cannot be chained"},
      {"let x = y", "1:1: expected expression, found `let` statement"},
      {"(let x = y)", "1:2: expected expression, found `let` statement"},
      {"a && let x = y", "1:6: expected expression, found `let` statement"},
      {"if (let x = y) {}", "1:5: expected expression, found `let` statement"},
      {"if !let x = y {}", "1:5: expected expression, found `let` statement"},
      {"if let x = y || z {}", "1:14: `||` operators are not supported in let chain conditions"},
      {"if a || let x = y {}", "1:6: `||` operators are not supported in let chain conditions"},
      {"while let x = y = z {}", "1:7: expected expression, found `let` statement"},
      {"a..=", "1:2: inclusive range with no end"},
      {"..=", "1:1: inclusive range with no end"},
      {"a...b", "1:2: unexpected token: `...`"},
      {"#[a] ..b", "1:6: attributes are not allowed on range expressions starting with `..`"},
      {"if x == S { a: 1 } {}", "1:9: struct literals are not allowed here"},
      {"while S { a, b } {}", "1:7: struct literals are not allowed here"},
      {"x.0u8", "1:3: suffixes on a tuple index are invalid"},
      {"x.\"a\"", "1:3: unexpected token: `\"a\"`"},
      {"x.f::<T>", "1:6: field expressions cannot have generic arguments"},
      {"+a", "1:1: leading `+` is not supported"},
      {"S { ..c, }", "1:5: cannot use a comma after the base struct"},
      {"S { 0 }", "1:7: unexpected end of input, expected `:`"},
      {"match x { A => 1 B => 2 }", "1:18: expected `,` following `match` arm"},
      {"match x { _ => {} / 2 }", "1:19: expected expression, found `/`"},
      {"match x { _ => {} as u8 }", "1:19: expected expression, found `as`"},
      {"match x { A }", "1:13: unexpected end of input, expected `=>`"},
      {"'a: unsafe {}", "1:5: expected `while`, `for`, `loop` or `{` after a label"},
      {"'a loop {}", "1:4: expected `:`, found keyword `loop`"},
      {"|| -> u8 1", "1:10: expected `{`, found `1`"},
      {"|a b| a", "1:4: expected `,` or `|`, found `b`"},
      {"if x {} else match y {}", "1:14: expected `{`, found keyword `match`"},
      {"if x 1", "1:6: expected `{`, found `1`"},
      {"m!", "end: unexpected end of input, expected one of `(`, `[`, or `{`"},
      {"m! x", "1:4: expected one of `(`, `[`, or `{`, found `x`"},
      {"a as usize < b",
       "1:12: `<` is interpreted as a start of generic arguments for `usize`, not a comparison"},
      {"a as u8 << 2",
       "1:9: `<<` is interpreted as a start of generic arguments for `u8`, not a shift"},
      {"do { }", "1:1: expected expression, found keyword `do`"},
      {"x = match", "end: unexpected end of input, expected expression"},
      {"a.match", "1:3: expected identifier, found keyword `match`"},
      {"(a b)", "1:4: unexpected token"},
      {"[a b]", "1:4: unexpected token"},
      {"[a; b; c]", "1:6: unexpected token"},
      {"&raw x", "1:6: unexpected token"},
  };
  check(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vi::test
