// Path rendering and the identifier and type renamer that adapts custom field values.
#include "expand/renamer.h"

#include <gtest/gtest.h>

#include "expand_test_util.h"

namespace vi::expand {
namespace {

TEST(PathToString, Renderings) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"std::boxed::Box::pin", "std::boxed::Box::pin"},
      {"::std::boxed::Box::pin", "std::boxed::Box::pin"},
      {"Box::<T>::pin", "Box::pin"},
      {"Self", "Self"},
      {"<Vec<u8> as IntoIterator>::into_iter", "IntoIterator::into_iter"},
      {"<Vec<u8> as ::std::iter::IntoIterator<X>>::into_iter",
       "std::iter::IntoIterator::into_iter"},
      {"<T>::method", "method"},
      {"r#type::x", "r#type::x"},
      {"a::<u8>::b::<'a, C>", "a::b"},
  };
  for (const Case& c : cases) {
    test::Parsed p;
    test::parse_into(p, c.path, &Parser::parse_expr_path);
    ASSERT_EQ(p.error, "") << c.path;
    EXPECT_EQ(path_to_string(p.node), c.want) << c.path;
  }
}

// Applies a renamer with the pairs `pairs` (each "from to") and an optional rule ("Self",
// `self_type`) to the expression `expr`, and prints the result.
struct Renamed {
  test::Parsed expr, ty, pairs;
  ast::Node* node = nullptr;
};

void rename(Renamed& r, const char* expr, std::initializer_list<const char*> pairs,
            const char* self_type) {
  test::parse_into(r.expr, expr, &Parser::parse_expr);
  ASSERT_EQ(r.expr.error, "") << expr;
  ArenaVec<IdentAndTypesRenamer::TypeRule> rules;
  if (self_type) {
    test::parse_into(r.ty, self_type, &Parser::parse_path);
    ASSERT_EQ(r.ty.error, "");
    rules.push_back({"Self", r.ty.node});
  }
  std::string text;
  for (const char* p : pairs) (text += p) += ' ';
  r.pairs.src = text;
  r.pairs.map.add_file("pairs.rs");
  ASSERT_TRUE(lex(r.pairs.src, r.pairs.toks, r.pairs.arena, &r.pairs.map, 0));
  ArenaVec<IdentAndTypesRenamer::IdentPair> ident_pairs;
  for (size_t i = 0; i + 1 < r.pairs.toks.size(); i += 2)
    ident_pairs.push_back({r.pairs.toks[i], r.pairs.toks[i + 1]});
  IdentAndTypesRenamer renamer(r.expr.arena, std::move(rules), std::move(ident_pairs));
  r.node = r.expr.node;
  renamer.apply(r.node);
}

std::string renamed(const char* expr, std::initializer_list<const char*> pairs = {"self _self"},
                    const char* self_type = "Foo") {
  Renamed r;
  rename(r, expr, pairs, self_type);
  return r.node ? test::print_node(r.node) : "";
}

// `src` printed the way the token printer prints, so expectations can be written naturally.
std::string norm(const char* src) {
  test::Parsed p;
  p.src = src;
  EXPECT_TRUE(lex(p.src, p.toks, p.arena));
  return to_string(p.toks.all());
}

