// Generic parameters, where clauses and bounds.
#include <gtest/gtest.h>

#include "parse_util.h"

namespace vi::test {
namespace {

// The dumps in this file are not shortened, so these macros spell out the full form of a
// one-segment type and of a plain trait bound. They join adjacent literals, so `x` has to be a
// string literal.
#define P(x) "(PathType (Path (PathSegment " x ")))"
#define TB(x) "(TraitBound (Path (PathSegment " x ")))"

// Each of the three helpers runs a single production on the whole input. Tokens it does not
// consume turn the result into an error.
std::string params(std::string_view s) {
  return parse_with(s, [](Parser& p) { return p.generic_params(); });
}
std::string where(std::string_view s) {
  return parse_with(s, [](Parser& p) { return p.where_clause(); });
}
std::string bounds(std::string_view s) {
  return parse_with(s, [](Parser& p) { return p.bounds(); });
}

TEST(GenericsTest, Params) {
  // Bounds of a type parameter are wrapped in a `Bounds` node, while those of a lifetime stand
  // directly in its `LifetimeParam`. A colon with nothing after it, as in `V:`, is kept without a
  // `Bounds` node. A const default is a `ConstArg` around an expression, which may be a literal, a
  // path or a negated literal.
  const Case cases[] = {
      {"<'a: 'b + 'c, 'b, T: Clone + ?Sized + 'a, U = u8, const N: usize = 3, #[cfg(x)] V:>",
       "(GenericParams < (LifetimeParam (Lifetime ' a) : (Lifetime ' b) + (Lifetime ' c)) , "
       "(LifetimeParam "
       "(Lifetime ' b)) , (TypeParam T : (Bounds " TB(
           "Clone") " + (TraitBound ? (Path (PathSegment Sized))) + "
                    "(Lifetime ' a))) , (TypeParam U = " P("u8") ") , (ConstParam const N : " P(
                        "usize") " = (ConstArg "
                                 "(LitExpr 3))) , (TypeParam (Attr # [(Meta (Path (PathSegment "
                                 "cfg)) (x))]) V :) >)"},
      {"<const N: usize = M, const C: i8 = -1>",
       "(GenericParams < (ConstParam const N : " P(
           "usize") " = (ConstArg (PathExpr (Path (PathSegment M))))) , "
                    "(ConstParam const C : " P("i8") " = (ConstArg (UnaryExpr - (LitExpr 1)))) >)"},
      {"<T,>", "(GenericParams < (TypeParam T) , >)"},
      {"<>", "(GenericParams < >)"},
  };
  for (const Case& c : cases) EXPECT_EQ(params(c.src), c.want) << c.src;
  EXPECT_EQ(params("<T"), "end: unexpected end of input, expected `,` or `>`");
  EXPECT_EQ(params("<fn>"), "1:2: expected identifier, found keyword `fn`");
  // The name is read, and the `>` in column 9 stands where the required colon should be.
  EXPECT_EQ(params("<const N>"), "1:9: expected `:`");
}

TEST(GenericsTest, WhereClauses) {
  // A `for<'b>` in front of the bounded type belongs to the predicate, so its lifetime is usable
  // in that type too. The trailing comma stays in the clause.
  EXPECT_EQ(where("where T: Clone, 'a: 'b + 'c, for<'b> &'b T: Send, Vec<T>: Debug,"),
            "(WhereClause where (WherePred " P("T") " : (Bounds " TB("Clone") ")) , (WherePred (Lifetime ' a) : "
            "(Lifetime ' b) + (Lifetime ' c)) , (WherePred (ForLifetimes for (GenericParams < (LifetimeParam "
            "(Lifetime ' b)) >)) (RefType & (Lifetime ' b) " P("T") ") : (Bounds " TB("Send") ")) , (WherePred "
            "(PathType (Path (PathSegment Vec (GenericArgs < " P("T") " >)))) : (Bounds " TB("Debug") ")) ,)");
  EXPECT_EQ(where("where #[cfg(x)] T: Copy"),
            "(WhereClause where (WherePred (Attr # [(Meta (Path (PathSegment cfg)) (x))]) " P(
                "T") " : (Bounds " TB("Copy") ")))");
  // No predicate starts with `const` or `async`: the clause ends before them.
  EXPECT_EQ(where("where T: X, const"), "1:13: unexpected token");
  // An empty bound list is valid after the colon, and so is a clause without predicates. A type
  // without a colon is not.
  EXPECT_EQ(where("where T:"), "(WhereClause where (WherePred " P("T") " :))");
  EXPECT_EQ(where("where"), "(WhereClause where)");
  EXPECT_EQ(where("where T"), "end: unexpected end of input, expected `:`");
}

TEST(GenericsTest, Bounds) {
  // Here `for<'a>` is part of one trait bound. The `+` after `-> bool` continues the outer list,
  // so `'static` is a bound beside `Fn` and not part of its return type. A trailing `+` is
  // accepted and kept.
  const Case cases[] = {
      {"?Sized + (Trait) + ~const Clone + const Drop + async Fn()",
       "(Bounds (TraitBound ? (Path (PathSegment Sized))) + (TraitBound (" TB(
           "Trait") ")) + (TraitBound ~ "
                    "const (Path (PathSegment Clone))) + (TraitBound const (Path (PathSegment "
                    "Drop))) + (TraitBound async "
                    "(Path (PathSegment Fn (ParenArgs ())))))"},
      {"for<'a> Fn(&'a u8) -> bool + 'static",
       "(Bounds (TraitBound (ForLifetimes for (GenericParams < (LifetimeParam (Lifetime ' a)) >)) "
       "(Path "
       "(PathSegment Fn (ParenArgs ((RefType & (Lifetime ' a) " P("u8") ")) (RetType - > " P(
           "bool") "))))) + (Lifetime ' static))"},
      {"use<'a, T, Self> + Sized",
       "(Bounds (UseBound use < (Lifetime ' a) , T , Self >) + " TB("Sized") ")"},
      {"A +", "(Bounds " TB("A") " +)"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounds(c.src), c.want) << c.src;
  EXPECT_EQ(bounds("use<3>"), "1:5: expected one of: lifetime, identifier, `>`");
  // The position is that of the `?` in column 7, the second of the two modifiers that exclude each
  // other.
  EXPECT_EQ(bounds("const ?Sized"),
            "1:7: `const` trait not allowed with `?` trait polarity modifier");
  EXPECT_EQ(bounds("! ?Sized"), "1:3: expected identifier");
  EXPECT_EQ(bounds("for<'a> ?Sized"),
            "1:9: `for<...>` binder not allowed with `?` trait polarity modifier");
  // The binder has to come before the modifier, so this order gets a message of its own, placed at
  // the `for` in column 2.
  EXPECT_EQ(bounds("?for<'a> Sized"),
            "1:2: `for<...>` binder should be placed before trait bound modifiers");
}

}  // namespace
}  // namespace vi::test
