// The argument grammar: what each argument list parses to, and every error with its placement
// (columns on the snippet's line; `@call` is the attribute itself).
#include "attr/args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "attr/arg_parser.h"
#include "front_test_util.h"

namespace vi {
namespace {

using testing::parse_summary;
using testing::Snippet;

// Feeds attribute argument lists, written as Rust source, to `attr::parse_args` and compares the
// outcome, mostly as one-line summaries in tables. `check` sends its rows through `parse_summary`;
// `parse_invisible` does the same job after `invisible` has rewritten the tokens, so that
// forwarded macro fragments can be spelled as text. A summary is either the parsed arguments or
// `error: ` with the message and its placement, where `@N` counts columns from 1. Tests that need
// more than a summary parse a `Snippet` themselves and look at emitted tokens, spans or tree
// nodes; the arena they parse into belongs to that snippet, so results are used while it is in
// scope.
struct Case {
  const char* args;
  // Parts of a summary come in a fixed order, whatever the source order: `parent = Some(&span),
  // level = 2` is expected as `level=DEBUG parent=Some(&span)`. A list that sets nothing reads
  // `default`.
  const char* expected;
};

// Rows hold bare pointers, so a string built for a row must live until this call returns.
// `EXPECT_EQ` does not end the test: after a failing row the others still run, and the printed
// input tells which one failed.
void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(parse_summary(c.args), c.expected) << "args: " << c.args;
}

constexpr const char* kExpectedArg =
    "expected one of: `name`, string literal, `target`, `parent`, `follows_from`, `level`, `skip`, "
    "`skip_all`, `fields`, `err`, `ret`, `,`";

// Commas between arguments are optional, and stray ones are skipped. A repeated `err` or `ret` is
// no error: the later one replaces the earlier, so `ret(Debug), ret` ends as a plain `ret()`. An
// empty `skip()` counts as not given, which is why `skip(b)` or `skip_all` may still follow it.
TEST(ArgumentList, AcceptedForms) {
  check({
      {"", "default"},
      {"\"my_span\"", "name=lit:\"my_span\""},
      {"name = SPAN_NAME", "name=ident:SPAN_NAME"},
      {"name = \"a\"", "name=lit:\"a\""},
      {"target = \"t\", parent = None", "target=lit:\"t\" parent=None"},
      {"target = my_target", "target=ident:my_target"},
      {"follows_from = cx.id()", "follows_from=cx.id()"},
      {"parent = Some(&span), level = 2", "level=DEBUG parent=Some(&span)"},
      {"err, err(Debug)", "err(Debug)"},
      {"ret(Debug), ret", "ret()"},
      {"skip(), skip(b)", "skip(b)"},
      {"skip(), skip_all", "skip_all"},
      {"skip(b, a)", "skip(b,a)"},
      {"level = \"info\" name = \"x\"", "level=INFO name=lit:\"x\""},
      {",, level = \"info\",", "level=INFO"},
      {"name = \"n\", target = \"t\", level = \"warn\", skip(a), fields(x), err, ret",
       "level=WARN name=lit:\"n\" target=lit:\"t\" skip(a) fields(x = ::vesper::field::Empty) "
       "err() ret()"},
      // Expressions that read only as edition 2015's, where `async`, `dyn` and `try` are names.
      {"parent = async, follows_from = dyn::try()", "parent=async follows_from=dyn ::try ()"},
  });
}

// One entry is recorded per token tree, at the column where the tree starts: `bar(1, 2)` gives
// two, the name and the whole group. Parsing resumes right after each, so in `r#name = "x"` the
// raw identifier and the `=` are collected and the string is then taken as a positional name.
TEST(ArgumentList, UnrecognisedTokensAreCollectedNotErrors) {
  check({
      {"foo, level = \"warn\"", "level=WARN unrecognized@1"},
      {"foo = 1", "unrecognized@1,@5,@7"},
      {"bar(1, 2)", "unrecognized@1,@4"},
      {"skip_all()", "skip_all unrecognized@9"},
      {"r#name = \"x\"", "name=lit:\"x\" unrecognized@1,@8"},
      {"b\"bytes\"", "unrecognized@1"},
  });
  // The summary shows only where unrecognised input sits, so the full message behind an entry is
  // checked here once.
  Snippet s("foo");
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  ASSERT_TRUE(args);
  ASSERT_EQ(args->unrecognized_input.size(), 1u);
  EXPECT_EQ(s.describe(args->unrecognized_input[0]), std::string(kExpectedArg) + "@1");
}

// A duplicate is placed at the start of the second argument, and a positional string counts as a
// `name`. When the list ends too early there is no token to point at, so the placement is `@call`.
// Unlike a leading `skip()`, an empty `skip()` after `skip_all` is refused.
TEST(ArgumentList, Errors) {
  check({
      {"name = \"a\", \"b\"", "error: expected only a single `name` argument@13"},
      {"\"a\", name = \"b\"", "error: expected only a single `name` argument@6"},
      {"\"a\" \"b\"", "error: expected only a single `name` argument@5"},
      {"name = 42", "error: expected identifier@8"},
      {"name =", "error: unexpected end of input, expected identifier@call"},
      {"name = fn", "error: expected identifier, found keyword `fn`@8"},
      {"target = Self", "error: expected identifier, found keyword `Self`@10"},
      {"name \"x\"", "error: expected `=`@6"},
      {"name", "error: expected `=`@call"},
      {"target = \"a\", target = \"b\"", "error: expected only a single `target` argument@15"},
      {"parent = a, parent = b", "error: expected only a single `parent` argument@13"},
      {"follows_from = a, follows_from = b",
       "error: expected only a single `follows_from` argument@19"},
      {"parent a", "error: expected `=`@8"},
      {"level = 1, level = 2", "error: expected only a single `level` argument@12"},
      {"skip(a), skip(b)", "error: expected only a single `skip` argument@10"},
      {"skip_all, skip()", "error: expected either `skip` or `skip_all` argument@11"},
      {"skip(a), skip_all", "error: expected either `skip` or `skip_all` argument@10"},
      {"skip_all, skip_all", "error: expected only a single `skip_all` argument@11"},
      {"fields(a), fields(b)", "error: expected only a single `fields` argument@12"},
      {"parent = , name = \"x\"", "error: expected expression, found `,`@10"},
      // Collected input is lost with a hard error.
      {"foo, name = 1", "error: expected identifier@13"},
  });
}

// `$[ .. ]` in the source stands for an invisible group, the compiler's wrapping of a fragment
// that a declarative macro forwarded (`#[instrument(level = $l)]` with `$l:literal`).
void invisible(std::span<const Tok> ts, TokenBuf& out) {
  // Walks tree by tree: `tree_end` jumps over a group's content, which the recursive calls have
  // already copied.
  for (size_t i = 0; i < ts.size(); i = tree_end(ts, i)) {
    if (!ts[i].is_group()) {
      // A `$` without a bracket group behind it is copied like other punctuation. The bounds test
      // must come before `ts[i + 1]` is read, as `$` may be the last token.
      if (ts[i].is_punct('$') && i + 1 < ts.size() && ts[i + 1].is_group(Delim::Bracket)) {
        const Tok& b = ts[i + 1];
        // The new group takes over the bracket group's span handles, so an error about the group
        // points at the `[`: `level = $[-1]` reports column 10.
        size_t g = out.open_group(Delim::None, b.span, b.open, b.close);
        // The content starts at `i + 2`, past the `$` and the bracket token. Recursing on it is
        // what turns `$[$[2]]` into two nested invisible groups.
        invisible(ts.subspan(i + 2, b.group_size()), out);
        out.close_group(g);
        // In pre-order the last token of a tree is a leaf or an empty group, so `tree_end` moves
        // on by exactly one from there. For `$[n]` at index 0 the tree of the bracket ends at 3,
        // `i` becomes 2, and the loop step makes it 3.
        i = tree_end(ts, i + 1) - 1;  // the loop steps over the `$` tree only
        continue;
      }
      out.push(ts[i]);
      continue;
    }
    // The index is taken before the push, so it names the copied group token itself. An index
    // stays valid when the buffer grows, where a reference into it might not.
    size_t g = out.size();
    out.push(ts[i]);
    invisible(ts.subspan(i + 1, ts[i].group_size()), out);
    // The copied length is stale once a `$` inside was dropped, so it has to be recomputed:
    // `($[n])` holds three tokens in the source but two in the output.
    out.close_group(g);
  }
}

std::string parse_invisible(std::string_view src) {
  Snippet s(src);
  TokenBuf toks;
  invisible(s.toks.all(), toks);
  ParseError err;
  auto args = attr::parse_args(s.arena, toks.all(), err);
  // Uses the same `error: ` form as the other summaries, so expected strings read alike in both
  // kinds of table.
  if (!args) return "error: " + s.describe(err);
  return testing::summary(s, *args);
}

// Wrapped literals, identifiers and paths must read as if written bare, at several places: option
// values, a positional name, skip lists and field values. The group around `-1` is not unwrapped,
// so the level parser sees a group and rejects it at the group's own span.
TEST(ArgumentList, ForwardedFragmentsReadAsWritten) {
  struct {
    const char* args;
    const char* expected;
  } cases[] = {
      {"level = $[\"debug\"], name = $[\"n\"]", "level=DEBUG name=lit:\"n\""},
      {"$[\"n\"], target = $[t]", "name=lit:\"n\" target=ident:t"},
      {"level = $[$[2]]", "level=DEBUG"},
      {"level = $[Level::WARN]", "level=path:Level::WARN"},
      {"err(level = $[\"warn\"], $[Debug])", "err(level=WARN,Debug)"},
      {"skip($[a]), fields(x = $[1])", "skip(a) fields(x = 1)"},
      // other invisible groups keep their grouping, as the expression grammar needs it
      {"parent = $[a + b]", "parent=a + b"},
      {"level = $[-1]", "error: expected one of: string literal, integer literal, identifier@10"},
      {"$[foo]", "unrecognized@3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_invisible(c.args), c.expected) << c.args;
}

TEST(ArgumentList, DeeplyNestedInvisibleGroupsStayGroups) {
  // 100000 invisible groups around a literal, then inside 100000 parentheses: no recursion on the
  // nesting, and past a few levels the groups are kept.
  Snippet s("level = \"debug\" parent = x");
  TokenBuf toks;
  const size_t depth = 100'000;
  // All groups are opened before `inner` is pushed, so each one contains everything after it: the
  // outermost has a size of `depth`, the innermost 1. They carry the default call-site span, which
  // explains the `@call` placement expected at the end.
  auto nest = [&](Delim d, const Tok& inner) {
    std::vector<size_t> open;
    for (size_t i = 0; i < depth; ++i) open.push_back(toks.open_group(d));
    toks.push(inner);
    for (size_t i = depth; i-- > 0;) toks.close_group(open[i]);
  };
  // Tokens 0 and 1 are `level` and `=`, and 2 is the string, now buried in the groups. Such a
  // value must give an ordinary error instead of exhausting the stack.
  toks.push(s.toks[0]);
  toks.push(s.toks[1]);
  nest(Delim::None, s.toks[2]);
  ParseError err;
  EXPECT_FALSE(attr::parse_args(s.arena, toks.all(), err));
  EXPECT_EQ(err.msgs.at(0).text, "expected one of: string literal, integer literal, identifier");

  // `$["debug"] ((( .. x .. )))`: the literal is unwrapped (a positional name), the deep group
  // skipped as one unrecognised tree.
  toks.clear();
  size_t g = toks.open_group(Delim::None);
  toks.push(s.toks[2]);
  toks.close_group(g);
  // Token 5 of the snippet is the `x` after `parent =`.
  nest(Delim::Paren, s.toks[5]);
  // `err` still holds the message of the failed parse above, so success is judged by the returned
  // value alone.
  auto args = attr::parse_args(s.arena, toks.all(), err);
  ASSERT_TRUE(args);
  EXPECT_EQ(testing::summary(s, *args), "name=lit:\"debug\" unrecognized@call");
}

// Event options take at most one format and one level, in either order. Whatever follows the
// second is left over, starting with its comma: in `ret(level = 2, Display,)` that is the trailing
// comma in column 23, although `err(Debug,)` is accepted. Braces around a field name likewise hold
// a single expression.
TEST(ArgumentList, TokensLeftInsideNestedGroups) {
  check({
      {"err(Debug, level = \"info\", extra)", "error: unexpected token, expected `)`@26"},
      {"ret(level = 2, Display,)", "error: unexpected token, expected `)`@23"},
      {"fields({ a b } = 5)", "error: unexpected token, expected `}`@12"},
      // only the first leftover is reported
      {"err(Debug, level = 1, a) ret(Debug, level = 1, b)",
       "error: unexpected token, expected `)`@21"},
      // reported only when the list is otherwise fine: a hard error later wins
      {"ret(level = 2, Display, x), name = 1", "error: expected identifier@36"},
      // a leftover turns a list with unrecognised input into an error
      {"foo, err(Debug, level = 1, x)", "error: unexpected token, expected `)`@26"},
  });
}

// Names are matched without regard to case and after the literal is decoded, so raw strings and
// `\x69nfo` work. Numbers run from 1 for TRACE to 5 for ERROR and are compared by value: `0x2`,
// `0_3` and `5u8` are valid. Any other path is kept as written, without checking that it names a
// level.
TEST(Levels, NamesNumbersAndPaths) {
  check({
      {"level = \"trace\"", "level=TRACE"},
      {"level = \"DEBUG\"", "level=DEBUG"},
      {"level = \"INFO\"", "level=INFO"},
      {"level = \"Info\"", "level=INFO"},
      {"level = \"wArN\"", "level=WARN"},
      {"level = \"error\"", "level=ERROR"},
      {"level = r\"warn\"", "level=WARN"},
      {"level = r#\"debug\"#", "level=DEBUG"},
      {"level = \"\\x69nfo\"", "level=INFO"},
      {"level = 1", "level=TRACE"},
      {"level = 2", "level=DEBUG"},
      {"level = 3", "level=INFO"},
      {"level = 4", "level=WARN"},
      {"level = 5", "level=ERROR"},
      {"level = 5u8", "level=ERROR"},
      {"level = 0x2", "level=DEBUG"},
      {"level = 0_3", "level=INFO"},
      {"level = Level::DEBUG", "level=path:Level::DEBUG"},
      {"level = vesper::Level::WARN", "level=path:vesper::Level::WARN"},
      {"level = MY_LEVEL", "level=path:MY_LEVEL"},
      {"level = Foo<u8>::X", "level=path:Foo<u8>::X"},
      // the path stops before `(`: the group is left to the argument loop
      {"level = compute()", "level=path:compute unrecognized@16"},
      {"level = a::b::(x)", "level=path:a::b unrecognized@13,@14,@15"},
  });
}

constexpr const char* kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or "
    "\"error\", or a number 1-5";

// An unknown level is noticed only after its literal has been consumed, so the error lands on the
// next token: the comma in column 22, `name` in column 11, or the closing parenthesis in column
// 19. With nothing after it, the end-of-input form is used.
TEST(Levels, Errors) {
  std::string unknown = kUnknownLevel;
  EXPECT_EQ(unknown.size(), 102u);
  std::string at_end = "error: unexpected end of input, " + unknown + "@call";
  // 18446744073709551619 is 2^64 + 3. Wrapped to 64 bits it would be 3 and pass as INFO, so this
  // row makes sure that overflow is rejected.
  check({
      {"level = \"information\"", at_end.c_str()},
      {"level = 0", at_end.c_str()},
      {"level = 6", at_end.c_str()},
      {"level = 18446744073709551619", at_end.c_str()},
      {"level = \"\"", at_end.c_str()},
  });
  EXPECT_EQ(parse_summary("level = \"information\", name = \"x\""), "error: " + unknown + "@22");
  EXPECT_EQ(parse_summary("level = 0 name = \"x\""), "error: " + unknown + "@11");
  EXPECT_EQ(parse_summary("err(level = \"nope\")"),
            "error: unexpected end of input, " + unknown + "@19");
  const char* value = "expected one of: string literal, integer literal, identifier";
  // The temporary strings behind these `c_str()` pointers live until the end of the full
  // expression, which includes the call to `check`.
  check({
      {"level = ::vesper::Level::INFO", (std::string("error: ") + value + "@9").c_str()},
      {"level = self::L", (std::string("error: ") + value + "@9").c_str()},
      {"level = 1.0", (std::string("error: ") + value + "@9").c_str()},
      {"level = b\"x\"", (std::string("error: ") + value + "@9").c_str()},
      {"level = (3)", (std::string("error: ") + value + "@9").c_str()},
      {"level =", (std::string("error: unexpected end of input, ") + value + "@call").c_str()},
      {"level", "error: expected `=`@call"},
      {"level 3", "error: expected `=`@7"},
      {"level = a::", "error: unexpected end of input, expected identifier@call"},
      {"level = a::fn", "error: expected identifier, found keyword `fn`@12"},
  });
}

// Both orders of level and format give the same summary, and stray commas are skipped. A bracket
// or brace group is not read as options: `err` stands without any, and the group is collected as
// unrecognised.
TEST(EventOptions, Accepted) {
  check({
      {"err", "err()"},
      {"err()", "err()"},
      {"ret(Debug)", "ret(Debug)"},
      {"ret(level = \"warn\")", "ret(level=WARN)"},
      {"ret(Display, level = 2)", "ret(level=DEBUG,Display)"},
      {"ret(level = 2, Display)", "ret(level=DEBUG,Display)"},
      {"err(Debug,)", "err(Debug)"},
      {"err(,)", "err()"},
      {"err(, Debug)", "err(Debug)"},
      {"err(level = Level::WARN)", "err(level=path:Level::WARN)"},
      // options come only from a parenthesis group right after the keyword
      {"err[Debug]", "err() unrecognized@4"},
      {"err {Debug}", "err() unrecognized@5"},
  });
}

// The message depends on what was read before. After a format, another word is reported as a
// second format, even an unknown one or a keyword, as in `ret(Display, Json)`. With only a level
// read, `Json` is an unknown mode instead.
TEST(EventOptions, Errors) {
  check({
      {"err(Debug, Display)", "error: expected only a single format argument@12"},
      {"err(Debug, fn)", "error: expected only a single format argument@12"},
      {"err(level = 1, level = 2)", "error: expected only a single `level` argument@16"},
      {"err(debug)",
       "error: unknown event formatting mode, expected either `Debug` or `Display`@5"},
      {"ret(Display, Json)", "error: expected only a single format argument@14"},
      {"ret(level = 1, Json)",
       "error: unknown event formatting mode, expected either `Debug` or `Display`@16"},
      {"err(Debug Display)", "error: expected `,` or `)`@11"},
      {"err(42)", "error: expected `,` or `)`@5"},
      {"err(fn)", "error: expected `,` or `)`@5"},
      {"err(level)", "error: expected `=`@10"},
      {"err(Debug, level = \"info\", Display)", "error: unexpected token, expected `)`@26"},
  });
}

// `level_or` gives its argument only while no level is set; a level that was set wins over it.
TEST(EventOptions, LevelWithDefault) {
  attr::EventArgs none;
  EXPECT_EQ(none.level_or(attr::Level::error()), attr::Level::error());
  attr::EventArgs debug;
  debug.level = attr::Level{attr::Level::Kind::Debug, nullptr};
  EXPECT_EQ(debug.level_or(attr::Level::error()).kind, attr::Level::Kind::Debug);
}

// A `%` or `?` before the name moves to the value, unless the value has its own: `?foo = %x`
// becomes `foo = %x`. A bare name gets the `Empty` value, but a bare name with a sigil stays as it
// is. `fields()` is remembered even when empty, unlike `skip()`, and keywords are allowed as
// names.
TEST(Fields, EmittedForms) {
  check({
      {"fields()", "fields()"},
      {"skip()", "default"},
      {"fields(a, b = 1,)", "fields(a = ::vesper::field::Empty, b = 1,)"},
      {"fields(foo)", "fields(foo = ::vesper::field::Empty)"},
      {"fields(foo = 1)", "fields(foo = 1)"},
      {"fields(foo = %x)", "fields(foo = %x)"},
      {"fields(%foo = x)", "fields(foo = %x)"},
      {"fields(foo = ?x)", "fields(foo = ?x)"},
      {"fields(?foo = x)", "fields(foo = ?x)"},
      {"fields(?foo = %x)", "fields(foo = %x)"},
      {"fields(%foo)", "fields(%foo)"},
      {"fields(?a.b)", "fields(?a.b)"},
      {"fields({ NAME } = 5)", "fields({ NAME } = 5)"},
      {"fields({ \"literal\" } = 5)", "fields({ \"literal\" } = 5)"},
      {"fields(self.id = 1, type = \"x\")", "fields(self.id = 1, type = \"x\")"},
      {"fields(a.b.c = f(x, y), d)", "fields(a.b.c = f(x, y), d = ::vesper::field::Empty)"},
      {"skip(self)", "skip(self)"},
      {"skip(a, type,)", "skip(a,type)"},
  });
}

// When a group's content runs out, the error is placed on its closing delimiter: `fields(a.)`
// reports column 10. Only at the end of the whole list does it fall back to `@call`. A name
// skipped twice is reported at its second occurrence.
TEST(Fields, Errors) {
  check({
      {"fields(a b)", "error: expected `,`@10"},
      {"fields(a.)", "error: unexpected end of input, expected ident@10"},
      {"fields(a..b)", "error: expected ident@10"},
      {"fields(1 = 2)", "error: expected ident@8"},
      {"fields", "error: unexpected end of input, expected parentheses@call"},
      {"fields, name = \"x\"", "error: expected parentheses@7"},
      {"fields[a]", "error: expected parentheses@7"},
      {"skip", "error: unexpected end of input, expected parentheses@call"},
      {"skip{a}", "error: expected parentheses@5"},
      {"skip(1)", "error: expected ident@6"},
      {"skip(a, b, a)", "error: tried to skip the same field twice@12"},
      {"skip(a, a b)", "error: expected `,`@11"},
      // the expression grammar's own errors pass through
      {"fields(a = )", "error: unexpected end of input, expected expression@12"},
      // syntax errors in the list are found before duplicates
      {"skip(a, a, 1)", "error: expected ident@12"},
  });
}

TEST(Fields, SpansOfEmittedTokens) {
  Snippet s("fields(?a.b = x, c)");
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  ASSERT_TRUE(args) << s.describe(err);
  TokenBuf out;
  args->fields->to_tokens(out);
  // a . b = ?x , c = :: vesper :: field :: Empty
  std::string spans;
  // `text()` has no meaning for a group token, whose length is a token count; this input emits
  // none.
  for (size_t i = 0; i < out.size(); ++i)
    spans += std::string(out[i].text()) + s.where(out[i].span) + " ";
  // Names, dots, values and the separating comma keep their source spans. The `=` and the moved
  // `?` are made anew at the call site, though the source has both, in columns 13 and 8.
  EXPECT_EQ(spans,
            "a@9 .@10 b@11 =@call ?@call x@15 ,@16 c@18 =@call :@call :@call vesper@call :@call "
            ":@call field@call :@call :@call Empty@call ");
  // the first and last identifiers of a dotted name
  EXPECT_EQ(args->fields->items[0].name.first_ident().text(), "a");
  EXPECT_EQ(args->fields->items[0].name.last_ident().text(), "b");
}

// A given target is emitted with its own span. The defaults are a `module_path!()` call and the
// INFO level, and generated tokens all carry the call-site span.
TEST(Record, TargetAndLevelTokens) {
  Snippet s("target = \"t\"");
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  ASSERT_TRUE(args);
  TokenBuf t;
  args->target_tokens(t);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text(), "\"t\"");
  EXPECT_EQ(s.where(t[0].span), "@10");

  attr::InstrumentArgs none;
  TokenBuf d;
  none.target_tokens(d);
  EXPECT_EQ(testing::flat(d.all()), "module_path!()");
  for (const Tok& tok : d.all()) EXPECT_EQ(tok.span, kCallSite);
  EXPECT_EQ(none.get_level(), attr::Level::info());

  TokenBuf l;
  attr::Level{attr::Level::Kind::Warn, nullptr}.to_tokens(l);
  EXPECT_EQ(testing::flat(l.all()), "::vesper::Level::WARN");
  // The first `:` must be marked joint and the second not, or the pair would not be read as one
  // `::` followed by a name.
  EXPECT_TRUE(l[0].joint() && !l[1].joint());
  for (const Tok& tok : l.all()) EXPECT_EQ(tok.span, kCallSite);
}

TEST(Record, DeepCopyIsIndependent) {
  Snippet s("parent = p, fields(a = x), level = L::X, err(level = E::Y)");
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  ASSERT_TRUE(args) << s.describe(err);
  attr::InstrumentArgs copy = args->deep_copy(s.arena);
  // These compare node addresses, so they prove separate nodes; `syntax_equal` below shows that
  // the content still matches.
  EXPECT_NE(copy.parent, args->parent);
  EXPECT_NE(copy.fields->items[0].value, args->fields->items[0].value);
  EXPECT_NE(copy.level->path, args->level->path);
  EXPECT_NE(copy.err_options->level->path, args->err_options->level->path);
  EXPECT_TRUE(ast::syntax_equal(copy.parent, args->parent));
  // a renamer rewriting the copy's field value leaves the original alone
  struct Rename : ast::VisitorMut {
    Arena& a;
    explicit Rename(Arena& ar) : a(ar) {}
    // The visitor receives the slot that holds the leaf and points it at a new node. Were an inner
    // node shared, the change would show up in the original too.
    void visit_ident(ast::Node*& leaf) override {
      leaf = ast::make_leaf(a, Tok::ident("renamed", kCallSite));
    }
  } rename(s.arena);
  // Only the value is visited, so the field name `a` stays. In `parent` the root is itself the
  // identifier, so `copy.parent` is the slot that gets replaced.
  rename.visit(copy.fields->items[0].value);
  rename.visit(copy.parent);
  EXPECT_EQ(testing::summary(s, copy),
            "level=path:L::X parent=renamed fields(a = renamed) err(level=path:E::Y)");
  EXPECT_EQ(testing::summary(s, *args),
            "level=path:L::X parent=p fields(a = x) err(level=path:E::Y)");
}

// A raw string ends only at a quote with the full count of `#`, so `"#` inside `r##` is content. A
// backslash before a newline drops the newline and the indentation after it. Suffixes are cut off,
// even behind hex digits: `0xffi64` is 255. The largest 64-bit value is accepted, and one more
// gives `nullopt` instead of wrapping to 0.
TEST(LiteralValues, StringsAndIntegers) {
  EXPECT_EQ(attr::str_lit_value("\"a\\n\\t\\\\\\\"\\u{41}\\x42\""), "a\n\t\\\"AB");
  EXPECT_EQ(attr::str_lit_value("r##\"a\"#b\"##"), "a\"#b");
  EXPECT_EQ(attr::str_lit_value("\"ab\\\n   c\""), "abc");
  EXPECT_EQ(attr::str_lit_value("\"x\"suffix"), "x");
  EXPECT_EQ(attr::int_lit_value("0b101"), 5u);
  EXPECT_EQ(attr::int_lit_value("0o17u32"), 15u);
  EXPECT_EQ(attr::int_lit_value("0xffi64"), 255u);
  EXPECT_EQ(attr::int_lit_value("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(attr::int_lit_value("18446744073709551616"), std::nullopt);
}

// Each method of an instrumented block gets its own copy of the block's arguments, whose
// expressions the renamer then rewrites in place: no node may be shared with the original.
TEST(ArgumentList, DeepCopySharesNoNodeWithTheOriginal) {
  // The input fills each place that holds an expression: the three level paths, `parent`,
  // `follows_from`, field values and a braced name. A new expression-holding member needs an entry
  // here and in `nodes` below, or sharing it would go unnoticed.
  Snippet s(
      "level = lvl::DEBUG, parent = self.span(), follows_from = [a, b], "
      "fields(x = self.x + 1, {self.name()} = 2, y), err(level = my::L), ret(level = my::M)");
  ParseError err;
  auto args = attr::parse_args(s.arena, s.toks.all(), err);
  ASSERT_TRUE(args) << s.describe(err);
  Arena other;
  attr::InstrumentArgs copy = args->deep_copy(other);
  EXPECT_EQ(testing::summary(s, copy), testing::summary(s, *args));

  // Collects the addresses of the nodes reachable from the arguments, using an explicit stack.
  // Absent expressions, such as the value of the field `y`, are null and are left out by `root`.
  // `fields` is dereferenced unchecked, so the input must contain it.
  auto nodes = [](const attr::InstrumentArgs& a) {
    std::vector<const ast::Node*> all, stack;
    auto root = [&](const ast::Node* n) {
      if (n) stack.push_back(n);
    };
    if (a.level) root(a.level->path);
    root(a.parent);
    root(a.follows_from);
    for (const attr::Field& f : a.fields->items) {
      root(f.value);
      root(f.name.braced);
    }
    for (const auto* e : {&a.err_options, &a.ret_options})
      if (*e && (*e)->level) root((*e)->level->path);
    while (!stack.empty()) {
      const ast::Node* n = stack.back();
      stack.pop_back();
      all.push_back(n);
      for (const ast::Node* k : n->children()) stack.push_back(k);
    }
    // `std::set_intersection` needs both ranges sorted by the same order.
    std::sort(all.begin(), all.end());
    return all;
  };
  std::vector<const ast::Node*> original = nodes(*args), copied = nodes(copy), shared;
  // Guards against an empty pass: if the walk found few nodes or none, the intersection would be
  // empty without proving anything.
  EXPECT_GT(original.size(), 20u);
  EXPECT_EQ(copied.size(), original.size());
  std::set_intersection(original.begin(), original.end(), copied.begin(), copied.end(),
                        std::back_inserter(shared));
  EXPECT_TRUE(shared.empty()) << shared.size() << " nodes shared";
}

}  // namespace
}  // namespace vi
