// Recognition of async wrapper bodies: which shape a body has, which statement is to be replaced,
// and which concrete self type an inner function names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../syntax/parse_util.h"
#include "expand/async_info.h"
#include "expand/renamer.h"
#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"

namespace vi::expand {
namespace {

using ast::K;
using ast::Node;

// The expected outcome. `None` means that `from_fn` returns no value; `Block` is an async block
// standing as the statement itself, `Boxed` one passed to the boxing call, and `Inner` a call to
// an async function declared in the body.
enum class Want { None, Block, Boxed, Inner };

// The last two fields have defaults, so a row states them only when the statement is not the first
// or a self type is expected.
struct Case {
  // Also used as the suffix of the generated test's name, so it must be unique in the table and
  // consist of letters, digits and underscores.
  const char* name;
  // A single function and nothing after it. `$[..]` marks an invisible group and is converted
  // after lexing.
  const char* src;
  Want want;
  int stmt = 0;              // index of rewrite_stmt among the body's statements
  const char* self_ty = "";  // path_to_string of impl_self_type; "" when absent
};

// The children of the returned group are the body's statements and any attributes among them. The
// function must have a body, as neither lookup is checked for null.
const Node* body_of(const Node* fn) { return fn->find(K::Block)->find_group(Delim::Brace); }

// Position of `stmt` among the body's direct statements, found by node identity. Attributes are
// passed over without being counted, and a node that is not a direct child gives -1, which matches
// no expected index.
int index_in_body(const Node* fn, const Node* stmt) {
  int i = 0;
  for (const Node* s : body_of(fn)->children()) {
    if (s->is(K::Attr)) continue;
    if (s == stmt) return i;
    ++i;
  }
  return -1;
}

// For an inner function the index is that of its declaration, not of the call: in
// `inner_declared_after` the `let` is 0, the boxing call 1 and the `async fn` 2, so 2 is expected.
// For async blocks it is the statement that holds the block, as in `bare_async_move_after_let`,
// where the `let` is 0 and the block 1.
const Case kCases[] = {
    // The three shapes.
    {"bare_async_block", "fn f() -> impl Future<Output = ()> { async {} }", Want::Block},
    {"bare_async_move_after_let", "fn f() -> F { let a = 1; async move { a } }", Want::Block, 1},
    {"boxed", "fn f(&self) -> P { Box::pin(async move { 1 }) }", Want::Boxed},
    {"inner_ref",
     "fn f(&self, x: u8) -> P { async fn inner(_self: &Foo, x: u8) {} Box::pin(inner(self, x)) }",
     Want::Inner, 0, "Foo"},
    // Boxing callee: a suffix test on the path's text.
    {"std_path", "fn f() -> P { std::boxed::Box::pin(async move { 1 }) }", Want::Boxed},
    {"absolute_path", "fn f() -> P { ::std::boxed::Box::pin(async move { 1 }) }", Want::Boxed},
    {"alloc_path", "fn f() -> P { alloc::boxed::Box::pin(async { 1 }) }", Want::Boxed},
    {"turbofish", "fn f() -> P { Box::<_>::pin(async move { 1 }) }", Want::Boxed},
    {"any_box_suffix", "fn f() -> P { MyBox::pin(async move { 1 }) }", Want::Boxed},
    {"pin_alone", "fn f() -> P { pin(async move { 1 }) }", Want::None},
    {"pin_new", "fn f() -> P { Pin::new(async move { 1 }) }", Want::None},
    {"boxed_pin_other", "fn f() -> P { Box::pinned(async move { 1 }) }", Want::None},
    // Which statement is looked at.
    {"trailing_let_passed_over", "fn f() -> P { Box::pin(async move { 1 }); let x = 1; }",
     Want::Boxed},
    {"trailing_macro_passed_over", "fn f() -> P { Box::pin(async move { 1 }); m!(); }",
     Want::Boxed},
    {"trailing_item_passed_over", "fn f() -> P { Box::pin(async move { 1 }); struct S; }",
     Want::Boxed},
    {"with_semicolon", "fn f() -> P { Box::pin(async move { 1 }); }", Want::Boxed},
    {"earlier_expr_stmt_ignored", "fn f() -> P { Box::pin(async move { 1 }); g(); }", Want::None},
    {"no_expr_stmt", "fn f() { let x = async {}; }", Want::None},
    {"empty_body", "fn f() {}", Want::None},
    {"async_fn", "async fn f() -> P { Box::pin(async move { 1 }) }", Want::None},
    // Arguments of the boxing call.
    {"no_argument", "fn f() -> P { Box::pin() }", Want::None},
    {"variable_argument", "fn f() -> P { Box::pin(fut) }", Want::None},
    {"first_argument_only", "fn f() -> P { Box::pin(fut, async {}) }", Want::None},
    {"further_arguments_ignored", "fn f() -> P { Box::pin(async {}, 1) }", Want::Boxed},
    {"attribute_on_block", "fn f() -> P { Box::pin(#[allow(unreachable_code)] async move { 1 }) }",
     Want::Boxed},
    {"attribute_on_call", "fn f() -> P { #[allow(unused_must_use)] Box::pin(async move { 1 }); }",
     Want::Boxed},
    // Near misses that are ordinary functions.
    {"parenthesised_block", "fn f() -> P { Box::pin((async move { 1 })) }", Want::None},
    {"parenthesised_call", "fn f() -> P { (Box::pin(async move { 1 })) }", Want::None},
    {"block_around_call", "fn f() -> P { { Box::pin(async move { 1 }) } }", Want::None},
    {"method_call_after", "fn f() -> P { Box::pin(async move { 1 }).into() }", Want::None},
    {"plain_block", "fn f() -> P { Box::pin({ 1 }) }", Want::None},
    {"unsafe_block", "fn f() -> P { unsafe { 1 } }", Want::None},
    // The inner function.
    {"inner_mut_ref",
     "fn f(&mut self) -> P { async fn inner(_self: &mut Foo) {} Box::pin(inner(self)) }",
     Want::Inner, 0, "Foo"},
    {"inner_by_value", "fn f(self) -> P { async fn inner(_self: Foo) {} Box::pin(inner(self)) }",
     Want::Inner, 0, "Foo"},
    {"inner_generic_self_type",
     "fn f(&self) -> P { async fn inner(_self: &my::Foo<T>) {} Box::pin(inner(self)) }",
     Want::Inner, 0, "my::Foo"},
    {"inner_mut_pattern",
     "fn f(self) -> P { async fn inner(mut _self: Foo) {} Box::pin(inner(self)) }", Want::Inner, 0,
     "Foo"},
    {"inner_double_ref",
     "fn f(&self) -> P { async fn inner(_self: &&Foo) {} Box::pin(inner(self)) }", Want::Inner},
    {"inner_search_goes_on",
     "fn f(&self) -> P { async fn inner(x: u8, _self: (Foo,), ref _self: &Bar) {} "
     "Box::pin(inner(self)) }",
     Want::Inner, 0, "Bar"},
    {"inner_no_self", "fn f(x: u8) -> P { async fn inner(x: u8) {} Box::pin(inner(x)) }",
     Want::Inner},
    {"inner_tuple_pattern",
     "fn f(x: u8) -> P { async fn inner((_self, y): (Foo, u8)) {} Box::pin(inner((x, x))) }",
     Want::Inner},
    {"inner_declared_after",
     "fn f(&self) -> P { let a = 1; Box::pin(inner(self)); async fn inner(_self: &Foo) {} }",
     Want::Inner, 2, "Foo"},
    {"inner_turbofish", "fn f() -> P { async fn inner<T>() {} Box::pin(inner::<u8>()) }",
     Want::Inner},
    {"inner_call_with_attribute",
     "fn f(&self) -> P { async fn inner(_self: &Foo) {} Box::pin(#[allow(unused)] inner(self)) }",
     Want::Inner, 0, "Foo"},
    {"inner_first_of_two",
     "fn f(&self) -> P { async fn inner(_self: &A) {} async fn inner(_self: &B) {} "
     "Box::pin(inner(self)) }",
     Want::Inner, 0, "A"},
    {"inner_skips_non_async",
     "fn f(&self) -> P { fn inner(_self: &A) {} async fn inner(_self: &B) {} Box::pin(inner(self)) "
     "}",
     Want::Inner, 1, "B"},
    {"inner_not_async", "fn f(&self) -> P { fn inner(_self: &Foo) {} Box::pin(inner(self)) }",
     Want::None},
    {"inner_nested",
     "fn f(&self) -> P { { async fn inner(_self: &Foo) {} } Box::pin(inner(self)) }", Want::None},
    {"inner_qualified_call",
     "fn f(&self) -> P { async fn inner(_self: &Foo) {} Box::pin(self::inner(self)) }", Want::None},
    {"inner_missing", "fn f(&self) -> P { Box::pin(inner(self)) }", Want::None},
    {"inner_method_callee", "fn f(&self) -> P { async fn inner() {} Box::pin(x.inner()) }",
     Want::None},
    // Fragments of a declarative macro (`$[..]`, an invisible group): a `$body:block` after
    // `async move`, a whole `$e:expr` async block or boxing call.
    {"block_fragment", "fn f() -> F { async move $[{ 1 }] }", Want::Block},
    {"boxed_block_fragment", "fn f() -> P { Box::pin(async $[{ 1 }]) }", Want::Boxed},
    {"expr_fragment", "fn f() -> F { let a = 1; $[async move { a }] }", Want::Block, 1},
    {"boxed_expr_fragment", "fn f() -> P { Box::pin($[$[async move { 1 }]]) }", Want::Boxed},
    {"boxing_call_fragment", "fn f() -> P { $[Box::pin(async move { 1 })] }", Want::Boxed},
    {"inner_call_fragment",
     "fn f(&self) -> P { async fn inner(_self: &Foo) {} Box::pin($[inner(self)]) }", Want::Inner, 0,
     "Foo"},
    {"fragment_then_method", "fn f() -> P { $[async move { 1 }].boxed() }", Want::None},
    {"plain_block_fragment", "fn f() -> P { Box::pin($[{ 1 }]) }", Want::None},
};

// The expression inside the invisible groups of fragments.
const Node* through_fragments(const Node* e) {
  while (e->is(K::GroupExpr)) e = e->kids[0]->kids[0];
  // Fragments can be nested, so the loop peels until something else appears: `$[$[async move { 1
  // }]]` takes two rounds. An expression that is not wrapped comes back as it is.
  return e;
}

// The fixture has no state of its own; the parameter is one row of the table.
class AsyncDetect : public testing::TestWithParam<Case> {};

// Takes a row from source text to a parsed function, runs the detection on it and checks the
// result in the order of the enum: no match, inner function, then the two async block forms.
TEST_P(AsyncDetect, Shape) {
  const Case& c = GetParam();
  Arena a;
  // Two buffers are needed: `lexed` holds the tokens as written, with `$[..]` still spelled out,
  // and `toks` receives the stream with invisible groups that the parser reads.
  TokenBuf lexed(a), toks(a);
  ASSERT_TRUE(lex(c.src, lexed, a));
  test::mark_invisible(lexed.all(), toks);
  Parser p(a, Cursor(toks.all()));
  const Node* fn = p.parse_fn();
  // The message list is tested before its first entry is read, so that a failure to parse without
  // any message is still reported properly.
  ASSERT_NE(fn, nullptr) << (p.error().msgs.empty() ? "" : p.error().msgs[0].text);
  // Makes sure the parser consumed the whole row. Otherwise a mistake in the source could leave
  // tokens behind and the row would test a shorter function than it shows.
  ASSERT_TRUE(p.cursor().eof());

  std::optional<AsyncInfo> info = AsyncInfo::from_fn(a, fn);
  // Has to return here, since the checks below read through `info`.
  if (c.want == Want::None) {
    EXPECT_FALSE(info.has_value());
    return;
  }
  ASSERT_TRUE(info.has_value());
  // Nodes are compared by address throughout: the result must point into the tree that was parsed,
  // not at an equal copy.
  EXPECT_EQ(info->wrapper_fn, fn);
  EXPECT_EQ(index_in_body(fn, info->rewrite_stmt), c.stmt);
  if (c.want == Want::Inner) {
    ASSERT_EQ(info->shape.kind, WrapperShape::Kind::InnerFunction);
    // The statement to replace is the inner function itself, not the boxing call that invokes it.
    EXPECT_EQ(info->shape.inner_fn, info->rewrite_stmt);
    // A missing self type is turned into an empty string, which is also the default in the table,
    // so rows such as `inner_double_ref` check that none was found. The text leaves out generic
    // arguments: `my::Foo<T>` is expected as `my::Foo`.
    EXPECT_EQ(info->impl_self_type ? path_to_string(info->impl_self_type) : "", c.self_ty);
    return;
  }
  // Both remaining outcomes share this kind and differ only in the `boxed` flag.
  ASSERT_EQ(info->shape.kind, WrapperShape::Kind::AsyncBlock);
  EXPECT_EQ(info->shape.boxed, c.want == Want::Boxed);
  EXPECT_TRUE(info->shape.block_expr->is(K::BlockExpr));
  // A self type is expected only from an inner function's parameter, so here it must be absent
  // even when the wrapper takes `&self`.
  EXPECT_EQ(info->impl_self_type, nullptr);
  // The async block is the statement's expression, or the boxing call's first argument.
  const Node* expr = through_fragments(info->rewrite_stmt->kids[0]);
  // Finds the block a second time, independently of the detection. For `Box::pin($[$[async move {
  // 1 }]])` it takes the first child of the parentheses and peels both fragments. The statement's
  // expression was peeled beforehand, as the whole call can be a fragment too.
  const Node* expected =
      through_fragments(info->shape.boxed ? expr->find_group(Delim::Paren)->kids[0] : expr);
  EXPECT_EQ(info->shape.block_expr, expected);
}

INSTANTIATE_TEST_SUITE_P(Bodies, AsyncDetect, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                           // Names the tests after their rows, so a failure shows `boxed` or
                           // `inner_ref` instead of an index.
                           return std::string(i.param.name);
                         });

// The self type is a copy: the generic arguments written on it travel with it.
TEST(AsyncDetectSelfType, CopiesThePathWithItsArguments) {
  // Declared first so that it outlives the token buffers, the parser and the nodes used below.
  Arena a;
  TokenBuf toks(a);
  // The source has no `$[..]` marks, so the lexed tokens go to the parser directly.
  ASSERT_TRUE(
      lex("fn f(&self) -> P { async fn inner(_self: &Foo<T>) {} Box::pin(inner(self)) }", toks, a));
  Parser p(a, Cursor(toks.all()));
  const Node* fn = p.parse_fn();
  ASSERT_NE(fn, nullptr);
  std::optional<AsyncInfo> info = AsyncInfo::from_fn(a, fn);
  // Both conditions are fatal, because the lines below dereference the self type.
  ASSERT_TRUE(info && info->impl_self_type);
  EXPECT_TRUE(info->impl_self_type->is(K::Path));
  TokenBuf printed(a);
  ast::print(info->impl_self_type, printed);
  // Printing the node shows what the table's comparison cannot, since `path_to_string` drops
  // `<T>`. The `&` of the parameter's type is gone: the result is the path behind the reference.
  EXPECT_EQ(to_string(printed.all()), "Foo < T >");
}

}  // namespace
}  // namespace vi::expand
