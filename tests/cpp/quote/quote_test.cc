// The template builder: holes at any depth, spans of template tokens against interpolated ones,
// callbacks, and the literal and identifier helpers.
#include "platform/quote/quote.h"

#include <gtest/gtest.h>

#include "../lex/lex_test_util.h"
#include "platform/lex/lexer.h"

namespace vi {
namespace {

using testing::compact;

// Template tokens are emitted with `kAt` and arguments carry `kUser`. The two differ so that a
// token stamped with the wrong side's span fails the comparison.
constexpr SpanId kAt = 7;
constexpr SpanId kUser = 42;

// Lexes `src` and stamps the result as if it came from the macro's caller. `open` and `close` are
// overwritten along with `span`, because a group has spans for its delimiters as well.
TokenBuf user_tokens(Arena& arena, std::string_view src) {
  TokenBuf b;
  EXPECT_TRUE(lex(src, b, arena).ok);
  for (size_t i = 0; i < b.size(); ++i) b[i].span = b[i].open = b[i].close = kUser;
  return b;
}

TEST(Template, HolesAtTopLevelAndInsideGroups) {
  Arena arena;
  // The holes sit inside the parentheses, so their contents lengthen a group that the template
  // itself opened. The trailing comma of the template must survive in the output.
  static const Template kSpan("::vesper::span!(target: $0, $1, $2,)");
  TokenBuf target = user_tokens(arena, "module_path!()");
  TokenBuf level = user_tokens(arena, "::vesper::Level::INFO");
  Tok name = lit_str(arena, "add", kCallSite);
  TokenBuf out;
  kSpan.emit(out, kAt, {Piece(target), Piece(level), Piece(name)});
  EXPECT_EQ(
      compact(out.all()),
      ":~ : vesper :~ : span ! ( target : module_path ! ( ) , :~ : vesper :~ : Level :~ : INFO "
      ", L:\"add\" , )");
  // the group's size counts what the holes brought in
  ASSERT_TRUE(out[7].is_group(Delim::Paren));
  // Index 7 is the `(` after `: : vesper : : span !`, which take 0 to 6. The group is the last
  // tree, so its end has to be the end of the buffer.
  EXPECT_EQ(tree_end(out.all(), 7), out.size());

  // `$0` is used twice at different depths, and its argument holds a group of its own. The
  // argument must therefore be copied for each use, with the inner group still intact.
  static const Template kNested("let x = { [ $0 ] ; ( $1 ) }; $0");
  TokenBuf a = user_tokens(arena, "a + (b)");
  TokenBuf b = user_tokens(arena, "c");
  TokenBuf out2;
  kNested.emit(out2, kAt, {Piece(a), Piece(b)});
  EXPECT_EQ(compact(out2.all()), "let x = { [ a + ( b ) ] ; ( c ) } ; a + ( b )");
}

TEST(Template, SpansOfTemplateTokensAndInterpolatedOnes) {
  Arena arena;
  static const Template kT("f($0) { g[$0] }");
  TokenBuf arg = user_tokens(arena, "x.y");
  TokenBuf out;
  kT.emit(out, kAt, {Piece(arg)});
  ASSERT_EQ(compact(out.all()), "f ( x . y ) { g [ x . y ] }");
  for (size_t i = 0; i < out.size(); ++i) {
    const Tok& t = out[i];
    // Telling the sides apart by text works because the template contains no `x`, `y` or dot. The
    // groups are all the template's, so their delimiters are checked against `kAt` below.
    bool from_arg = t.text() == "x" || t.text() == "y" || t.is_punct('.');
    EXPECT_EQ(t.span, from_arg ? kUser : kAt) << i;
    if (t.is_group()) {
      EXPECT_EQ(t.open, kAt);
      EXPECT_EQ(t.close, kAt);
    }
  }
}

TEST(Template, SpacingFollowsTheLexer) {
  static const Template kT("a::b -> c ..= 'a");
  TokenBuf out;
  kT.emit(out, kCallSite);
  // `~` marks punctuation joined to what follows. The `=` of `..=` has none because a space comes
  // after it, while the quote of `'a` is joined to its name.
  EXPECT_EQ(compact(out.all()), "a :~ : b -~ > c .~ .~ = '~ a");
  EXPECT_EQ(to_string(out.all()), "a :: b -> c ..= 'a");  // as the host prints it
}

TEST(Template, HolesNextToDots) {
  // `$0.0` and `$0.$1` lex with a float after the `$`; the template still sees holes and a dot
  static const Template kT("$0.0 + $0.$1.len() + $0 .5");
  Tok a = Tok::ident("a", kUser);
  Tok b = Tok::ident("b", kUser);
  TokenBuf out;
  kT.emit(out, kAt, {Piece(a), Piece(b)});
  // In `$0.$1` the dot stands right before a `$` and comes out joined, as `.~`. In `$0.0` and `$0
  // .5` a number follows, and the dot comes out alone.
  EXPECT_EQ(compact(out.all()), "a . L:0 + a .~ b . len ( ) + a . L:5");
  // Two digits after the `$` make the template invalid, rather than hole 1 followed by a literal
  // 2.
  EXPECT_FALSE(Template("$12").ok());
}

TEST(Template, PiecesOfEveryKind) {
  Arena arena;
  static const Template kT("($0; $1; $2; $3)");
  TokenBuf buf = user_tokens(arena, "p q");
  Tok one = Tok::ident("single", kUser);
  int calls = 0;
  TokenBuf out;
  kT.emit(out, kAt,
          {Piece(buf), Piece(std::span<const Tok>(buf.all()).first(1)), Piece(one),
           Piece([&](TokenBuf& o) {
             ++calls;
             // The callback writes straight into the output buffer. The index from `open_group`
             // has to go back to `close_group`, which completes the group.
             size_t g = o.open_group(Delim::Bracket, kUser);
             o.push(Tok::ident("cb", kUser));
             o.close_group(g);
           })});
  EXPECT_EQ(compact(out.all()), "( p q ; p ; single ; [ cb ] )");
  EXPECT_EQ(calls, 1);
  // a hole without an argument stays empty; emitting twice appends twice
  static const Template kTwo("$0 $1");
  TokenBuf out2;
  // `$1` has no argument here, so each call adds one token and the two calls give two.
  kTwo.emit(out2, kAt, {Piece(one)});
  kTwo.emit(out2, kAt, {Piece(one)});
  EXPECT_EQ(compact(out2.all()), "single single");
}

TEST(Template, BrokenTextEmitsACompileError) {
  static const Template kBad("fn f( {");
  EXPECT_FALSE(kBad.ok());
  TokenBuf out;
  kBad.emit(out, kAt);
  // The size is asserted first because `out[0]` is read next.
  ASSERT_GE(out.size(), 3u);
  EXPECT_TRUE(out[0].is_ident("compile_error"));
  EXPECT_NE(to_string(out.all()).find("unclosed delimiter"), std::string::npos);
}

TEST(Helpers, LiteralsAndIdentifiers) {
  Arena arena;
  struct {
    const char* value;
    const char* literal;
  } kCases[] = {
      {"plain", R"("plain")"},
      {"it's \"q\" \\ \t\n\r", R"("it's \"q\" \\ \t\n\r")"},
      {"é 🦀 \x01\x7f \u200b \u0303", R"("é 🦀 \u{1}\u{7f} \u{200b} \u{303}")"},
      {"", R"("")"},
  };
  for (const auto& c : kCases) EXPECT_EQ(lit_str(arena, c.value, kAt).text(), c.literal);
  // The explicit length keeps the NUL and the `b` after it. A plain C string, as in the table
  // above, would end at the `a`.
  std::string nul("a\0b", 3);
  EXPECT_EQ(lit_str(arena, nul, kAt).text(), R"("a\0b")");
  EXPECT_EQ(lit_int(arena, 0, kAt).text(), "0");
  // This is the largest unsigned 64-bit value, so a conversion through a signed type would show.
  EXPECT_EQ(lit_int(arena, 18446744073709551615ull, kAt).text(), "18446744073709551615");
  std::string name = "r#type";
  Tok id = ident(arena, name, kAt);
  // Changing the source string afterwards proves that the token's text does not refer to the
  // caller's storage.
  name = "changed";
  EXPECT_EQ(id.text(), "r#type");
  EXPECT_TRUE(id.raw());
  EXPECT_FALSE(ident(arena, "r", kAt).raw());
  EXPECT_EQ(id.span, kAt);
}

}  // namespace
}  // namespace vi
