// Types: each form with its tree (precedence of `+` and `->` made visible), and rejected forms with
// their messages and positions.
#include <gtest/gtest.h>

#include "parse_util.h"

namespace vi::test {
namespace {

// Parses short type sources and compares the text `parse_type` returns with an expected string, so
// one call covers both outcomes: a parenthesised tree on success, a position and message on
// failure. Tables of source and expected text drive the accepted and rejected forms, while edition
// and nesting depth have tests of their own; the tests share no state. `P` spells the tree of a
// one-segment path by joining adjacent string literals, so its argument must itself be a literal:
// `P("u8")` gives `(PathType (Path (PathSegment u8)))`.
#define P(x) "(PathType (Path (PathSegment " x ")))"

// The comparison is on the whole text, so spacing in an expected tree matters. Punctuation is
// written one character at a time: `::` appears as `: :`, `->` as `- >` and `'a` as `' a`. A
// change to how trees are printed therefore breaks these rows even when parsing stays the same.
TEST(TypeTest, Accepted) {
  // Near-identical sources sit together to pin what separates them. A comma alone turns `(u8)`
  // from a ParenType into the one-element TupleType of `(u8,)`, and separators stay in the tree,
  // as the trailing comma of `HashMap<K, V,>` shows.
  const Case cases[] = {
      {"u8", P("u8")},
      {"::std::vec::Vec<u8>",
       "(PathType (Path : : (PathSegment std) : : (PathSegment vec) : : (PathSegment Vec "
       "(GenericArgs < " P("u8") " >))))"},
      // `>>` comes as two tokens; each closes one list.
      {"Vec<Vec<u8>>",
       "(PathType (Path (PathSegment Vec (GenericArgs < (PathType (Path (PathSegment Vec "
       "(GenericArgs < " P("u8") " >)))) >))))"},
      {"HashMap<K, V,>",
       "(PathType (Path (PathSegment HashMap (GenericArgs < " P("K") " , " P("V") " , >))))"},
      {"&'a mut T", "(RefType & (Lifetime ' a) mut " P("T") ")"},
      {"&&T", "(RefType & (RefType & " P("T") "))"},
      {"*mut *const u8", "(PtrType * mut (PtrType * const " P("u8") "))"},
      {"[u8]", "(SliceType [" P("u8") "])"},
      {"()", "(TupleType ())"},
      {"(u8)", "(ParenType (" P("u8") "))"},
      {"(u8,)", "(TupleType (" P("u8") " ,))"},
      {"(u8, u16)", "(TupleType (" P("u8") " , " P("u16") "))"},
      {"!", "(NeverType !)"},
      {"_", "(InferType _)"},
      {"r#type", P("r#type")},
      {"Self::Item", "(PathType (Path (PathSegment Self) : : (PathSegment Item)))"},
      {"crate::a", "(PathType (Path (PathSegment crate) : : (PathSegment a)))"},
      {"fn()", "(FnPtrType fn ())"},
      {"for<'a> unsafe extern \"C\" fn(x: u8, ...) -> u8",
       "(FnPtrType (ForLifetimes for (GenericParams < (LifetimeParam (Lifetime ' a)) >)) unsafe "
       "(Abi extern \"C\") fn ((FnPtrParam x : " P("u8") ") , (Variadic . . .)) (RetType - > " P(
           "u8") "))"},
      {"fn(u8, _: u16) -> !", "(FnPtrType fn ((FnPtrParam " P("u8") ") , (FnPtrParam _ : " P(
                                  "u16") ")) (RetType - > (NeverType !)))"},
      {"Option<fn() -> u8>",
       "(PathType (Path (PathSegment Option (GenericArgs < (FnPtrType fn () (RetType - > " P(
           "u8") ")) >))))"},
      {"impl Iterator<Item = u8> + 'a",
       "(ImplTraitType impl (Bounds (TraitBound (Path (PathSegment Iterator (GenericArgs < "
       "(AssocType "
       "Item = " P("u8") ") >)))) + (Lifetime ' a)))"},
      {"dyn Trait + Send",
       "(DynTraitType dyn (Bounds (TraitBound (Path (PathSegment Trait))) + (TraitBound (Path "
       "(PathSegment Send)))))"},
      // The return type of `Fn` sugar takes no `+`: `Send` bounds the trait object.
      {"dyn Fn(u8) -> u8 + Send",
       "(DynTraitType dyn (Bounds (TraitBound (Path (PathSegment Fn (ParenArgs (" P(
           "u8") ") (RetType - > " P("u8") "))))) + "
                                           "(TraitBound (Path (PathSegment Send)))))"},
      {"&dyn Fn() -> u8",
       "(RefType & (DynTraitType dyn (Bounds (TraitBound (Path (PathSegment Fn (ParenArgs () "
       "(RetType - > " P("u8") "))))))))"},
      // Bare trait objects (2015 style) inside generic arguments.
      {"Box<Trait + Send>",
       "(PathType (Path (PathSegment Box (GenericArgs < (TraitObjectType (Bounds (TraitBound (Path "
       "(PathSegment Trait))) + (TraitBound (Path (PathSegment Send))))) >))))"},
      // A lifetime followed by `+` starts a trait object, not a lifetime argument.
      {"Box<'static + Trait>",
       "(PathType (Path (PathSegment Box (GenericArgs < (TraitObjectType (Bounds (Lifetime ' "
       "static) + (TraitBound (Path (PathSegment Trait))))) >))))"},
      // A parenthesised path, or a trait object of one bound, is a first bound that `+` continues
      // (a trait object with two bounds, a qualified path or a nested group is not).
      {"Box<(Fn(u8) -> u8) + Send>",
       "(PathType (Path (PathSegment Box (GenericArgs < (TraitObjectType (Bounds (TraitBound "
       "((TraitBound (Path (PathSegment Fn (ParenArgs (" P("u8") ") (RetType - > " P(
           "u8") ")))))))"
                 " + (TraitBound (Path (PathSegment "
                 "Send))))) >))))"},
      {"(for<'a> Fn(&'a u8)) + Send",
       "(TraitObjectType (Bounds (TraitBound ((TraitBound (ForLifetimes for (GenericParams < "
       "(LifetimeParam (Lifetime ' a)) >)) (Path (PathSegment Fn (ParenArgs ((RefType & (Lifetime "
       "' a) " P("u8") ")))))))) + (TraitBound (Path (PathSegment Send)))))"},
      {"(Trait)", "(ParenType (" P("Trait") "))"},
      {"for<'a> Fn(&'a u8)",
       "(TraitObjectType (Bounds (TraitBound (ForLifetimes for (GenericParams < (LifetimeParam "
       "(Lifetime ' a)) >)) (Path (PathSegment Fn (ParenArgs ((RefType & (Lifetime ' a) " P(
           "u8") "))))))))"},
      // Bounds may be missing or negative: the compiler refuses these after parsing.
      {"impl", "(ImplTraitType impl (Bounds))"},
      {"impl !Send + ?Sized",
       "(ImplTraitType impl (Bounds (TraitBound ! (Path (PathSegment Send))) + (TraitBound ? (Path "
       "(PathSegment Sized)))))"},
      {"const Trait", "(TraitObjectType (Bounds (TraitBound const (Path (PathSegment Trait)))))"},
      {"'a + Trait",
       "(TraitObjectType (Bounds (Lifetime ' a) + (TraitBound (Path (PathSegment Trait)))))"},
      {"<T as a::Trait<u8>>::Assoc::Deeper",
       "(PathType (Path (QSelf < " P(
           "T") " as (PathType (Path (PathSegment a) : : (PathSegment Trait "
                "(GenericArgs < " P(
                    "u8") " >)))) >) : : (PathSegment Assoc) : : (PathSegment Deeper)))"},
      {"<Vec<T>>::Item",
       "(PathType (Path (QSelf < (PathType (Path (PathSegment Vec (GenericArgs < " P(
           "T") " >)))) >) : : "
                "(PathSegment Item)))"},
      {"Vec<<T as X>::Y>",
       "(PathType (Path (PathSegment Vec (GenericArgs < (PathType (Path (QSelf < " P("T") " as " P(
           "X") " >) : : "
                "(PathSegment Y))) >))))"},
      {"mac!(u8)", "(MacroType (MacroCall (Path (PathSegment mac)) ! (u8)))"},
      {"a::mac![x]", "(MacroType (MacroCall (Path (PathSegment a) : : (PathSegment mac)) ! [x]))"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
  // source tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(parse_type(c.src), c.want) << c.src;
}

TEST(TypeTest, Rejected) {
  // Positions are line and column counted from 1, and point at the token where parsing stopped,
  // not at the start of the type. In `Vec<u8>>` the first `>` at column 7 closes the list, so the
  // leftover one is reported at 1:8. Where the input runs out there is no token to point at, and
  // the prefix is `end`, as for `&'a`.
  const Case cases[] = {
      {"&dyn A + B", "1:8: ambiguous `+` in a type"},
      {"&impl A + B", "1:9: ambiguous `+` in a type"},
      {"*u8", "1:2: expected `mut` or `const` keyword in raw pointer type"},
      {"Vec<u8>>", "1:8: unexpected token"},
      {"Vec<u8", "end: unexpected end of input, expected `,` or `>`"},
      {"(u8 u8)", "1:5: expected `,`"},
      {"Box<(A + B) + C>", "1:13: expected `,` or `>`"},
      {"Box<((A)) + C>", "1:11: expected `,` or `>`"},
      {"Box<(<T as X>::Y) + C>", "1:19: expected `,` or `>`"},
      {"Vec<fn>", "1:7: expected `(`"},
      {"dyn +", "1:5: unexpected token"},
      {"<T as>::X", "1:6: expected identifier"},
      {"struct", "1:1: expected identifier, found keyword `struct`"},
      {"&'a", "end: unexpected end of input, expected type"},
      {"{}", "1:1: expected type"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_type(c.src), c.want) << c.src;
}

// `dyn` is a keyword from 2018 on; before, it is one only where a bound follows.
TEST(TypeTest, DynByEdition) {
  // Although `::X` could itself begin a bound, in 2015 the `::` continues a path, so `dyn` becomes
  // its first segment.
  EXPECT_EQ(parse_type("dyn::X", 2015), "(PathType (Path (PathSegment dyn) : : (PathSegment X)))");
  EXPECT_EQ(parse_type("dyn X", 2015),
            "(DynTraitType dyn (Bounds (TraitBound (Path (PathSegment X)))))");
  // The same source as the first case, read the other way: `dyn` is taken as the keyword, and the
  // `::` left over becomes the leading separator of the bound's path.
  EXPECT_EQ(parse_type("dyn::X", 2018),
            "(DynTraitType dyn (Bounds (TraitBound (Path : : (PathSegment X)))))");
}

// Nesting far beyond the limit is an error, not a stack overflow.
TEST(TypeTest, DeepNesting) {
  for (size_t n : {10000u, 100000u}) {
    // Prefix operators nest without any closing token, so this reaches the limit through reference
    // types alone.
    std::string refs(n, '&');
    // Searching for part of the message leaves the reported position open, so the exact depth of
    // the limit is not fixed here.
    EXPECT_NE(parse_type(refs + "u8").find("nested too deeply"), std::string::npos);
    // The delimiters balance, which leaves depth as the reason to refuse the input.
    std::string parens = std::string(n, '(') + "u8" + std::string(n, ')');
    EXPECT_NE(parse_type(parens).find("nested too deeply"), std::string::npos);
    std::string args;
    // Each round opens one more argument list, and the line after the loop adds as many closers:
    // for n = 2 the source would be `V<V<u8>>`.
    for (size_t i = 0; i < n; ++i) args += "V<";
    args += "u8" + std::string(n, '>');
    EXPECT_NE(parse_type(args).find("nested too deeply"), std::string::npos);
  }
  // A thousand levels, about what the compiler takes, are fine.
  std::string vecs;
  // Multi-character names do not add depth: this is still one level per round.
  for (int i = 0; i < 1000; ++i) vecs += "Vec<";
  vecs += "u8" + std::string(1000, '>');
  std::string refs(1000, '&');
  // The list elements must all be `std::string` for the braces to form one list, which is why each
  // row is built from a string object. The check is that no nesting error appears; the trees
  // themselves are not compared. The label is cut to ten characters because the sources are long:
  // the `Vec<` one has 4000 + 2 + 1000 = 5002.
  for (const std::string& ok :
       {std::string(1000, '[') + "u8" + std::string(1000, ']'),
        std::string(1000, '(') + "u8" + std::string(1000, ')'), vecs, refs + "u8"})
    EXPECT_EQ(parse_type(ok).find("nested"), std::string::npos) << ok.substr(0, 10);
}

}  // namespace
}  // namespace vi::test
