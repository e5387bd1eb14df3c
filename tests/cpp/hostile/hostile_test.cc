// Hostile inputs through the C ABI entry, read back under the shim's checks: deep nesting, huge
// bodies, huge tokens, thousands of arguments, malformed argument lists, and allocation failures
// anywhere in the core. The answer is always a clean expansion or clean compile errors, in time and
// memory proportional to the input.
#include <gtest/gtest.h>

#include <chrono>

#include "hostile_util.h"

namespace vi::hostile {
namespace {

// The answer is one the host takes: no internal error, no refused record.
void expect_clean(const Use& u, const std::string& what) {
  EXPECT_EQ(u.failure, "") << what;
  EXPECT_EQ(u.message, "") << what;
}

// The instrumented function keeps its body's tokens, in order and at their spans.
void expect_body_kept(const Use& u, const std::string& what) {
  Arena arena;
  TokenBuf a(arena), i(arena);
  ASSERT_TRUE(lex(u.args, a, arena) && lex(u.item, i, arena));
  bridge::Input in(arena);
  std::string_view error;
  ASSERT_TRUE(
      bridge::decode_input(bridge::encode_input(a.all(), i.all(), 0, arena), arena, in, error));
  EXPECT_EQ(fuzz::body_kept(in.item.all(), u.tokens.all()), "") << what;
}

TEST(Hostile, DeeplyNestedGroupsInABodyAreInstrumented) {
  struct Form {
    const char* name;
    const char *open, *close, *before, *after;
  };
  // Too deep for the parser: the function is instrumented with its body kept as tokens.
  const Form kForms[] = {
      {"parentheses", "(", ")", "", ";"}, {"braces", "{", "}", "", ""},
      {"brackets", "[", "]", "", ";"},    {"macro argument", "(", ")", "m!", ";"},
      {"mixed", "({[", "]})", "", ";"},
  };
  for (const Form& f : kForms) {
    for (size_t depth : {10'000, 100'000}) {
      std::string what = std::string(f.name) + " x" + std::to_string(depth);
      Use u("level = \"debug\"", std::string("fn f() { ") + f.before + repeat(f.open, depth) +
                                     repeat(f.close, depth) + f.after + " }");
      expect_clean(u, what);
      EXPECT_TRUE(u.instrumented()) << what;
      expect_body_kept(u, what);
    }
  }
}

// The printer (the tools' and tests' view of a stream) once recursed per group and overflowed the
// stack on these. (Not braces: as the host's, its layout indents every brace level by four more
// columns, so deep braces print in quadratic space.)
TEST(Hostile, DeeplyNestedTokensPrintAndLexBack) {
  for (std::string_view unit : {"(", "[", "([x, "}) {
    std::string text = repeat(unit, 100'000);
    for (size_t k = text.size(); k-- > 0;) {
      char c = text[k];
      if (c == '(' || c == '{' || c == '[') text += c == '(' ? ')' : c == '{' ? '}' : ']';
    }
    Arena arena;
    TokenBuf toks(arena), again(arena);
    ASSERT_TRUE(lex(text, toks, arena));
    std::string printed = to_string(toks.all());
    EXPECT_EQ(fuzz::relex(printed, arena, again), "") << unit;
    EXPECT_EQ(fuzz::shape(toks.all(), true), fuzz::shape(again.all(), true)) << unit;
  }
}

TEST(Hostile, DeepNestingOutsideTheBodyIsAnErrorOrInstrumented) {
  const std::string deep = repeat("(", 100'000) + "x" + repeat(")", 100'000);
  const std::string deep_type = repeat("Vec<", 100'000) + "u8" + repeat(">", 100'000);
  struct Case {
    const char* name;
    std::string args, item;
  };
  const Case kCases[] = {
      {"field value", "fields(a = " + deep + ")", "fn f() {}"},
      {"skip list", "skip" + deep, "fn f(x: u8) {}"},
      {"level", "level = " + deep, "fn f() {}"},
      {"name", "name = " + deep, "fn f() {}"},
      {"parent", "parent = " + deep, "fn f() {}"},
      {"follows_from", "follows_from = " + deep, "fn f() {}"},
      {"ret options", "ret" + deep, "fn f() {}"},
      {"unrecognised", "foo" + deep, "fn f() {}"},
      {"parameter type", "", "fn f(x: " + deep_type + ") {}"},
      {"parameter pattern", "", "fn f(" + deep + ": u8) {}"},
      {"return type", "", "fn f() -> " + deep_type + " { loop {} }"},
      {"generics", "", "fn f<T: " + deep_type + ">() {}"},
      {"attribute", "", "#[a" + deep + "] fn f() {}"},
  };
  for (const Case& c : kCases) {
    Use u(c.args, c.item);
    expect_clean(u, c.name);
    EXPECT_TRUE(u.instrumented() || !u.errors().empty()) << c.name;
  }
}

// Counts the bytes the core takes through the default block source (its arena's upstream).
class CountingResource final : public BlockSource {
 public:
  size_t bytes = 0, allocations = 0;
  size_t fail_at = SIZE_MAX;  // the allocation (from 1) that throws, as an exhausted heap would

  void* allocate(size_t n, size_t align) override {
    if (++allocations == fail_at) throw std::bad_alloc();
    bytes += n;
    return heap_blocks()->allocate(n, align);
  }
  void deallocate(void* p, size_t n, size_t align) override {
    heap_blocks()->deallocate(p, n, align);
  }
};

// The input buffer of `#[instrument(args)]` on `item`, as the shim sends it.
ArenaVec<uint8_t> encoded(Arena& arena, std::string_view args, std::string_view item) {
  TokenBuf a(arena), i(arena);
  EXPECT_TRUE(lex(args, a, arena) && lex(item, i, arena));
  return bridge::encode_input(a.all(), i.all(), 0, arena);
}

// Calls the entry on `input` with `r` as the default block source (the core's arena takes its
// blocks from there).
fuzz::Answer call_with(BlockSource& r, std::span<const uint8_t> input) {
  BlockSource* saved = set_default_blocks(&r);
  fuzz::Answer answer = fuzz::Answer::call(input);
  set_default_blocks(saved);
  return answer;
}

struct Measured {
  size_t bytes;
  double seconds;
  std::string problem;
};

// One call of the entry: the bytes the core took, the time, and what is wrong with its answer.
Measured measure(std::string_view args, std::string_view item) {
  Arena arena;
  ArenaVec<uint8_t> input = encoded(arena, args, item);
  CountingResource counting;
  auto start = std::chrono::steady_clock::now();
  fuzz::Answer answer = call_with(counting, input);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bridge::Input in(arena);
  std::string_view error;
  TokenBuf out(arena);
  std::string message, problem;
  if (!bridge::decode_input(input, arena, in, error)) problem = "the input does not decode";
  if (problem.empty())
    problem = fuzz::OutputReader(arena, in, true).read(answer.bytes, out, message);
  return {counting.bytes, s, problem + message};
}

// Huge inputs cost memory and time in proportion: ten times the input costs about ten times the
// bytes and the time, a quadratic step a hundred. (Growing buffers double, so the bytes of two
// sizes can differ by a further factor of two.)
TEST(Hostile, HugeInputsCostInProportion) {
  struct Case {
    const char* name;
    std::string (*args)(size_t n);
    std::string (*item)(size_t n);
  };
  auto none = [](size_t) { return std::string(); };
  const Case kCases[] = {
      {"body statements", none,
       [](size_t n) { return "fn f(x: u8) { " + repeat("x += 1; ", n / 5) + "}"; }},
      {"body, unparsable", none,
       [](size_t n) { return "fn f() { " + repeat("x += ; ", n / 4) + "}"; }},
      {"async body", none,
       [](size_t n) { return "async fn f() { " + repeat("g().await; ", n / 6) + "}"; }},
      {"parameters", none, [](size_t n) { return "fn f(" + repeat("a: u8, ", n / 4) + ") {}"; }},
      {"fields", [](size_t n) { return "fields(" + repeat("a = 1, ", n / 4) + ")"; },
       [](size_t) { return std::string("fn f() {}"); }},
      {"skips", [](size_t n) { return "skip(" + repeat("a, ", n / 2) + ")"; },
       [](size_t) { return std::string("fn f(a: u8) {}"); }},
      {"unrecognised arguments", [](size_t n) { return repeat("foo, ", n / 2); },
       [](size_t) { return std::string("fn f() {}"); }},
      {"repeated arguments", [](size_t n) { return repeat("ret, ", n / 2); },
       [](size_t) { return std::string("fn f() {}"); }},
  };
  for (const Case& c : kCases) {
    Measured small = measure(c.args(20'000), c.item(20'000));
    EXPECT_EQ(small.problem, "") << c.name;
    Measured big = measure(c.args(200'000), c.item(200'000));
    EXPECT_EQ(big.problem, "") << c.name;
    EXPECT_LT(big.bytes, 25 * small.bytes) << c.name << ": " << small.bytes << " -> " << big.bytes;
    // Time is noisy on a shared machine: only a step of a hundred times fails.
    EXPECT_LT(big.seconds, 40 * small.seconds + 0.5)
        << c.name << ": " << small.seconds << "s -> " << big.seconds << "s";
  }
}

// A body of a million tokens, parsed and not.
TEST(Hostile, MillionTokenBodies) {
  const std::pair<const char*, size_t> kStatements[] = {{"x += 1; ", 5}, {"x += ; ", 4}};
  for (auto [stmt, tokens] : kStatements) {
    Use u("ret", "fn f(x: u8) -> u8 { " + repeat(stmt, 1'000'000 / tokens) + "x }");
    std::string what(stmt);
    expect_clean(u, what);
    EXPECT_GT(u.input_tokens, 1'000'000u);
    EXPECT_TRUE(u.instrumented()) << what;
    expect_body_kept(u, what);
  }
}

TEST(Hostile, HugeTokens) {
  const std::string id = "a" + repeat("b", 1 << 20);
  const std::string str = "\"" + repeat("x", 1 << 20) + "\"";
  struct Case {
    const char* name;
    std::string args, item;
  };
  const Case kCases[] = {
      {"function name", "", "fn " + id + "() {}"},
      {"parameter name", "", "fn f(" + id + ": u8) -> u8 { " + id + " }"},
      {"type name", "ret", "fn f(x: " + id + ") -> " + id + " { x }"},
      {"field name", "fields(" + id + " = 1)", "fn f() {}"},
      {"span name", "name = " + str, "fn f() {}"},
      {"target", "target = " + str, "fn f() {}"},
      {"string in the body", "", "fn f() -> &'static str { " + str + " }"},
      {"raw string", "", "fn f() { r#" + str + "#; }"},
      {"number", "", "fn f() -> u8 { 1" + repeat("_", 1 << 20) + " }"},
      {"doc comment", "", "/// " + repeat("d", 1 << 20) + "\nfn f() {}"},
      {"lifetime", "", "fn f<'" + id + ">(x: &'" + id + " u8) {}"},
      {"unrecognised", id, "fn f() {}"},
  };
  for (const Case& c : kCases) {
    Use u(c.args, c.item);
    expect_clean(u, c.name);
    EXPECT_TRUE(u.instrumented()) << c.name << ": " << u.errors().substr(0, 200);
  }
}

// Every way an argument list can be wrong ends in compile errors (the function dropped) or, for
// unrecognised input, in an instrumented function with warnings; never in an internal error.
TEST(Hostile, MalformedArgumentLists) {
  const char* const kArgs[] = {
      ",",
      ",,",
      "=",
      "= =",
      "level",
      "level =",
      "level = ",
      "level = ,",
      "level = \"nope\"",
      "level = 1.5",
      "level = -1",
      "level = 99999999999999999999",
      "level = b\"debug\"",
      "level = 'd'",
      "level = r#\"debug\"#",
      "level = Level::",
      "level = ::",
      "level = <T>::X",
      "name",
      "name =",
      "name = 1",
      "name = x y",
      "target",
      "target = 1",
      "target = r\"t\"",
      "parent",
      "parent =",
      "parent = ,",
      "follows_from",
      "follows_from = ",
      "skip",
      "skip = 1",
      "skip()",
      "skip(1)",
      "skip(a b)",
      "skip(self, self)",
      "skip(,)",
      "skip_all(x)",
      "skip_all = 1",
      "skip_all, skip(a)",
      "fields",
      "fields()",
      "fields(=)",
      "fields(a =)",
      "fields(a = 1 2)",
      "fields(1 = a)",
      "fields(a.)",
      "fields(.a)",
      "fields(a..b = 1)",
      "fields(%a)",
      "fields(?)",
      "fields(a = %)",
      "fields(a = ?)",
      "fields(self)",
      "fields(a, a)",
      "ret()",
      "ret(x)",
      "ret(level)",
      "ret(level =)",
      "ret(Debug, Display)",
      "ret(Debug Display)",
      "ret = 1",
      "err(level = 1, level = 2)",
      "err(Display)(x)",
      "ret, ret",
      "err, err",
      "level = 1, level = 2",
      "name = \"a\", name = \"b\"",
      "\"a\", \"b\"",
      "\"a\" \"b\"",
      "#",
      "#!",
      "'a",
      "'a: 'b",
      "r#level = \"debug\"",
      "r#ret",
      "self",
      "crate",
      "super",
      "::",
      "...",
      "()",
      "[]",
      "{}",
      "(level = \"debug\")",
      "level = \"debug\" ret",
      "1",
      "1.0",
      "b'x'",
      "\"\\u{0}\"",
      "true",
      "fn",
      "async",
      "instrument",
      "instrument(level = \"debug\")",
  };
  for (const char* args : kArgs) {
    Use u(args, "fn f(a: u8, b: &str) -> Result<u8, ()> { Ok(a) }");
    expect_clean(u, args);
    EXPECT_TRUE(!u.errors().empty() || u.instrumented()) << args;
  }
}

// Whatever item the attribute is put on, the answer is the function instrumented or compile errors.
TEST(Hostile, AnyItemAtAll) {
  const char* const kItems[] = {
      "",
      "fn",
      "fn f",
      "fn f()",
      "fn f();",
      "fn f() -> {}",
      "fn 1() {}",
      "fn f(,) {}",
      "fn f<>() {}",
      "fn f(self) {}",
      "fn f(x) {}",
      "fn f(..) {}",
      "fn f() {} fn g() {}",
      "fn f() {} ;",
      "struct S;",
      "impl X",
      "impl X { fn f() {} }",
      "impl X { fn f() { let } }",
      "impl X { fn f() {} } fn g() {}",
      "trait T { fn f(); fn g() {} }",
      "mod m;",
      "1 + 2",
      "{}",
      "#[a]",
      "#![a] fn f() {}",
      "pub",
      "pub(crate) fn f() {}",
      "async",
      "const fn f() {}",
      "const async unsafe fn f() {}",
      "extern \"C\" fn f() {}",
      "extern fn f() {}",
      "default fn f() {}",
      "safe fn f() {}",
      "fn f() where {}",
      "fn f() -> impl Fn() -> impl Fn() {}",
      "m! {}",
      "macro_rules! m {}",
      "fn f() { let }",
      "fn f() { #![a] }",
      "fn f() { async move {} }",
      "fn f() -> P { Box::pin(async move {}) }",
      "fn f() -> P { Box::pin(g()) async fn g() {} }",
      "async fn f() { Box::pin(async {}).await }",
      "fn f() { return; }",
      "fn f() -> ! { loop {} }",
  };
  for (const char* item : kItems) {
    Use u("ret, err", item);
    expect_clean(u, item);
    EXPECT_TRUE(!u.errors().empty() || u.instrumented()) << item;
  }
}

// An allocation that fails anywhere inside the core ends as the out-of-memory message (never a
// crash, an abort or a leak: the sanitizer build checks the leaks), and the next call works.
TEST(Hostile, AllocationFailureAnywhereIsAnOutOfMemoryError) {
  const std::string args = "level = \"debug\", skip(b), fields(x = a + 1, y = ?b), ret, err, foo";
  const std::string item = "async fn f(a: u8, b: &str, (c, d): (u8, u8)) -> Result<u8, ()> {\n" +
                           repeat("let v = [1, 2, 3].iter().map(|x| x * 2).sum::<u8>();\n", 300) +
                           " Ok(a) }";
  Arena arena;
  ArenaVec<uint8_t> input = encoded(arena, args, item);
  auto call = [&](CountingResource& r) { return call_with(r, input); };
  // A first call builds the core's static templates, which later calls do not allocate again.
  CountingResource warm_up, counting;
  call(warm_up);
  fuzz::Answer ok = call(counting);
  ASSERT_EQ(ok.status, bridge::kOk);
  ASSERT_GT(counting.allocations, 3u);
  const std::string kMessage = "internal error: out of memory";
  for (size_t k = 1; k <= counting.allocations; ++k) {
    CountingResource failing;
    failing.fail_at = k;
    fuzz::Answer answer = call(failing);
    ASSERT_EQ(answer.status, bridge::kInternalError) << "allocation " << k;
    ASSERT_EQ(answer.calls, 1) << "allocation " << k;
    std::string message(answer.bytes.begin() + 16, answer.bytes.end());
    EXPECT_EQ(message, kMessage) << "allocation " << k;
  }
  CountingResource again;
  EXPECT_EQ(call(again).bytes, ok.bytes);
}

}  // namespace
}  // namespace vi::hostile