TEST(IdentAndTypesRenamer, SelfAndSelfType) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"self.0", "_self.0"},
      {"self.name.len()", "_self.name.len()"},
      {"std::any::type_name::<Self>()", "std::any::type_name::<Foo>()"},
      {"Vec::<Self>::new()", "Vec::<Foo>::new()"},
      {"x as Self", "x as Foo"},
      {"<Self as Default>::default()", "<Foo as Default>::default()"},
      {"|a: Self| -> Self { let b: Self = a; b }", "|a: Foo| -> Foo { let b: Foo = a; b }"},
      // A path of more segments names modules and items, never the receiver.
      {"self::parse()", "self::parse()"},
      {"crate::x::self_()", "crate::x::self_()"},
      // `Self` heading an expression or pattern path becomes the self type.
      {"Self::CONST", "Foo::CONST"},
      {"Self::new()", "Foo::new()"},
      {"Self { a: 1 }", "Foo { a: 1 }"},
      {"Self(self.0)", "Foo(_self.0)"},
      {"match self { Self::A => 1, Self { b, .. } => b }",
       "match _self { Foo::A => 1, Foo { b, .. } => b }"},
      {"Self::from::<Self>(1)", "Foo::from::<Foo>(1)"},
      {"<Self>::new()", "<Foo>::new()"},
      // Types nested in types, and the tokens of macro arguments.
      {"size_of::<&Self>()", "size_of::<&Foo>()"},
      {"size_of::<Option<Self>>()", "size_of::<Option<Foo>>()"},
      {"|s: [Self; 2]| -> fn(Self) { s }", "|s: [Foo; 2]| -> fn(Foo) { s }"},
      {"format!(\"{}\", self.0)", "format!(\"{}\", _self.0)"},
      {"vec![Self::CONST, (self).len(), self::f(), m::self_, x.self_]",
       "vec![Foo::CONST, (_self).len(), self::f(), m::self_, x.self_]"},
      {"m!(self!(), Self)", "m!(self!(), Foo)"},
      // Unchanged: `Self` further along a path.
      {"x::Self::y", "x::Self::y"},
  };
  for (const Case& c : cases) EXPECT_EQ(renamed(c.expr), norm(c.want)) << c.expr;
}

TEST(IdentAndTypesRenamer, PairsAreAppliedInTurn) {
  // Every pair is tried, each on the result of the one before.
  EXPECT_EQ(renamed("a + b", {"a b", "b c"}, nullptr), norm("c + c"));
  EXPECT_EQ(renamed("a + b", {"b c", "a b"}, nullptr), norm("b + c"));
  // Identifiers bound inside the value, labels and lifetimes are identifiers too.
  EXPECT_EQ(renamed("|a| a", {"a z"}, nullptr), norm("|z| z"));
  EXPECT_EQ(renamed("'a: loop { break 'a; }", {"a z"}, nullptr), norm("'z: loop { break 'z; }"));
  // Raw identifiers compare with their prefix.
  EXPECT_EQ(renamed("r#type + type_", {"type x"}, nullptr), norm("r#type + type_"));
}

TEST(IdentAndTypesRenamer, ReplacementIsNotRewrittenAgain) {
  EXPECT_EQ(renamed("x as Self", {}, "Box<Self>"), norm("x as Box<Self>"));
}

TEST(IdentAndTypesRenamer, GenericSelfTypeHeadsPathsWithATurbofish) {
  // Compared without spaces: the copied type keeps its own token spacing.
  auto squeezed = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  EXPECT_EQ(squeezed(renamed("Self::new()", {}, "Foo<T, 'a>")), "Foo::<T,'a>::new()");
  EXPECT_EQ(squeezed(renamed("Self { a: 1 }", {}, "m::Foo<u8>")), "m::Foo::<u8>{a:1}");
  EXPECT_EQ(squeezed(renamed("x as Self", {}, "Foo<u8>")), "xasFoo<u8>");
  EXPECT_EQ(squeezed(renamed("m!(Self::new())", {}, "Foo<(u8, u8)>")), "m!(Foo::<(u8,u8)>::new())");
}

TEST(IdentAndTypesRenamer, IdentityPairMovesTheSpan) {
  Renamed r;
  rename(r, "x + 1", {"x x"}, nullptr);
  ASSERT_NE(r.node, nullptr);
  EXPECT_EQ(test::print_node(r.node), norm("x + 1"));
  TokenBuf out;
  ast::print(r.node, out);
  EXPECT_EQ(out[0].span, r.pairs.toks[1].span);
  // The expression's own `+` is untouched.
  EXPECT_EQ(out[1].span, r.expr.toks[1].span);
}

}  // namespace
}  // namespace vi::expand
