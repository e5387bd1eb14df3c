// Items: every kind with its tree, signatures and receivers, item bodies of traits, impls, modules
// and extern blocks, and the rejected forms with their messages (those the code generators rely on
// among them: "expected curly braces", "unexpected token").
#include <gtest/gtest.h>

#include "parse_util.h"

namespace vi::test {
namespace {

// The expected trees are string pieces joined around these macros, which the formatter breaks
// apart: the tables are kept as written.
// clang-format off
#define P(x) "(PathType (Path (PathSegment " x ")))"
// TB is the bound counterpart of P: `TB("A")` becomes `(TraitBound (Path (PathSegment A)))`. Both
// rely on adjacent string literals being joined, so the argument must itself be a literal. They
// spell the raw dump, since `parse_item` does not run it through `shorten_paths_and_literals`.
#define TB(x) "(TraitBound (Path (PathSegment " x ")))"

// In a dump, punctuation is split into single characters, so `->` reads `- >` and `'a` reads `'
// a`. Double parentheses come from two sources: in `((SelfParam self))` the outer pair is the
// parameter list's token group and the inner pair is the node. Qualifiers such as `const`,
// `async`, `safe` and the ABI belong to `Sig`, while visibility, `default` and the closing `;` sit
// outside it, directly under `Fn`.
TEST(ItemTest, Signatures) {
  // A receiver stays a `SelfParam` when it has a type (`self: &Self`), a `mut` or an attribute;
  // the attribute is dumped inside the parameter it precedes. A trailing comma must survive in the
  // tree, as in `((SelfParam ..) ,)`, because `parse_with` prints the node and compares the result
  // with the input tokens.
  const Case cases[] =
      {
          {"fn f<'a>(&'a mut self) -> impl A + B where T: 'a;",
           "(Fn (Sig fn f (GenericParams < (LifetimeParam (Lifetime ' a)) >) ((SelfParam & "
           "(Lifetime ' "
           "a) mut "
           "self)) (RetType - > (ImplTraitType impl (Bounds " TB("A") " + " TB(
               "B") "))) (WhereClause where "
                    "(WherePred " P("T") " : (Bounds (Lifetime ' a))))) ;)"},
          {"pub(crate) const unsafe extern \"C\" fn f();",
           "(Fn (Vis pub (crate)) (Sig const unsafe (Abi extern \"C\") fn f ()) ;)"},
          {"async unsafe fn f();", "(Fn (Sig async unsafe fn f ()) ;)"},
          {"unsafe extern fn f();", "(Fn (Sig unsafe (Abi extern) fn f ()) ;)"},
          {"safe fn f();", "(Fn (Sig safe fn f ()) ;)"},
          {"default fn f();", "(Fn default (Sig fn f ()) ;)"},
          {"fn f(self);", "(Fn (Sig fn f ((SelfParam self))) ;)"},
          {"fn f(mut self);", "(Fn (Sig fn f ((SelfParam mut self))) ;)"},
          {"fn f(&self, ...);", "(Fn (Sig fn f ((SelfParam & self) , (Variadic . . .))) ;)"},
          {"fn f(self: &Self);",
           "(Fn (Sig fn f ((SelfParam self : (RefType & " P("Self") ")))) ;)"},
          {"fn f(#[a] self,);",
           "(Fn (Sig fn f ((SelfParam (Attr # [(Meta (Path (PathSegment a)))]) self) ,)) ;)"},
          {"fn f(mut self: Box<Self>, #[attr] y: u8);",
           "(Fn (Sig fn f ((SelfParam mut self : (PathType (Path (PathSegment Box (GenericArgs "
           "< " P("Self") " >))))) , (Param (Attr # [(Meta (Path (PathSegment attr)))]) (IdentPat "
                          "y) : " P("u8") "))) ;)"},
          {"fn f(fmt: *const u8, args: ...);",
           "(Fn (Sig fn f ((Param (IdentPat fmt) : (PtrType * const " P(
               "u8") ")) , (Variadic (IdentPat args) : "
                     ". . .))) ;)"},
          {"fn f((a, b): (u8, u8), _: impl Fn());",
           "(Fn (Sig fn f ((Param (TuplePat ((IdentPat a) , (IdentPat b))) : (TupleType (" P(
               "u8") " , " P("u8") "))) , (Param (WildPat _) : (ImplTraitType impl (Bounds "
                                   "(TraitBound (Path (PathSegment Fn "
                                   "(ParenArgs ()))))))))) ;)"},
      };
  // A row that fails to parse yields its error text instead of a tree, so the mismatch shows the
  // message and position, and `c.src` names the row. EXPECT lets the later rows still run. Rows
  // cannot affect one another: `parse_with` builds a new arena, source map and parser for each
  // call.
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
}

// The where clause keeps its source position: after the field list for a tuple struct, before the
// braces for a struct with named fields. Enum variants reuse `StructField` for both payload forms,
// so `B(u8, T)` and `C { x: u8 }` differ in the delimiters and in the `x :` before the type.
TEST(ItemTest, DataTypes) {
  const Case cases[] = {
      {"struct S;", "(Struct struct S ;)"},
      {"pub struct S<T>(pub T, pub(crate) u8) where T: Copy;",
       "(Struct (Vis pub) struct S (GenericParams < (TypeParam T) >) ((StructField (Vis pub) " P(
           "T") ") , "
                "(StructField (Vis pub (crate)) " P("u8") ")) (WhereClause where (WherePred " P(
                    "T") " : (Bounds " TB("Copy") "))) ;)"},
      // `pub (..)` is a restriction only for `crate`, `self`, `super` and `in ..`.
      {"struct S(pub (u8, u8));",
       "(Struct struct S ((StructField (Vis pub) (TupleType (" P("u8") " , " P("u8") ")))) ;)"},
      {"struct S(pub (crate) u8);",
       "(Struct struct S ((StructField (Vis pub (crate)) " P("u8") ")) ;)"},
      {"struct S<T> where T: X { a: T, pub b: u8, }",
       "(Struct struct S (GenericParams < (TypeParam T) >) (WhereClause where (WherePred " P(
           "T") " : (Bounds " TB("X") "))) {(StructField a : " P("T") ") , (StructField (Vis pub) "
                                                                      "b : " P("u8") ") ,})"},
      {"struct S where T: X;",
       "(Struct struct S (WhereClause where (WherePred " P("T") " : (Bounds " TB("X") "))) ;)"},
      {"enum E<T> { A, B(u8, T), C { x: u8 }, }",
       "(Enum enum E (GenericParams < (TypeParam T) >) {(Variant A) , (Variant B ((StructField " P(
           "u8") ") , (StructField " P("T") "))) , (Variant C {(StructField x : " P("u8") ")}) "
                                                                                          ",})"},
      {"union U { a: u8 }", "(Union union U {(StructField a : " P("u8") ")})"},
      // `union` is an identifier elsewhere.
      {"union!{}", "(MacroItem (MacroCall (Path (PathSegment union)) ! {}))"},
  };
  // The node text alone is not the whole check: a tree that lost a comma or a `pub` would come
  // back as "does not print back: .." and fail here too.
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
}

// Members of a trait or impl use the same node kinds as free items, so `const C: u8;` in a trait
// is a `Const` without a value. The trait named before `for` is dumped as a `PathType`, hence P
// there and not TB. A `!` is a negation when a trait follows, as in `impl !Send for S`, but is the
// never type itself in `impl ! {}`.
TEST(ItemTest, TraitsAndImpls) {
  // Spacing cannot help to tell `impl <T as X>::Y` from `impl<T> S<T>`, since it is not part of
  // what is compared or parsed as tokens; what follows `<` decides. `T as` leads to a `QSelf`,
  // while `T:`, `T>` and `const N` lead to `GenericParams`.
  const Case cases[] = {
      {"pub unsafe auto trait T {}", "(Trait (Vis pub) unsafe auto trait T {})"},
      {"trait T<A>: Clone + 'static where A: X { const C: u8; type T: Clone; fn f(&self); }",
       "(Trait trait T (GenericParams < (TypeParam A) >) : (Bounds " TB(
           "Clone") " + (Lifetime ' static)) "
                    "(WhereClause where (WherePred " P("A") " : (Bounds " TB(
                        "X") "))) {(Const const C : " P("u8") " ;) (TypeAlias type T : "
                                                              "(Bounds " TB("Clone") ") ;) (Fn "
                                                                                     "(Sig fn "
                                                                                     "f "
                                                                                     "(("
                                                                                     "SelfParam"
                                                                                     " & "
                                                                                     "self))) "
                                                                                     ";)})"},
      {"trait A = B + C where Self: D;",
       "(TraitAlias trait A = (Bounds " TB("B") " + " TB("C") ") (WhereClause where (WherePred " P(
           "Self") " : (Bounds " TB("D") "))) ;)"},
      {"unsafe impl<T: Send> Send for S<T> {}",
       "(Impl unsafe impl (GenericParams < (TypeParam T : (Bounds " TB("Send") ")) >) " P(
           "Send") " for (PathType (Path (PathSegment S (GenericArgs < " P("T") " >)))) {})"},
      {"impl !Send for S {}", "(Impl impl ! " P("Send") " for " P("S") " {})"},
      {"impl ! {}", "(Impl impl (NeverType !) {})"},
      {"impl const Tr for X {}", "(Impl impl const " P("Tr") " for " P("X") " {})"},
      {"const impl Tr for X {}", "(Impl const impl " P("Tr") " for " P("X") " {})"},
      // `impl <` starts a qualified path unless what follows reads as generic parameters.
      {"impl <T as X>::Y {}",
       "(Impl impl (PathType (Path (QSelf < " P("T") " as " P("X") " >) : : (PathSegment Y))) {})"},
      {"impl<const N: usize> X {}",
       "(Impl impl (GenericParams < (ConstParam const N : " P("usize") ") >) " P("X") " {})"},
      {"impl dyn Trait + Send {}",
       "(Impl impl (DynTraitType dyn (Bounds " TB("Trait") " + " TB("Send") ")) {})"},
      {"impl<T> S<T> { pub const X: u8; default type A = u8; }",
       "(Impl impl (GenericParams < (TypeParam T) >) (PathType (Path (PathSegment S "
       "(GenericArgs < " P("T") " >)))) {(Const (Vis pub) const X : " P(
           "u8") " ;) (TypeAlias default type A = " P("u8") " ;)})"},
      {"default unsafe impl X for Y {}", "(Impl default unsafe impl " P("X") " for " P("Y") " {})"},
      // The compiler parses these and refuses them later; so does the parser.
      {"pub impl X {}", "(Impl (Vis pub) impl " P("X") " {})"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
}

// A use tree holds an optional path, then `: :` and a `*` or a brace group of further trees. In
// `use ::std::io;` the leading `::` belongs to the `Path`, but in `use ::{a, b};` there is no
// path, so it sits directly in the `UseTree`.
TEST(ItemTest, ModulesUsesAndOthers) {
  // Macro bodies stay raw tokens: `$x:expr` is dumped as `$ x : expr` with no nodes inside. A
  // macro item with braces ends at the brace, whereas one with parentheses needs a `;`, which
  // becomes part of the item. A `const` or `static` may lack a value here, but not its type, as
  // the rejected rows show.
  const Case cases[] = {
      {"mod m;", "(Mod mod m ;)"},
      {"pub unsafe mod m { #![inner] struct A; }",
       "(Mod (Vis pub) unsafe mod m {(Attr # ! [(Meta (Path (PathSegment inner)))]) (Struct "
       "struct A ;)})"},
      {"use a::b::{c, d::*, e as f, self, g::{h}};",
       "(Use use (UseTree (Path (PathSegment a) : : (PathSegment b)) : : {(UseTree (Path "
       "(PathSegment c))) , "
       "(UseTree (Path (PathSegment d)) : : *) , (UseTree (Path (PathSegment e)) as f) , "
       "(UseTree (Path "
       "(PathSegment self))) , (UseTree (Path (PathSegment g)) : : {(UseTree (Path "
       "(PathSegment h)))})}) ;)"},
      {"use ::std::io;", "(Use use (UseTree (Path : : (PathSegment std) : : (PathSegment io))) ;)"},
      {"use ::{a, b};",
       "(Use use (UseTree : : {(UseTree (Path (PathSegment a))) , (UseTree (Path (PathSegment "
       "b)))}) ;)"},
      {"use *;", "(Use use (UseTree *) ;)"},
      {"use a as _;", "(Use use (UseTree (Path (PathSegment a)) as _) ;)"},
      {"pub(crate) extern crate foo as _;",
       "(ExternCrate (Vis pub (crate)) extern crate foo as _ ;)"},
      {"extern crate self as me;", "(ExternCrate extern crate self as me ;)"},
      {"type T<A> where A: X = Vec<A>;",
       "(TypeAlias type T (GenericParams < (TypeParam A) >) (WhereClause where (WherePred " P(
           "A") " : (Bounds " TB("X") "))) = (PathType (Path (PathSegment Vec (GenericArgs "
                                      "< " P("A") " >)))) ;)"},
      {"type T: Clone + 'static;",
       "(TypeAlias type T : (Bounds " TB("Clone") " + (Lifetime ' static)) ;)"},
      {"const _: u8;", "(Const const _ : " P("u8") " ;)"},
      {"pub static mut X: u8;", "(Static (Vis pub) static mut X : " P("u8") " ;)"},
      {"unsafe extern \"C\" { }", "(ExternBlock unsafe (Abi extern \"C\") {})"},
      {"extern { safe static X: u8; unsafe static mut Y: u8; type T; fn f(...); }",
       "(ExternBlock (Abi extern) {(Static safe static X : " P(
           "u8") " ;) (Static unsafe static mut Y : " P("u8") " ;) (TypeAlias type T ;) (Fn "
                                                              "(Sig fn f ((Variadic . . .))) "
                                                              ";)})"},
      {"macro_rules! m { ($x:expr) => { $x }; }",
       "(MacroRules macro_rules ! m {($ x : expr) = > {$ x} ;})"},
      {"macro_rules! m ( () => () );", "(MacroRules macro_rules ! m (() = > ()) ;)"},
      {"foo!{ x }", "(MacroItem (MacroCall (Path (PathSegment foo)) ! {x}))"},
      {"foo::bar!(x);",
       "(MacroItem (MacroCall (Path (PathSegment foo) : : (PathSegment bar)) ! (x)) ;)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
}

// Here `want` is an error, not a tree: the first message the parser recorded, with its position.
// "end:" means the top-level input ran out. Inside a group the position is that of the closing
// delimiter instead, so `struct S { a }` reports the end of input at column 14, where the `}`
// stands.
TEST(ItemTest, Rejected) {
  // The columns tell which token is blamed. In `fn f() -> u8 u8;` it is the second `u8`, at 14,
  // since a body or `;` must follow the return type. In `use a::*::b;` the `*` at 8 ends the tree,
  // so the `::` at 9 is refused. `fn f(&mut self: u8);` fails at the `:` because the `&self`
  // shorthand takes no type. Misplaced qualifiers are reported at the qualifier, column 1.
  const Case cases[] = {
      {"fn f() -> u8 u8;", "1:14: expected curly braces"},
      {"fn f() ->;", "1:10: expected type"},
      {"fn f", "end: unexpected end of input, expected `(`"},
      {"fn ();", "1:4: expected identifier"},
      {"fn struct();", "1:4: expected identifier, found keyword `struct`"},
      {"struct S",
       "end: unexpected end of input, expected `where`, `{`, `(`, or `;` after struct name"},
      {"struct S { a }", "1:14: unexpected end of input, expected `:`"},
      {"struct S(u8) where T: X", "end: unexpected end of input, expected `;`"},
      {"pub macro_rules! m {}", "1:1: can't qualify macro_rules invocation with `pub`"},
      {"pub foo!{}", "1:1: can't qualify macro invocation with `pub`"},
      {"macro_rules! m [ () => () ]", "end: unexpected end of input, expected `;`"},
      {"foo!(x)", "end: unexpected end of input, expected `;`"},
      {"mod m", "end: unexpected end of input, expected `;` or `{`"},
      {"use a::*::b;", "1:9: expected `;`"},
      {"static X = 1;", "1:10: missing type for `static` item"},
      {"const X = 1;", "1:9: missing type for `const` item"},
      {"fn f(a: u8, &self);", "1:13: unexpected `self` parameter in function"},
      {"fn f(&mut self: u8);", "1:15: unexpected token"},
      {"unsafe trait A = B;", "1:1: trait aliases cannot be `unsafe`"},
      {"union U;", "1:8: expected curly braces"},
      {"impl !Trait {}", "1:7: inherent impls cannot be negative"},
      {"impl &Trait for X {}", "1:6: expected a trait, found type"},
      {"impl <T as X>::Y for Z {}", "1:6: expected a trait, found type"},
      {"default struct S;", "1:1: expected item"},
      {"#[a]", "end: unexpected end of input, expected item after attributes"},
  };
  // The full string is compared, so changing a message's wording or the token it points at means
  // changing its row.
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
  // At file level a stray `;` is no item.
  EXPECT_EQ(parse_file("struct A {};"), "1:12: expected item");
}

// Fragments of a macro_rules expansion arrive in invisible groups (`$[..]` here): `$v:vis` (maybe
// empty), `$m:meta`, `$t:ty`, a bound from `$b:path`.
TEST(ItemTest, InvisibleGroups) {
  const Case cases[] = {
      {"$[pub] struct S;", "(Struct (Vis <none>((Vis pub))) struct S ;)"},
      {"$[] fn f();", "(Fn (Vis <none>()) (Sig fn f ()) ;)"},
      {"$[pub(crate)] struct S;", "(Struct (Vis <none>((Vis pub (crate)))) struct S ;)"},
      {"#[$[derive(Debug)]] struct S;",
       "(Struct (Attr # [(Meta <none>((Meta (Path (PathSegment derive)) (Debug))))]) struct S ;)"},
      {"struct S<T: $[Clone] + Send>(Vec<$[u8]>, $[] u8);",
       "(Struct struct S (GenericParams < (TypeParam T : (Bounds (TraitBound <none>(" TB(
           "Clone") ")) + " TB("Send") ")) >) ((StructField (PathType (Path (PathSegment Vec "
                                       "(GenericArgs < (GroupType <none>(" P("u8") ")) >))))) "
                                                                                   ", (StructField "
                                                                                   "(Vis "
                                                                                   "<none>()) " P(
                                                                                       "u8") ")) "
                                                                                             ";)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_item(c.src), c.want) << c.src;
}

// Nesting far beyond the limit is an error, not a stack overflow.
TEST(ItemTest, DeepNesting) {
  // Both sizes contain no `$[`, so `parse_with` skips the recursive `mark_invisible`, which would
  // itself descend once per level.
  for (size_t n : {10000u, 100000u}) {
    std::string mods;
    for (size_t i = 0; i < n; ++i) mods += "mod m {";
    // The closing braces match the opening ones, so with n = 2 this is the valid item `mod m {mod
    // m {}}`; depth is what gets it refused.
    mods += std::string(n, '}');
    // Matching only part of the message leaves the position, and with it the exact limit, open.
    EXPECT_NE(parse_item(mods).find("nested too deeply"), std::string::npos);
    std::string uses = "use ";
    for (size_t i = 0; i < n; ++i) uses += "a::{";
    // With n = 2 this gives `use a::{a::{b}};`, which nests use trees without nesting items.
    uses += "b" + std::string(n, '}') + ";";
    EXPECT_NE(parse_item(uses).find("nested too deeply"), std::string::npos);
    // The parentheses are plain attribute arguments, for n = 2 `#[a(())] struct S;`, so the limit
    // has to cover token groups that are kept raw as well as nested items.
    std::string attr = "#[a" + std::string(n, '(') + std::string(n, ')') + "] struct S;";
    EXPECT_NE(parse_item(attr).find("nested too deeply"), std::string::npos);
  }
}

// Anonymous parameters exist only in trait methods of the 2015 edition.
TEST(ItemTest, AnonymousParameters) {
  // The edition is passed explicitly because `parse_item` defaults to 2021. An anonymous `Param`
  // holds just a type, with no pattern and no `:`, and `&self` is still read as the receiver.
  // `&mut Vec<u8>` is the awkward one, since `&mut` can begin a pattern too; it must come out as a
  // `RefType`.
  EXPECT_EQ(parse_item("trait T { fn f(&self, u8, &mut Vec<u8>); }", 2015),
            "(Trait trait T {(Fn (Sig fn f ((SelfParam & self) , (Param " P("u8") ") , (Param (RefType & mut "
            "(PathType (Path (PathSegment Vec (GenericArgs < " P("u8") " >)))))))) ;)})");
}

// `parse_fn` wants a body: the message the speculative path reports for `fn f();`.
TEST(ItemTest, ParseFn) {
  // `Parser::parse_fn` returns its node, and the helper pushes it so that the one-node check in
  // `parse_with` holds. The outer attribute hangs on `Fn`, while `#![allow(x)]` goes inside the
  // `Block`, ahead of the statements. The final `x` without `;` is an `ExprStmt`.
  EXPECT_EQ(parse_fn("#[inline] pub(crate) async unsafe fn f<T: Clone>(x: T) -> T where T: Copy { "
                     "#![allow(x)] x }"),
            "(Fn (Attr # [(Meta (Path (PathSegment inline)))]) (Vis pub (crate)) (Sig async unsafe fn f "
            "(GenericParams < (TypeParam T : (Bounds " TB("Clone") ")) >) ((Param (IdentPat x) : " P("T")
            ")) (RetType - > " P("T") ") (WhereClause where (WherePred " P("T") " : (Bounds " TB("Copy")
            ")))) (Block {(Attr # ! [(Meta (Path (PathSegment allow)) (x))]) (ExprStmt (PathExpr (Path "
            "(PathSegment x))))}))");
  // One function must be the whole input, so the `x` at column 11, after the body, is an error.
  EXPECT_EQ(parse_fn("fn f() {} x"), "1:11: unexpected token");
  // `parse_item` accepts this same text as a bodiless function; here the `;` at column 7 stands
  // where the body must start.
  EXPECT_EQ(parse_fn("fn f();"), "1:7: expected curly braces");
  // With nothing after the return type there is no token to point at, hence "end:".
  EXPECT_EQ(parse_fn("pub fn f() -> u8"), "end: unexpected end of input, expected curly braces");
  // Other item kinds are refused at their first token, even though `parse_item` takes this one.
  EXPECT_EQ(parse_fn("struct S;"), "1:1: expected `fn`");
}

}  // namespace
}  // namespace vi::test
// clang-format on
