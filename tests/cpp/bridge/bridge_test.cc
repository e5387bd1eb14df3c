// The bridge: input decoding (and its refusal of malformed buffers), output encoding with
// references, and the C ABI entry's handling of failures.
#include "platform/bridge/bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "wire_testing.h"

namespace vi::bridge {
namespace {

using test::parse;
using test::Shim;

// Parses both texts, encodes the two streams and copies the bytes into a vector, so the result
// does not depend on the local arena.
std::vector<uint8_t> input_of(std::string_view args, std::string_view item, uint32_t flags = 0) {
  TokenBuf a, i;
  parse(args, a);
  parse(item, i);
  Arena arena;
  auto v = encode_input(a.all(), i.all(), flags, arena);
  return {v.begin(), v.end()};
}

// Prints decoded tokens in the test notation with origin and spans: `name#origin@span`, groups with
// their three spans.
std::string dump(const TokenBuf& b) {
  std::string s;
  // Stacks of the groups still open: the index just past each group's content here, its delimiter
  // in `delims`. Both are pushed and popped together.
  std::vector<size_t> ends;
  static const char* kOpen[] = {"(", "{", "[", "«"};
  static const char* kClose[] = {")", "}", "]", "»"};
  std::vector<Delim> delims;
  // Runs one step past the last token so that groups ending at the very end are closed too: for `(
  // x )` the group ends at index 2, which is also `b.size()`.
  for (size_t i = 0; i <= b.size(); ++i) {
    // A loop, since several groups can end at the same index, as in `( [ x ] )`. It runs before
    // the token at `i` is printed, so the closers come first.
    while (!ends.empty() && ends.back() == i) {
      s += std::string(kClose[int(delims.back())]) + " ";
      ends.pop_back();
      delims.pop_back();
    }
    if (i == b.size()) break;
    const Tok& t = b[i];
    std::string tag = "#" + std::to_string(t.origin) + test::span_text(t.span);
    switch (t.kind) {
      case TokKind::Group:
        s += kOpen[int(t.delim())] + tag + test::span_text(t.open) + test::span_text(t.close) + " ";
        // The buffer is flat: a group's token is followed by its content, nested tokens included,
        // so the content ends at `i + 1 + group_size()`. For an empty group that is the very next
        // index.
        ends.push_back(i + 1 + t.group_size());
        delims.push_back(t.delim());
        break;
      case TokKind::Ident:
        s += std::string(t.text()) + (t.raw() ? "!raw" : "") + tag + " ";
        break;
      case TokKind::Punct:
        s += std::string(1, t.punct()) + (t.joint() ? "~" : "") + tag + " ";
        break;
      case TokKind::Literal:
        s += "L:" + std::string(t.text()) + tag + " ";
        break;
    }
  }
  // Each piece above ends in a space, and the last one is dropped here.
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(BridgeInput, RoundTripNumbersTokensAcrossBothStreams) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  // The arguments hold three tokens, so the item's numbering starts at 3 with `fn`. A group takes
  // one number for its opening token and none for its closer, which makes 16 tokens in all.
  auto bytes = input_of("level = L:\"debug\"", "fn r#f « ( ) » ( x : &~ '~ a ) { [ ] L:1u8 }");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  EXPECT_EQ(dump(in.args), "level#0@0 =#1@1 L:\"debug\"#2@2");
  EXPECT_EQ(dump(in.item),
            "fn#3@3 r#f!raw#4@4 «#5@5@5o@5c (#6@6@6o@6c ) » (#7@7@7o@7c x#8@8 :#9@9 &~#10@10 "
            "'~#11@11 a#12@12 ) {#13@13@13o@13c [#14@14@14o@14c ] L:1u8#15@15 }");
  EXPECT_EQ(in.flags, 0u);
  // `token()` looks up by the number that runs across both streams: 4 is the second item token,
  // and 16 is one past the last, which gives null.
  EXPECT_EQ(in.token(4)->text(), "r#f");
  EXPECT_EQ(in.token(16), nullptr);
}

TEST(BridgeInput, EveryLiteralFormAndUnicodeIdentifier) {
  const char* kLiterals[] = {
      "1",        "0x_ff_u8",  "1e-3_f64",   "2.5f32",      "'a'",        "'\\u{1F600}'",
      "b'\\x7f'", "\"s\\\"\"", "r#\"x\"#\"", "br##\"y\"##", "c\"c\"",     "\"two\nlines\"",
      "\"é✓\"",   "-1i32",     "1.",         "'\\''",       "\"\\\\\"suf"};
  for (const char* lit : kLiterals) {
    Arena arena;
    Input in(arena);
    std::string_view err;
    TokenBuf item;
    // The tokens are built directly because the notation cannot express them: `parse` ends a word
    // at a space or newline, which would cut the two-line string, and it would read `$crate` as
    // the single punctuation `$`.
    item.push(Tok::literal(lit, kCallSite));
    item.push(Tok::ident("ñame_中文", kCallSite));
    item.push(Tok::ident("$crate", kCallSite));  // as a declarative macro's expansion holds it
    auto bytes = encode_input({}, item.all(), 0, arena);
    ASSERT_TRUE(decode_input(bytes, arena, in, err)) << lit << ": " << err;
    ASSERT_EQ(in.item.size(), 3u);
    // The text must come back exactly as written, with its quotes, prefix, escapes and suffix, not
    // as an evaluated value.
    EXPECT_EQ(in.item[0].text(), lit);
    EXPECT_EQ(in.item[1].text(), "ñame_中文");
    EXPECT_EQ(in.item[2].text(), "$crate");
  }
}

TEST(BridgeInput, EmptyStreamsEmptyGroupsAndDeepNesting) {
  Arena arena;
  std::string_view err;
  {
    Input in(arena);
    auto bytes = input_of("", "");
    ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
    EXPECT_TRUE(in.args.empty());
    EXPECT_TRUE(in.item.empty());
  }
  // Nesting is handled without recursion on both sides of the core.
  std::string deep;
  // 20000 opening tokens and one `x` make 20001 tokens. The group at index `k` holds 20000 - `k`
  // tokens, hence 20000 for the first and 1 for the last.
  for (int i = 0; i < 20000; ++i) deep += "( ";
  deep += "x";
  for (int i = 0; i < 20000; ++i) deep += " )";
  Input in(arena);
  auto bytes = input_of("", deep);
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  ASSERT_EQ(in.item.size(), 20001u);
  EXPECT_EQ(in.item[0].group_size(), 20000u);
  EXPECT_EQ(in.item[19999].group_size(), 1u);

  // The same tree rebuilt (a new token at the bottom) encodes and reads back.
  TokenBuf out(arena);
  out.append(in.item);
  // `x` is the last token, at index 20000, and lies inside all the groups. Replacing it means that
  // none of them equals its input any more, so the plan has to rebuild every level instead of
  // sending one reference.
  out[20000] = Tok::ident("y", kCallSite);
  OutputPlan plan;
  ASSERT_TRUE(plan.plan(arena, out.all(), in, true, err)) << err;
  std::vector<uint8_t> buf(plan.size());
  plan.write(buf.data());
  std::string text = test::read_output(buf, in.args.size() + in.item.size());
  EXPECT_TRUE(text.starts_with("(@0 (@1 ")) << text.substr(0, 40);
  EXPECT_TRUE(text.find("y@cs )") != std::string::npos);
}

// The byte fixtures shared with the shim's tests.
struct InputFixture {
  const char* name;
  const char* args;
  const char* item;
  // Pairs of hex digits; spaces between them are ignored by `unhex`.
  const char* hex;
};
// Each `VI_WIRE_INPUT` entry of the included file becomes one row. `#name` turns the entry's name
// into the string that failure messages show.
const InputFixture kInputFixtures[] = {
#define VI_WIRE_INPUT(name, args, item, hex) {#name, args, item, hex},
#include "platform/bridge/wire_fixtures.inc"
#undef VI_WIRE_INPUT
};

struct OutputFixture {
  const char* name;
  // The number of input tokens the output is read against, since the buffer alone does not say how
  // many a reference may choose from.
  size_t table_len;
  // The records as `read_output` prints them, compared as a whole string.
  const char* answer;
  const char* hex;
};
const OutputFixture kOutputFixtures[] = {
#define VI_WIRE_OUTPUT(name, table_len, answer, hex) {#name, table_len, answer, hex},
#include "platform/bridge/wire_fixtures.inc"
#undef VI_WIRE_OUTPUT
};

// Drops the spaces first, then reads the digits two at a time: `0a ff` becomes the bytes 10 and
// 255. Digits may therefore be spaced in any way.
std::vector<uint8_t> unhex(std::string_view hex) {
  std::vector<uint8_t> v;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    v.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return v;
}

// Tokens in the fixtures' notation, without spans.
std::string notation(const TokenBuf& b) {
  static const char* kOpen[] = {"(", "{", "[", "«"};
  static const char* kClose[] = {")", "}", "]", "»"};
  std::string s;
  // Each open group's end index with its delimiter, used as in `dump`: closers are printed when
  // the walk reaches that index.
  std::vector<std::pair<size_t, Delim>> ends;
  // The inner `+=` yields `s` itself, so the separator is appended first and the word after it.
  // The first word gets no separator.
  auto word = [&](std::string_view w) { (s += s.empty() ? "" : " ") += w; };
  for (size_t i = 0; i <= b.size(); ++i) {
    while (!ends.empty() && ends.back().first == i) {
      word(kClose[int(ends.back().second)]);
      ends.pop_back();
    }
    if (i == b.size()) break;
    const Tok& t = b[i];
    switch (t.kind) {
      case TokKind::Group:
        word(kOpen[int(t.delim())]);
        ends.emplace_back(i + 1 + t.group_size(), t.delim());
        break;
      case TokKind::Ident:
        // A raw identifier needs no mark here: its text already contains the `r#`, which `parse`
        // keeps when it reads the notation.
        word(t.text());
        break;
      case TokKind::Punct:
        word(std::string(1, t.punct()) + (t.joint() ? "~" : ""));
        break;
      case TokKind::Literal:
        word("L:" + std::string(t.text()));
        break;
    }
  }
  return s;
}

TEST(BridgeFixtures, InputBuffers) {
  for (const InputFixture& f : kInputFixtures) {
    std::vector<uint8_t> bytes = unhex(f.hex);
    // Checks both directions: the encoder must produce exactly these bytes, and decoding them must
    // give the two texts back. The texts are compared as strings, so a fixture must put exactly
    // one space between words.
    EXPECT_EQ(input_of(f.args, f.item), bytes) << f.name;
    Arena arena;
    Input in(arena);
    std::string_view err;
    ASSERT_TRUE(decode_input(bytes, arena, in, err)) << f.name << ": " << err;
    EXPECT_EQ(notation(in.args), f.args) << f.name;
    EXPECT_EQ(notation(in.item), f.item) << f.name;
  }
}

TEST(BridgeFixtures, OutputBuffers) {
  // Exercises the reader only: the bytes come from the fixture and not from an `OutputPlan`.
  for (const OutputFixture& f : kOutputFixtures)
    EXPECT_EQ(test::read_output(unhex(f.hex), f.table_len), f.answer) << f.name;
}

// One malformed input: bytes, and the expected part of the message.
struct Bad {
  const char* name;
  std::vector<uint8_t> bytes;
  // Only a part of the message: the test looks for it anywhere in the error and checks the common
  // prefix separately.
  const char* message;
};

// Appends `x` with its lowest byte first: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A header for the given stream lengths, followed by `body`.
std::vector<uint8_t> raw(uint32_t n_args, uint32_t n_item, std::vector<uint8_t> body,
                         uint32_t version = 1, uint32_t flags = 0) {
  // The header takes 20 bytes: the magic, then version at 4, flags at 8 and the two stream lengths
  // at 12 and 16. The body starts at byte 20, which is why the expected positions of bad records
  // begin there. The lengths count bytes, not tokens, and are not checked against `body`, so a
  // case can make them disagree.
  std::vector<uint8_t> v = {'V', 'I', 'N', '1'};
  put32(v, version);
  put32(v, flags);
  put32(v, n_args);
  put32(v, n_item);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

// An item made of one record.
std::vector<uint8_t> one(std::vector<uint8_t> record) {
  // The size is read before the call: within one argument list the move could happen first and
  // leave an empty vector to measure.
  uint32_t n = uint32_t(record.size());
  return raw(0, n, std::move(record));
}

// An identifier record: tag 1, the raw flag, a 32-bit length and the text. Neither the flag nor
// the text is checked, so a case can combine them wrongly, such as flag 1 with a text that lacks
// `r#`.
std::vector<uint8_t> ident(uint8_t raw_flag, std::string_view text) {
  std::vector<uint8_t> v = {1, raw_flag};
  put32(v, uint32_t(text.size()));
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

TEST(BridgeInput, RejectsMalformedBuffers) {
  auto valid = input_of("a", "( b )");
  // The header still announces the full item stream, so with one byte less the stream runs past
  // the end of the buffer.
  std::vector<uint8_t> truncated(valid.begin(), valid.end() - 1);
  auto trailing = valid;
  trailing.push_back(0);
  // A group record is tag 0, a delimiter, a 32-bit content length in bytes and the content; a
  // punctuation record is 2, a spacing and the character. In "record past its group" the group
  // claims 1 byte but the `+` record inside needs 3. In "group past its stream" the argument
  // stream is the 6-byte group header alone, so its 3 content bytes lie in the item stream.
  const Bad kCases[] = {
      {"empty", {}, "truncated header at byte 0"},
      {"short header", {'V', 'I', 'N', '1', 1, 0, 0}, "truncated header"},
      {"bad magic",
       {'V', 'O', 'U', 'T', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "bad magic"},
      {"version", raw(0, 0, {}, 2), "unsupported version at byte 4"},
      {"unknown flag", raw(0, 0, {}, 1, 8), "unknown flags at byte 8"},
      {"streams past the end", truncated, "stream lengths run past the end"},
      {"trailing bytes", trailing, "trailing bytes after the item stream"},
      {"unknown tag", one({9}), "unknown token tag at byte 20"},
      {"output-only tag", one({5, 0, 0, 0, 0}), "unknown token tag"},
      {"bad delimiter", one({0, 4, 0, 0, 0, 0}), "bad delimiter at byte 21"},
      {"group past its stream", raw(6, 3, {0, 0, 3, 0, 0, 0, 2, 0, '+'}),
       "group content runs past"},
      {"record past its group", one({0, 0, 1, 0, 0, 0, 2, 0, '+'}), "record runs past the end"},
      {"truncated length", one({1, 0, 3, 0}), "truncated record"},
      {"text past the end", one({1, 0, 9, 0, 0, 0, 'a'}), "truncated record"},
      {"raw flag value", one(ident(2, "r#a")), "bad raw flag"},
      {"raw without prefix", one(ident(1, "abc")), "malformed identifier"},
      {"prefix without raw", one(ident(0, "r#abc")), "malformed identifier"},
      {"bare prefix", one(ident(1, "r#")), "malformed identifier"},
      {"empty ident", one(ident(0, "")), "malformed identifier"},
      {"digit first", one(ident(0, "1a")), "malformed identifier"},
      {"punct in ident", one(ident(0, "a-b")), "malformed identifier"},
      {"dollar not $crate", one(ident(0, "$crab")), "malformed identifier"},
      {"raw $crate", one(ident(1, "r#$crate")), "malformed identifier"},
      {"overlong UTF-8", one(ident(0, "a\xC0\x80")), "malformed identifier"},
      {"surrogate", one(ident(0, "a\xED\xA0\x80")), "malformed identifier"},
      {"cut UTF-8", one(ident(0, "a\xE2\x9C")), "malformed identifier"},
      {"spacing value", one({2, 2, '+'}), "bad spacing"},
      {"punct char", one({2, 0, 'a'}), "bad punctuation character at byte 22"},
      {"empty literal", one({3, 0, 0, 0, 0}), "malformed literal"},
      {"literal UTF-8", one({3, 1, 0, 0, 0, 0xFF}), "malformed literal"},
  };
  for (const Bad& c : kCases) {
    Arena arena;
    Input in(arena);
    std::string_view err;
    EXPECT_FALSE(decode_input(c.bytes, arena, in, err)) << c.name;
    EXPECT_TRUE(err.starts_with("internal error: malformed input: ")) << c.name << ": " << err;
    EXPECT_NE(err.find(c.message), std::string_view::npos) << c.name << ": " << err;

    // The same bytes through the C ABI entry: the status must report the failure, and the message
    // must arrive unchanged in the output buffer.
    Shim shim;
    EXPECT_EQ(shim.call(c.bytes), kInternalError) << c.name;
    EXPECT_EQ(shim.output(), "error: " + std::string(err)) << c.name;
  }
}

// Plans and writes `out` against `in`, and reads the result back.
std::string encode(Arena& arena, const TokenBuf& out, const Input& in, bool refs = true,
                   std::span<const uint32_t> grouped = {}) {
  OutputPlan plan;
  std::string_view err;
  // A refused plan comes back as text, so that a comparison with expected records fails and shows
  // the reason.
  if (!plan.plan(arena, out.all(), in, refs, err, grouped))
    return "plan failed: " + std::string(err);
  // The size is known only after planning. The 0xAA filling keeps a byte that `write` leaves out
  // from passing as a zero.
  std::vector<uint8_t> buf(plan.size(), 0xAA);
  plan.write(buf.data());
  // References are numbered across both streams, so the table length is the sum of the two.
  return test::read_output(buf, in.args.size() + in.item.size());
}

TEST(BridgeOutput, UnchangedTreesGoByReference) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  auto bytes = input_of("x", "fn f ( a : u8 ) { a + L:1 }");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;

  // The item as received: one reference per top-level tree.
  TokenBuf same(arena);
  // `x` is token 0, so item index `i` is token `i + 1`. `ref:3` stands for the whole parameter
  // list and `ref:7` for the whole body, which is why 4, 5 and 6 do not appear.
  same.append(in.item);
  EXPECT_EQ(encode(arena, same, in), "ref:1 ref:2 ref:3 ref:7");

  // The body changed: its group is rebuilt with the input group's span, its unchanged tokens
  // referenced, the new ones written in full. An argument token may be copied into the item.
  TokenBuf out(arena);
  out.append(in.item.all().subspan(0, 6));
  // Index 6 is the body's `{`, token 7. Taking over its three spans makes the new group print as
  // `{@7`.
  size_t g = out.open_group(Delim::Brace, in.item[6].span, in.item[6].open, in.item[6].close);
  out.push(in.item[7]);
  out.push(Tok::punct('-', kCallSite, true));
  out.push(in.args[0]);
  Tok moved = in.item[9];
  moved.span = kCallSite;  // same text, other span: no longer a copy
  out.push(moved);
  // Part 0 of token 3 is its whole span, printed as `@3` with no letter. A new token may thus
  // carry an input span and still be written in full.
  out.push(Tok::ident("r#type", bridge::span_handle(3, 0), true));
  out.push(Tok::literal("\"s\"", kCallSite));
  out.close_group(g);
  EXPECT_EQ(encode(arena, out, in),
            "ref:1 ref:2 ref:3 {@7 ref:8 -~@cs ref:0 L:1@cs r#type@3 L:\"s\"@cs }");
}

TEST(BridgeOutput, AnyChangeInsideAGroupRebuildsIt) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  // There are no arguments, so an index into the item is also the token's number: `(` 0, `a` 1,
  // `[` 2, `b` 3, `+` 4, `c` 5.
  auto bytes = input_of("", "( a [ b ] + c )");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  struct Case {
    const char* name;
    void (*edit)(TokenBuf&);
    const char* expected;
  };
  // Each edit touches one property, and each one except "nothing" forces the outer group to be
  // rebuilt. Changing only a span of `[ b ]` leaves its content intact, so it goes as a respan of
  // group 2. A new outer delimiter leaves all children as references. Without its origin `c` is
  // written in full, though text and span are the same.
  const Case kCases[] = {
      {"nothing", [](TokenBuf&) {}, "ref:0"},
      {"spacing", [](TokenBuf& t) { t[4].bits = 1; }, "(@0 ref:1 ref:2 +~@4 ref:5 )"},
      {"nested text", [](TokenBuf& t) { t[3].ptr = "B"; }, "(@0 ref:1 [@2 B@3 ] ref:4 ref:5 )"},
      {"span of a group", [](TokenBuf& t) { t[2].open = kCallSite; },
       "(@0 ref:1 respan:2@2 ref:4 ref:5 )"},
      {"delimiter", [](TokenBuf& t) { t[0].bits = uint8_t(Delim::Brace); },
       "{@0 ref:1 ref:2 ref:4 ref:5 }"},
      {"origin", [](TokenBuf& t) { t[5].origin = kNoOrigin; }, "(@0 ref:1 ref:2 ref:4 c@5 )"},
  };
  for (const Case& c : kCases) {
    // A fresh copy for every case, so that no edit carries over into the next.
    TokenBuf out(arena);
    out.append(in.item);
    c.edit(out);
    EXPECT_EQ(encode(arena, out, in), c.expected) << c.name;
  }

  // A token moved inside the group breaks the run of copies: the group is rebuilt.
  TokenBuf swapped(arena);
  swapped.append(in.item);
  // `a` and `c` keep their origins when they trade places, so each still goes by reference, as
  // `ref:5` and `ref:1`; only the group around them cannot.
  std::swap(swapped[1], swapped[5]);
  EXPECT_EQ(encode(arena, swapped, in), "(@0 ref:5 ref:2 ref:4 ref:1 )");
}

TEST(BridgeOutput, AGroupAroundAnInputGroupsContentIsThatGroupRespanned) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  auto bytes = input_of("", "fn f ( ) { v * « L:1 + L:2 » } { x }");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  // `{ prelude { body } }`, the new braces at the call site.
  auto wrap = [&](size_t body, bool prelude) {
    TokenBuf out(arena);
    out.append(in.item.all().subspan(0, 3));
    size_t outer = out.open_group(Delim::Brace);
    if (prelude) out.push(Tok::ident("prelude", kCallSite));
    size_t inner = out.open_group(Delim::Brace);
    // Copies the content of the input group without its own opening token. The tokens keep their
    // origins, which is how the plan can tell that the new braces enclose exactly what group
    // `body` held.
    out.append(in.item.all().subspan(body + 1, in.item[body].group_size()));
    out.close_group(inner);
    out.close_group(outer);
    return out;
  };
  TokenBuf out = wrap(3, true);
  EXPECT_EQ(encode(arena, out, in), "ref:0 ref:1 ref:2 {@cs prelude@cs respan:3@cs }");
  // Even without references: the invisible group must stay in the host's stream.
  EXPECT_EQ(encode(arena, out, in, false), "fn@0 f@1 (@2 ) {@cs prelude@cs respan:3@cs }");
  // Only the inner group holds an input group's content; the outer one starts with a new token.
  TokenBuf plain = wrap(10, false);
  EXPECT_EQ(encode(arena, plain, in), "ref:0 ref:1 ref:2 {@cs respan:10@cs }");
  // Group 10 holds no invisible group, so without references its content is written out in full,
  // whereas group 3 above stays a respan.
  EXPECT_EQ(encode(arena, plain, in, false), "fn@0 f@1 (@2 ) {@cs {@cs x@11 } }");
  // Another delimiter, or content that does not fill the group, is no respan.
  TokenBuf paren = wrap(10, false);
  // In a result without the prelude, index 3 is the outer group, 4 the inner one and 5 the copied
  // `x`.
  paren[4].bits = uint8_t(Delim::Paren);
  EXPECT_EQ(encode(arena, paren, in), "ref:0 ref:1 ref:2 {@cs (@cs ref:11 ) }");
  TokenBuf more = wrap(10, false);
  more.push(Tok::ident("y", kCallSite));
  // `push` put `y` after both groups were closed, so their lengths are raised by hand to take it
  // in: the inner from 1 to 2, the outer from 2 to 3. The inner group now holds more than group 10
  // did.
  more[4].len = 2;
  more[3].len = 3;
  EXPECT_EQ(encode(arena, more, in), "ref:0 ref:1 ref:2 {@cs {@cs ref:11 y@cs } }");
}

TEST(BridgeOutput, WithoutReferencesOnlyGroupsHoldingAnInvisibleGroupStay) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  auto bytes = input_of("", "r#f ( a « L:1 + L:2 » ) [ '~ a ]");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  TokenBuf out(arena);
  out.append(in.item);
  // `( … )` contains the invisible group 3 and stays `ref:1` even with references turned off. `[ …
  // ]` contains none, so it is written token by token with its input spans.
  EXPECT_EQ(encode(arena, out, in, false), "r#f@0 ref:1 [@7 '~@8 a@9 ]");
  EXPECT_EQ(encode(arena, out, in, true), "ref:0 ref:1 ref:7");
}

// The host flattens an invisible group in any group it did not make, even when the group itself
// goes by reference: a grouped one that the writer reaches becomes parentheses at its own span.
TEST(BridgeOutput, GroupedInvisibleGroupsOutsideTheHostsStreamsGoInParentheses) {
  Arena arena;
  Input in(arena);
  std::string_view err;
  auto bytes = input_of("", "{ v * « a + L:1 » } { « « a + L:1 » * L:2 » }");
  ASSERT_TRUE(decode_input(bytes, arena, in, err)) << err;
  // The numbers of the three invisible groups: 3 in the first pair of braces, 8 and the nested 9
  // in the second.
  const uint32_t grouped[] = {3, 8, 9};
  // `body` with a new token at its end: the group is rebuilt, what it held is reached.
  auto rebuilt = [&](size_t body) {
    TokenBuf out(arena);
    size_t g = out.open_group(Delim::Brace);
    out.append(in.item.all().subspan(body + 1, in.item[body].group_size()));
    // Without this extra token the content would equal that of the input group, and the plan would
    // send a respan instead of reaching the tokens inside.
    out.push(Tok::ident("x", kCallSite));
    out.close_group(g);
    return out;
  };
  TokenBuf first = rebuilt(0);
  EXPECT_EQ(encode(arena, first, in, true, grouped),
            "{@cs ref:1 ref:2 (@3 ref:4 ref:5 ref:6 ) x@cs }");
  // Turning references off changes how the tokens are written, not the parentheses: group 3 is in
  // the list and the writer reaches it in both cases.
  EXPECT_EQ(encode(arena, first, in, false, grouped), "{@cs v@1 *@2 (@3 a@4 +@5 L:1@6 ) x@cs }");
  EXPECT_EQ(encode(arena, first, in), "{@cs ref:1 ref:2 ref:3 x@cs }");
  const uint32_t other[] = {8};  // not this group: it stays as it was
  EXPECT_EQ(encode(arena, first, in, true, other), "{@cs ref:1 ref:2 ref:3 x@cs }");
  // Nested fragments: each one the writer reaches.
  EXPECT_EQ(encode(arena, rebuilt(7), in, true, grouped),
            "{@cs (@8 (@9 ref:10 ref:11 ref:12 ) ref:13 ref:14 ) x@cs }");
  // Inside a tree that goes by reference, or a respan, the host keeps the grouping itself.
  TokenBuf same(arena);
  same.append(in.item);
  EXPECT_EQ(encode(arena, same, in, true, grouped), "ref:0 ref:7");
  // Both trees hold invisible groups, so they go by reference even with references off. The writer
  // never descends into them, and the list has no effect.
  EXPECT_EQ(encode(arena, same, in, false, grouped), "ref:0 ref:7");
  TokenBuf respanned(arena);
  size_t g = respanned.open_group(Delim::Brace);
  respanned.append(in.item.all().subspan(1, in.item[0].group_size()));
  respanned.close_group(g);
  EXPECT_EQ(encode(arena, respanned, in, true, grouped), "respan:0@cs");
}

TEST(BridgeOutput, RefusesAMalformedTokenStream) {
  Arena arena;
  Input in(arena);
  TokenBuf out(arena);
  size_t g = out.open_group(Delim::Paren);
  out.push(Tok::ident("a", kCallSite));
  out.close_group(g);
  out[0].len = 5;  // content past the end
  std::string_view err;
  OutputPlan plan;
  EXPECT_FALSE(plan.plan(arena, out.all(), in, true, err));
  EXPECT_EQ(err, "internal error: malformed output token stream");

  TokenBuf nested(arena);
  size_t a = nested.open_group(Delim::Paren);
  size_t b = nested.open_group(Delim::Paren);
  nested.push(Tok::ident("x", kCallSite));
  nested.close_group(b);
  nested.close_group(a);
  // The outer length goes from 2 to 1 and covers only the inner group's opening token, while that
  // group's content reaches one token further. Every length still fits the buffer as a whole, so
  // this takes a check of each group against its parent.
  nested[0].len = 1;  // the inner group sticks out of the outer one
  EXPECT_FALSE(plan.plan(arena, nested.all(), in, true, err));
}

TEST(BridgeAbi, AnswersEveryCallWithOneWellFormedBuffer) {
  Shim shim;
  EXPECT_EQ(shim.call(input_of("", "fn f ( ) { }")), kOk);
  // `calls` counts requests for a buffer, so this checks that the core allocates exactly once.
  // `Shim::alloc` returns null from the second request on.
  EXPECT_EQ(shim.calls, 1);
  std::string out = shim.output();
  // Only the form is checked: the reader accepts the buffer and it carries no error status. The
  // expansion itself is not compared.
  EXPECT_FALSE(out.starts_with("bad") || out.starts_with("error")) << out;
}

TEST(BridgeAbi, FailuresBecomeMessages) {
  struct Case {
    uint32_t flags;
    const char* message;
  };
  // These input flags make the core fail on purpose, one with a broken invariant and one with a
  // failed allocation.
  const Case kCases[] = {
      {kFlagFailInvariant, "error: internal error: invariant violated (test hook)"},
      {kFlagFailAlloc, "error: internal error: out of memory"},
  };
  for (const Case& c : kCases) {
    Shim shim;
    EXPECT_EQ(shim.call(input_of("", "fn f ( ) { }", c.flags)), kInternalError);
    // Even after a failure inside the core there is exactly one request for a buffer, and it holds
    // the message.
    EXPECT_EQ(shim.calls, 1);
    EXPECT_EQ(shim.output(), c.message);
  }

  Shim refusing;
  // With `refuse` set the callback returns null. There is then no place for a message, so the
  // status alone reports the failure.
  refusing.refuse = true;
  EXPECT_EQ(refusing.call(input_of("", "x")), kNoBuffer);
  // No callback at all gives the same status as a callback that refuses.
  EXPECT_EQ(vesper_instrument_expand(nullptr, 0, nullptr, nullptr), uint32_t(kNoBuffer));

  Shim null_input;
  // A null input with a length of 4 is an input error and not a missing buffer: the callback works
  // here, so the message can be delivered.
  EXPECT_EQ(vesper_instrument_expand(nullptr, 4, &null_input, &Shim::alloc),
            uint32_t(kInternalError));
  EXPECT_EQ(null_input.output(), "error: internal error: malformed input: null buffer");
}

}  // namespace
}  // namespace vi::bridge
