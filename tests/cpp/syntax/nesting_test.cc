// Deep nesting: 1,000 levels of parentheses, blocks and closures parse, as the compiler accepts
// them; 10,000 and 100,000 levels are a parse error, not a crash. Operator chains nest in the tree
// too, so they count against the same limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_util.h"

namespace vi::test {
namespace {

// Reserving the exact final size keeps the append loop from reallocating, which matters little at
// 1,000 copies but more at 100,000. `repeat("f(", 2)` is `f(f(`, and n = 0 gives an empty string.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Shape {
  const char* name;
  // A plain function pointer, so the table lambdas must not capture anything; it also lets rows be
  // copied freely into a vector.
  std::string (*make)(size_t depth);
};

// One repetition must add one level, as 1,000 of them have to parse. For n = 2, "calls" is
// `f(f())` and "sums" is `1 + 1 + 1`, whose depth lies in the tree and not in any delimiters.
const Shape kShapes[] = {
    {"parentheses", [](size_t n) { return repeat("(", n) + "1" + repeat(")", n); }},
    {"blocks", [](size_t n) { return repeat("{", n) + "1" + repeat("}", n); }},
    {"closures", [](size_t n) { return repeat("|x| ", n) + "x"; }},
    {"arrays", [](size_t n) { return repeat("[", n) + "1" + repeat("]", n); }},
    {"unary", [](size_t n) { return repeat("-", n) + "1"; }},
    {"references", [](size_t n) { return repeat("& ", n) + "x"; }},
    {"calls", [](size_t n) { return repeat("f(", n) + repeat(")", n); }},
    {"returns", [](size_t n) { return repeat("return ", n); }},
    {"assignments", [](size_t n) { return repeat("a = ", n) + "1"; }},
    {"sums", [](size_t n) { return "1" + repeat(" + 1", n); }},
    {"method chains", [](size_t n) { return "x" + repeat(".f()", n); }},
    {"else-if chains", [](size_t n) { return "if a {}" + repeat(" else if a {}", n); }},
    {"if bodies", [](size_t n) { return repeat("if a { ", n) + repeat("}", n); }},
};

// Two nested expressions a level: 1,000 levels exceed the limit, which counts expressions.
const Shape kDoubleShapes[] = {
    {"closure bodies", [](size_t n) { return repeat("|| { ", n) + repeat("}", n); }},
    {"unsafe blocks in calls", [](size_t n) { return repeat("f(unsafe { ", n) + repeat("})", n); }},
};

std::string expr(const std::string& src) {
  return parse_with(src, [](Parser& p) { return p.expr(); });
}

TEST(NestingTest, ThousandLevelsParse) {
  for (const Shape& s : kShapes) {
    std::string r = expr(s.make(1000));
    // Success is recognised by the absence of ": ", which errors such as `1:5: message` or `end:
    // message` contain. A dump writes a type annotation as `x : u8`, which contains it too, so
    // shapes used here must not have a colon in their source.
    EXPECT_EQ(r.find(": "), std::string::npos) << s.name << ": " << r.substr(0, 200);
  }
  for (const Shape& s : kDoubleShapes) {
    // 500 repetitions of two expressions each come to the same 1,000 levels.
    std::string r = expr(s.make(500));
    EXPECT_EQ(r.find(": "), std::string::npos) << s.name << ": " << r.substr(0, 200);
  }
}

TEST(NestingTest, DeeperIsAnError) {
  for (size_t depth : {10'000, 100'000}) {
    // Both tables can share one depth here, since even a single expression per repetition is far
    // past the limit.
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.insert(shapes.end(), std::begin(kDoubleShapes), std::end(kDoubleShapes));
    for (const Shape& s : shapes) {
      std::string r = expr(s.make(depth));
      // The leading ": " ties the message to the position before it, so it must be the start of
      // the error text. Only 200 characters are printed on failure, as a dump of this depth would
      // be huge.
      EXPECT_NE(r.find(": this code is nested too deeply to parse"), std::string::npos)
          << s.name << " x" << depth << ": " << r.substr(0, 200);
    }
  }
}

// The tuple row closes with `,)` because a lone `(x)` is a parenthesised pattern; for n = 2 it
// builds `((x,),)`.
const Shape kPatterns[] = {
    {"references", [](size_t n) { return repeat("&", n) + "x"; }},
    {"tuples", [](size_t n) { return repeat("(", n) + "x" + repeat(",)", n); }},
    {"slices", [](size_t n) { return repeat("[", n) + "x" + repeat("]", n); }},
    {"tuple structs", [](size_t n) { return repeat("S(", n) + "x" + repeat(")", n); }},
    {"bindings", [](size_t n) { return repeat("x @ ", n) + "_"; }},
};

TEST(NestingTest, Patterns) {
  auto pat = [](const std::string& src) {
    return parse_with(src, [](Parser& p) { return p.pat(); });
  };
  for (const Shape& s : kPatterns) {
    std::string ok = pat(s.make(1000));
    // The same colon test as for expressions, so a pattern row with `field: pat` would be taken
    // for an error.
    EXPECT_EQ(ok.find(": "), std::string::npos) << s.name << ": " << ok.substr(0, 200);
    for (size_t depth : {10'000, 100'000}) {
      std::string r = pat(s.make(depth));
      EXPECT_NE(r.find(": this code is nested too deeply to parse"), std::string::npos)
          << s.name << " x" << depth << ": " << r.substr(0, 200);
    }
  }
}

// Whole files: nested function items, and an expression nested inside a function body.
TEST(NestingTest, Files) {
  auto file = [](const std::string& src) {
    return parse_with(src, [](Parser& p) { return p.file(); });
  };
  // Functions nest as items inside bodies here, `fn f() { fn f() { }}` for n = 2. They have no
  // typed parameters, whose `:` in the dump would look like an error.
  EXPECT_EQ(file(repeat("fn f() { ", 1000) + repeat("}", 1000)).find(": "), std::string::npos);
  EXPECT_NE(file(repeat("fn f() { ", 100'000) + repeat("}", 100'000)).find("nested too deeply"),
            std::string::npos);
  // The depth is all in the initialiser, so the error must travel out through the `let`, the body
  // and the item to reach the file level.
  std::string body =
      "fn f() { let x = " + repeat("(", 100'000) + "1" + repeat(")", 100'000) + "; }";
  EXPECT_NE(file(body).find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace vi::test
