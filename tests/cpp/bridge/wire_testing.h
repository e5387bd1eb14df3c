// Test helpers for the bridge: token streams from a compact notation, and a strict reader of the
// output format that prints the records back in that notation.
//
// Notation, one token per whitespace-separated word: `( ) { } [ ]` and `« »` (invisible) delimit
// groups; `L:text` is a literal; a word starting with a letter, `_`, `r#` or a non-ASCII byte is an
// identifier; any other single character is punctuation, joint when followed by `~`.
// Output records print as that notation with the span after `@` (`@cs` the call site, `@3` input
// token 3, `@3o`/`@3c` its delimiters), a string record as `S:value`, a reference as `ref:3`, a
// respan as `respan:3@cs`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/bridge.h"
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

inline uint32_t u32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline std::string span_text(uint32_t h) {
  if (h == 0) return "@cs";
  std::string s = "@" + std::to_string((h >> 2) - 1);
  if ((h & 3) == 1) s += "o";
  if ((h & 3) == 2) s += "c";
  return s;
}

// Reads a whole output buffer. Returns the records in the notation above, "error: <message>" for
// an error status, or "bad: <why>" when the buffer is not exactly one well-formed answer.
inline std::string read_output(const uint8_t* p, size_t n) {
  if (n < kOutputHeaderSize || std::string_view(reinterpret_cast<const char*>(p), 4) != "VOUT" ||
      u32_at(p + 4) != kVersion)
    return "bad: header";
  size_t pos = kOutputHeaderSize;
  auto text = [&](std::string& s) {
    if (n - pos < 4 || n - pos - 4 < u32_at(p + pos)) return false;
    uint32_t len = u32_at(p + pos);
    s.assign(reinterpret_cast<const char*>(p + pos + 4), len);
    pos += 4 + len;
    return true;
  };
  if (u32_at(p + 8) == kInternalError) {
    std::string m;
    if (!text(m) || pos != n) return "bad: error message";
    return "error: " + m;
  }
  if (u32_at(p + 8) != kOk) return "bad: status";
  static const char* kOpen[] = {"(", "{", "[", "«"};
  static const char* kClose[] = {")", "}", "]", "»"};
  std::string out;
  std::vector<std::pair<size_t, uint8_t>> ends;  // byte end of each open group, its delimiter
  auto word = [&](const std::string& w) { out += out.empty() ? w : " " + w; };
  for (;;) {
    while (!ends.empty() && ends.back().first == pos) {
      word(kClose[ends.back().second]);
      ends.pop_back();
    }
    if (!ends.empty() && ends.back().first < pos) return "bad: group overrun";
    if (pos == n) break;
    size_t left = n - pos;
    uint8_t tag = p[pos];
    std::string s;
    if (tag == kTagGroup && left >= 10) {
      uint8_t d = p[pos + 1];
      if (d > 3) return "bad: delimiter";
      word(kOpen[d] + span_text(u32_at(p + pos + 2)));
      ends.emplace_back(pos + 10 + u32_at(p + pos + 6), d);
      pos += 10;
    } else if (tag == kTagIdent && left >= 10) {
      bool raw = p[pos + 1];
      uint32_t sp = u32_at(p + pos + 2);
      pos += 6;
      if (!text(s)) return "bad: ident";
      word((raw ? "r#" : "") + s + span_text(sp));
    } else if (tag == kTagPunct && left >= 7) {
      word(std::string(1, char(p[pos + 2])) + (p[pos + 1] ? "~" : "") +
           span_text(u32_at(p + pos + 3)));
      pos += 7;
    } else if ((tag == kTagLiteral || tag == kTagString) && left >= 9) {
      uint32_t sp = u32_at(p + pos + 1);
      pos += 5;
      if (!text(s)) return "bad: literal";
      word((tag == kTagLiteral ? "L:" : "S:") + s + span_text(sp));
    } else if (tag == kTagReference && left >= 5) {
      word("ref:" + std::to_string(u32_at(p + pos + 1)));
      pos += 5;
    } else if (tag == kTagRespan && left >= 9) {
      word("respan:" + std::to_string(u32_at(p + pos + 1)) + span_text(u32_at(p + pos + 5)));
      pos += 9;
    } else {
      return "bad: record at " + std::to_string(pos);
    }
  }
  if (!ends.empty()) return "bad: unclosed group";
  return out;
}

// The shim's side of the ABI, for tests: collects the one output buffer.
struct Shim {
  std::vector<uint8_t> buf;
  int calls = 0;
  bool refuse = false;

  static uint8_t* alloc(void* ctx, size_t len) {
    auto* s = static_cast<Shim*>(ctx);
    if (++s->calls > 1 || s->refuse) return nullptr;
    s->buf.assign(len, 0xAA);  // a poison the core must overwrite completely
    return s->buf.data();
  }
  uint32_t call(std::span<const uint8_t> input) {
    return vesper_instrument_expand(input.data(), input.size(), this, &Shim::alloc);
  }
  std::string output() const { return read_output(buf.data(), buf.size()); }
};

}  // namespace vi::bridge::test
