// Blocks and statements: `let` forms, items, macro statements, empty statements, attributes; where
// an expression statement ends (a block-like expression ends it unless `.` or `?` follows); how a
// leading keyword decides between an item and an expression; rejected forms as the compiler reports
// them.
#include <gtest/gtest.h>

#include <regex>

#include "parse_util.h"

namespace vi::test {
namespace {

// The source must include its own braces, as the whole text is parsed as one block. A refused
// input comes back as `line:column: message`, which is why the tables of accepted and rejected
// forms can share this helper.
std::string block(std::string_view src) {
  // Shortening turns a plain one-segment path used as an expression or type into its name, and a
  // literal into its text, so `x` stands for `(PathExpr (Path (PathSegment x)))`. Paths in
  // patterns, attributes and macro calls stay long, and so does a path expression with an
  // attribute or several segments.
  return shorten_paths_and_literals(parse_with(
      src, [](Parser& p) { return p.block(); }, 2024));
}

// Takes a half-open range so that tables of any length can use it. A mismatch does not stop the
// loop, so one run reports all failing rows.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(block(c->src), c->want) << c->src;
}

// A `;` is stored inside the statement it ends. In `{ a; b }` the first statement is `(ExprStmt a
// ;)` and the second `(ExprStmt b)`: the missing `;` is all that marks the block's tail. A `;`
// with nothing before it becomes an `EmptyStmt`, so `x;;` gives two statements.
TEST(StmtTest, Statements) {
  // An outer attribute goes to the `let`, macro statement or item it precedes, but for `#[b] x;`
  // it goes to the expression inside the `ExprStmt`. A macro call is a `MacroStmt` when `;`
  // follows or when it uses braces. With parentheses at the end of the block, as in `m!(d)`, it is
  // an expression, and so is a braced call that `.` or `?` continues.
  const Case cases[] = {
      {"{ let x; let y: u8 = 1; let Some(z) = w else { return }; }",
       "(Block {(LetStmt let (IdentPat x) ;) (LetStmt let (IdentPat y) : u8 = 1 ;) (LetStmt let "
       "(TupleStructPat (Path (PathSegment Some)) ((IdentPat z))) = w else (Block {(ExprStmt "
       "(ReturnExpr return))}) ;)})"},
      {"{ let (a, b) = t; let [x, ..] = s; }",
       "(Block {(LetStmt let (TuplePat ((IdentPat a) , (IdentPat b))) = t ;) (LetStmt let "
       "(SlicePat [(IdentPat x) , (RestPat . .)]) = s ;)})"},
      {"{ #[a] let x = 1; #[b] x; #[c] m!(); #[d] fn f() {} }",
       "(Block {(LetStmt (Attr # [(Meta (Path (PathSegment a)))]) let (IdentPat x) = 1 ;) "
       "(ExprStmt (PathExpr (Attr # [(Meta (Path (PathSegment b)))]) (Path (PathSegment x))) ;) "
       "(MacroStmt (Attr # [(Meta (Path (PathSegment c)))]) (MacroCall (Path (PathSegment m)) ! "
       "()) ;) (Fn (Attr # [(Meta (Path (PathSegment d)))]) (Sig fn f ()) (Block {}))})"},
      {"{ #![a] x }", "(Block {(Attr # ! [(Meta (Path (PathSegment a)))]) (ExprStmt x)})"},
      {"{ ; ;; x;; }",
       "(Block {(EmptyStmt ;) (EmptyStmt ;) (EmptyStmt ;) (ExprStmt x ;) (EmptyStmt ;)})"},
      {"{ a; b }", "(Block {(ExprStmt a ;) (ExprStmt b)})"},
      {"{ fn f() {} struct S; use a::b; impl S {} macro_rules! m { () => {} } }",
       "(Block {(Fn (Sig fn f ()) (Block {})) (Struct struct S ;) (Use use (UseTree (Path "
       "(PathSegment a) : : (PathSegment b))) ;) (Impl impl S {}) (MacroRules macro_rules ! m {() "
       "= > {}})})"},
      {"{ const X: u8 = 1; const _: () = (); const fn f() {} const unsafe fn g() {} }",
       "(Block {(Const const X : u8 = 1 ;) (Const const _ : (TupleType ()) = (TupleExpr ()) ;) (Fn "
       "(Sig const fn f ()) (Block {})) (Fn (Sig const unsafe fn g ()) (Block {}))})"},
      {"{ static X: u8 = 1; static mut Y: u8 = 2; unsafe fn f() {} unsafe impl S for T {} }",
       "(Block {(Static static X : u8 = 1 ;) (Static static mut Y : u8 = 2 ;) (Fn (Sig unsafe fn f "
       "()) (Block {})) (Impl unsafe impl S for T {})})"},
      {"{ extern crate a; extern \"C\" { fn f(); } extern \"C\" fn g() {} async fn h() {} }",
       "(Block {(ExternCrate extern crate a ;) (ExternBlock (Abi extern \"C\") {(Fn (Sig fn f ()) "
       ";)}) (Fn (Sig (Abi extern \"C\") fn g ()) (Block {})) (Fn (Sig async fn h ()) (Block "
       "{}))})"},
      {"{ union U { a: u8 } trait T {} pub fn f() {} }",
       "(Block {(Union union U {(StructField a : u8)}) (Trait trait T {}) (Fn (Vis pub) (Sig fn f "
       "()) (Block {}))})"},
      {"{ m!(a); m![b]; m! { c } m!(d) }",
       "(Block {(MacroStmt (MacroCall (Path (PathSegment m)) ! (a)) ;) (MacroStmt (MacroCall (Path "
       "(PathSegment m)) ! [b]) ;) (MacroStmt (MacroCall (Path (PathSegment m)) ! {c})) (ExprStmt "
       "(MacroExpr (MacroCall (Path (PathSegment m)) ! (d))))})"},
      {"{ m! {} .x(); m! {}?; m!(a).b }",
       "(Block {(ExprStmt (MethodCallExpr (MacroExpr (MacroCall (Path (PathSegment m)) ! {})) . x "
       "()) ;) (ExprStmt (TryExpr (MacroExpr (MacroCall (Path (PathSegment m)) ! {})) ?) ;) "
       "(ExprStmt (FieldExpr (MacroExpr (MacroCall (Path (PathSegment m)) ! (a))) . b))})"},
      {"{ a::m! { } }",
       "(Block {(MacroStmt (MacroCall (Path (PathSegment a) : : (PathSegment m)) ! {}))})"},
  };
  check(std::begin(cases), std::end(cases));
}

// `{ } - 1` is two statements, the second `- 1`; `?` and `.` continue the first; an async block is
// no block-like statement.
TEST(StmtTest, BlockLikeStatementsEndEarly) {
  // The operators `-`, `*`, `&`, `(`, `[` and `..` could continue an expression or begin one;
  // after a block-like expression they begin a new one, so `{} * x` ends in a dereference, not a
  // product. Once `.` has continued the first expression, the usual rules return: in `match x
  // {}.y() + 1` the `+ 1` joins the method call. The same cut applies after the last block of `if
  // a {} else {}`, while `async {} - 1` stays a subtraction.
  const Case cases[] = {
      {"{ {} - 1 }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (UnaryExpr - 1))})"},
      {"{ {} * x }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (UnaryExpr * x))})"},
      {"{ {} & x }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (RefExpr & x))})"},
      {"{ {} (1) }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (ParenExpr (1)))})"},
      {"{ {} [1] }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (ArrayExpr [1]))})"},
      {"{ {} .. 2 }", "(Block {(ExprStmt (BlockExpr (Block {}))) (ExprStmt (RangeExpr . . 2))})"},
      {"{ match x {} .y }", "(Block {(ExprStmt (FieldExpr (MatchExpr match x {}) . y))})"},
      {"{ match x {}.y() + 1; }",
       "(Block {(ExprStmt (BinaryExpr (MethodCallExpr (MatchExpr match x {}) . y ()) + 1) ;)})"},
      {"{ if a {} else {} - 1 }",
       "(Block {(ExprStmt (IfExpr if a (Block {}) else (BlockExpr (Block {})))) (ExprStmt "
       "(UnaryExpr - 1))})"},
      {"{ if a {} ; }", "(Block {(ExprStmt (IfExpr if a (Block {})) ;)})"},
      {"{ loop {} x }", "(Block {(ExprStmt (LoopExpr loop (Block {}))) (ExprStmt x)})"},
      {"{ unsafe {} - 1 }",
       "(Block {(ExprStmt (BlockExpr unsafe (Block {}))) (ExprStmt (UnaryExpr - 1))})"},
      {"{ const {} - 1 }",
       "(Block {(ExprStmt (BlockExpr const (Block {}))) (ExprStmt (UnaryExpr - 1))})"},
      {"{ 'a: {} - 1 }",
       "(Block {(ExprStmt (BlockExpr (Label (Lifetime ' a) :) (Block {}))) (ExprStmt (UnaryExpr - "
       "1))})"},
      {"{ async {} - 1; }", "(Block {(ExprStmt (BinaryExpr (BlockExpr async (Block {})) - 1) ;)})"},
      {"{ {} ? }", "(Block {(ExprStmt (TryExpr (BlockExpr (Block {})) ?))})"},
  };
  check(std::begin(cases), std::end(cases));
}

// `const {`, `static ||`, `async {`/`async move`/`async ||`, `unsafe {` and contextual words used
// as names are expressions; `const X`, `static X`, `async fn`, `unsafe fn` (above) are items.
TEST(StmtTest, LeadingKeywords) {
  // The token after the word decides. `union` followed by `.` or `::` is a name, whereas `union U
  // {` starts an item; `default` and `auto` followed by `=` are plain variables. `macro_rules! {}`
  // has no name after the `!`, so it is an ordinary macro call, while `macro_rules! m { .. }`
  // defines a macro.
  const Case cases[] = {
      {"{ const { 1 } }", "(Block {(ExprStmt (BlockExpr const (Block {(ExprStmt 1)})))})"},
      {"{ static || 1; static move || 2; }",
       "(Block {(ExprStmt (ClosureExpr static | | 1) ;) (ExprStmt (ClosureExpr static move | | 2) "
       ";)})"},
      {"{ async { 1 }; async move {}; async || 1; }",
       "(Block {(ExprStmt (BlockExpr async (Block {(ExprStmt 1)})) ;) (ExprStmt (BlockExpr async "
       "move (Block {})) ;) (ExprStmt (ClosureExpr async | | 1) ;)})"},
      {"{ unsafe { 1 } }", "(Block {(ExprStmt (BlockExpr unsafe (Block {(ExprStmt 1)})))})"},
      {"{ union.x = 1; union::f(); }",
       "(Block {(ExprStmt (BinaryExpr (FieldExpr union . x) = 1) ;) (ExprStmt (CallExpr (PathExpr "
       "(Path (PathSegment union) : : (PathSegment f))) ()) ;)})"},
      {"{ default = 1; auto = 2; }",
       "(Block {(ExprStmt (BinaryExpr default = 1) ;) (ExprStmt (BinaryExpr auto = 2) ;)})"},
      {"{ macro_rules! {} }",
       "(Block {(MacroStmt (MacroCall (Path (PathSegment macro_rules)) ! {}))})"},
  };
  check(std::begin(cases), std::end(cases));
}

// Here no braces surround the statement, so it may end at the end of the input where a block would
// have its `}`.
TEST(StmtTest, SingleStatement) {
  // Uses the same edition and shortening as `block`, so expected trees read alike in both; `async`
  // and the other words reserved since 2018 count as keywords here too.
  auto stmt = [](std::string_view src) {
    return shorten_paths_and_literals(parse_with(
        src, [](Parser& p) { return p.stmt(); }, 2024));
  };
  EXPECT_EQ(stmt("x"), "(ExprStmt x)");
  // The `;` belongs to the `LetStmt` and is required: `{ let x = 1 }` is among the rejected forms.
  EXPECT_EQ(stmt("let x = 1;"), "(LetStmt let (IdentPat x) = 1 ;)");
  // Without a `;` a call in parentheses is a value, hence `ExprStmt` around `MacroExpr` and not
  // `MacroStmt`.
  EXPECT_EQ(stmt("m!()"), "(ExprStmt (MacroExpr (MacroCall (Path (PathSegment m)) ! ())))");
  // The first branch is a bare `Block`, but the `else` branch is an expression, since another `if`
  // may stand there. Its block is therefore wrapped in a `BlockExpr`.
  EXPECT_EQ(stmt("if a {} else {}"),
            "(ExprStmt (IfExpr if a (Block {}) else (BlockExpr (Block {}))))");
  // With no token left to point at, the position is the word `end` instead of a line and column.
  EXPECT_EQ(stmt(""), "end: unexpected end of input, expected statement");
}

// Several rows follow from the early end of block-like statements: in `{ {} == 1 }` the block is
// already finished, so `==` at column 6 is read as the start of a new statement, which it cannot
// be. In `{ {} < 1 }` the `<` can start one, as a qualified path, so the error moves on to the `1`
// at column 8, where a type should stand.
TEST(StmtTest, Rejected) {
  // For `let...else` the position is that of the closing brace before the last `else`, column 31
  // in the `if` row, not the `else` itself. An outer attribute with no statement after it is
  // reported at its `#`. In `{ default fn f() {} }` the word `default` is read as an expression,
  // so the complaint is a missing `;` before `fn`. `let x == 1` fails at column 9 because `==` is
  // taken whole and never as `=` followed by another `=`.
  const Case cases[] = {
      {"{ {} == 1 }", "1:6: expected expression, found `==`"},
      {"{ {} < 1 }", "1:8: expected type"},
      {"{ if a {} else {} as u8 }", "1:19: expected expression, found `as`"},
      {"{ {} = 1 }", "1:6: expected expression, found `=`"},
      {"{ {} / 2 }", "1:6: expected expression, found `/`"},
      {"{ m! {} + 1 }", "1:9: leading `+` is not supported"},
      {"{ a b }", "1:5: expected `;`, found `b`"},
      {"{ m!(x) let y = 1; }", "1:9: expected `;`, found keyword `let`"},
      {"{ async {} let x = 1; }", "1:12: expected `;`, found keyword `let`"},
      {"{ let x = 1 }", "1:13: unexpected end of input, expected `;`"},
      {"{ let x = if a { b } else { c } else { return }; }",
       "1:31: right curly brace `}` before `else` in a `let...else` statement not allowed"},
      {"{ let x = S {} else { return }; }",
       "1:14: right curly brace `}` before `else` in a `let...else` statement not allowed"},
      {"{ let A | B = x; }", "1:7: `let` bindings require top-level or-patterns in parentheses"},
      {"{ #[a] }", "1:3: expected statement after outer attribute"},
      {"{ #[a]; }", "1:3: expected statement after outer attribute"},
      {"{ x; #![a] }", "1:6: an inner attribute is not permitted in this context"},
      {"{ if x { #![a] } }", "1:10: an inner attribute is not permitted in this context"},
      {"{ let Some(x) = y else { #![a] return }; }",
       "1:26: an inner attribute is not permitted in this context"},
      {"{ default fn f() {} }", "1:11: expected `;`, found keyword `fn`"},
      {"{ a..b = c }", "1:8: expected `;`, found `=`"},
      {"{ let x = y else return; }", "1:18: expected `{`, found keyword `return`"},
      {"{ let x == 1; }", "1:9: expected `;`, found `==`"},
  };
  // If one of these inputs were accepted, its tree would be compared with the message and the row
  // would fail, so both the refusal and its exact wording are held fixed.
  check(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vi::test
