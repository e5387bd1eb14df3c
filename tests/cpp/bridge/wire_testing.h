// Test helpers for the bridge: token streams from a compact notation, and a strict reader of the
// output format that prints the records back in that notation.
//
// Notation, one token per whitespace-separated word: `( ) { } [ ]` and `« »` (invisible) delimit
// groups; `L:text` is a literal; a word starting with a letter, `_`, `r#` or a non-ASCII byte is an
// identifier; any other single character is punctuation, joint when followed by `~`.
// Output records print as that notation with the span after `@` (`@cs` the call site, `@3` input
// token 3, `@3o`/`@3c` its delimiters), a string record as `S:value`, a reference as `ref:3`, a
// respan as `respan:3@cs`. The shim's tests print the records in the same notation (src/decode.rs),
// so that both sides compare with the same expectations (wire_fixtures.inc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/bridge.h"
#include "platform/bridge/read_output.h"
#include "platform/token/token.h"

namespace vi::bridge::test {

// Parses the notation into `out`. Texts point into `src`, which must outlive the tokens.
inline void parse(std::string_view src, TokenBuf& out) {
  std::vector<size_t> open;
  size_t i = 0;
  while (i < src.size()) {
    if (src[i] == ' ' || src[i] == '\n') {
      ++i;
      continue;
    }
    size_t j = src.find_first_of(" \n", i);
    if (j == std::string_view::npos) j = src.size();
    std::string_view w = src.substr(i, j - i);
    i = j;
    auto opens = [&](Delim d) { open.push_back(out.open_group(d)); };
    if (w == "(")
      opens(Delim::Paren);
    else if (w == "{")
      opens(Delim::Brace);
    else if (w == "[")
      opens(Delim::Bracket);
    else if (w == "«")
      opens(Delim::None);
    else if (w == ")" || w == "}" || w == "]" || w == "»") {
      out.close_group(open.back());
      open.pop_back();
    } else if (w.starts_with("L:")) {
      out.push(Tok::literal(w.substr(2), kCallSite));
    } else if (unsigned char c = uint8_t(w[0]); c >= 0x80 || c == '_' || std::isalpha(c)) {
      out.push(Tok::ident(w, kCallSite, w.starts_with("r#")));
    } else {
      out.push(Tok::punct(w[0], kCallSite, w.size() == 2 && w[1] == '~'));
    }
  }
}

inline std::string span_text(SpanId h) {
  if (h == kSpanCallSite) return "@cs";
  std::string s = "@" + std::to_string(span_index(h));
  if (span_part(h) == kSpanOpen) s += "o";
  if (span_part(h) == kSpanClose) s += "c";
  if (span_part(h) == kSpanCallSiteAt) s += "a";
  return s;
}

// Prints the records an output buffer holds, in the notation above.
struct Printer {
  std::string out;
  std::vector<Delim> open;

  void word(const std::string& w) { out += out.empty() ? w : " " + w; }
  void open_group(Delim d, SpanId sp) {
    static const char* kOpen[] = {"(", "{", "[", "«"};
    word(kOpen[int(d)] + span_text(sp));
    open.push_back(d);
  }
  void close_group() {
    static const char* kClose[] = {")", "}", "]", "»"};
    word(kClose[int(open.back())]);
    open.pop_back();
  }
  std::string ident(std::string_view name, bool raw, SpanId sp) {
    word((raw ? "r#" : "") + std::string(name) + span_text(sp));
    return {};
  }
  void punct(char c, bool joint, SpanId sp) {
    word(std::string(1, c) + (joint ? "~" : "") + span_text(sp));
  }
  std::string literal(std::string_view t, SpanId sp) {
    word("L:" + std::string(t) + span_text(sp));
    return {};
  }
  void string(std::string_view v, SpanId sp) { word("S:" + std::string(v) + span_text(sp)); }
  void reference(uint32_t i) { word("ref:" + std::to_string(i)); }
  std::string respan(uint32_t i, SpanId sp) {
    word("respan:" + std::to_string(i) + span_text(sp));
    return {};
  }
};

// Reads a whole output buffer against a table of `table_len` input tokens, with the shim's checks.
// Returns the records in the notation above, "error: <message>" for an error status, or
// "bad: <why>" when the shim would refuse the buffer.
inline std::string read_output(std::span<const uint8_t> buf, size_t table_len) {
  Printer p;
  OutputAnswer a = bridge::read_output(buf, table_len, p);
  if (a.kind == OutputAnswer::kCoreError) return "error: " + a.text;
  if (a.kind == OutputAnswer::kMalformed) return "bad: " + a.text;
  return p.out;
}

// The shim's side of the ABI, for tests: collects the one output buffer.
struct Shim {
  std::vector<uint8_t> buf;
  int calls = 0;
  bool refuse = false;
  size_t table_len = 0;  // the input tokens of the last call

  static uint8_t* alloc(void* ctx, size_t len) {
    auto* s = static_cast<Shim*>(ctx);
    if (++s->calls > 1 || s->refuse) return nullptr;
    s->buf.assign(len, 0xAA);  // a poison the core must overwrite completely
    return s->buf.data();
  }
  uint32_t call(std::span<const uint8_t> input) {
    Arena arena;
    Input in(arena);
    std::string_view error;
    table_len = decode_input(input, arena, in, error) ? in.args.size() + in.item.size() : 0;
    return vesper_instrument_expand(input.data(), input.size(), this, &Shim::alloc);
  }
  std::string output() const { return read_output(buf, table_len); }
};

}  // namespace vi::bridge::test
