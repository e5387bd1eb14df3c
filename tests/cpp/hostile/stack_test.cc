// Stack depth: the compiler runs the attribute on its main thread (8 MiB of stack, and its own
// parser overflows it on most of these shapes a little over a thousand levels deep), so the
// expansion's stack use must stay well under that whatever the nesting of its input. The deepest
// inputs, just under the parser's nesting limit and far over it, must expand within a budget.
#include <gtest/gtest.h>

#include "hostile_util.h"

namespace vi::hostile {
namespace {

struct Shape {
  const char* name;
  std::string (*make)(size_t depth);
};

// Bodies, signatures and arguments nested `depth` levels in each way the grammar nests.
const Shape kShapes[] = {
    {"parentheses",
     [](size_t n) { return "fn f() { " + repeat("(", n) + "1" + repeat(")", n) + "; }"; }},
    {"blocks", [](size_t n) { return "fn f() { " + repeat("{", n) + repeat("}", n) + " }"; }},
    {"closures", [](size_t n) { return "fn f() { " + repeat("|x| ", n) + "x; }"; }},
    {"if bodies",
     [](size_t n) { return "fn f() { " + repeat("if a { ", n) + repeat("}", n) + " }"; }},
    {"macro arguments",
     [](size_t n) { return "fn f() { m!" + repeat("(", n) + repeat(")", n) + "; }"; }},
    {"nested functions", [](size_t n) { return repeat("fn f() { ", n) + repeat("}", n); }},
    {"parameter types",
     [](size_t n) { return "fn f(x: " + repeat("Vec<", n) + "u8" + repeat(">", n) + ") {}"; }},
    {"tuple patterns",
     [](size_t n) { return "fn f(" + repeat("(", n) + "x" + repeat(",)", n) + ": T) {}"; }},
    {"async wrapper",
     [](size_t n) {
       return "fn f() -> P { Box::pin(async move { " + repeat("(", n) + "1" + repeat(")", n) +
              " }) }";
     }},
};

#if defined(__SANITIZE_ADDRESS__)
#define VI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VI_ASAN 1
#endif
#endif

TEST(Stack, DeepInputsExpandInASmallStack) {
  // Unoptimised builds, what the compiler loads in a default debug build, need about 2 MiB at the
  // deepest; the sanitizers double every frame.
#ifdef VI_ASAN
  const size_t kBudget = 6 << 20;
#else
  const size_t kBudget = 3 << 20;
#endif
  for (const Shape& s : kShapes) {
    for (size_t depth : {1000, 100'000}) {
      std::string item = s.make(depth);
      std::string failure;
      size_t used = peak_stack(16 << 20, [&] {
        Use u("fields(a = 1)", item);
        failure = u.failure.empty() ? u.message : u.failure;
      });
      EXPECT_EQ(failure, "") << s.name << " x" << depth;
      EXPECT_LE(used, kBudget) << s.name << " x" << depth;
    }
  }
}

}  // namespace
}  // namespace vi::hostile
