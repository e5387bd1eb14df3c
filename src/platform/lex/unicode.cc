// Character tables and escaping for the lexer and for building string literals.
#include "platform/lex/unicode.h"

#include <cstdio>
#include <cstring>

namespace vi::text {

namespace {

// Both ends are inclusive. A table of these must be sorted by lo with no overlaps, since in_table
// searches it by bisection.
struct CodeRange {
  uint32_t lo, hi;
};

#include "platform/lex/unicode_tables.inc"

template <size_t N>
bool in_table(const CodeRange (&table)[N], uint32_t cp) {
  // The ranges are sorted and disjoint: find the last one that starts at or before `cp`.
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (table[mid].lo <= cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo != 0 && cp <= table[lo - 1].hi;
}

// The escape for an ASCII character, or null when it stands for itself.
const char* ascii_escape(unsigned char c, Escape mode) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
    case '\'':
      return mode == Escape::DocComment ? "\\'" : nullptr;
    case '\0':
      return "\\0";
    default:
      return nullptr;
  }
}

bool ascii_needs_unicode_escape(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Writes `\u{XX}` for `cp` at `p` (when non-null); returns its length.
size_t unicode_escape(uint32_t cp, char* p) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(cp));
  if (p) std::memcpy(p, buf, size_t(n));
  return size_t(n);
}

}  // namespace

bool is_xid_start(uint32_t cp) {
  if (cp < 0x80) return is_ascii_ident_start(static_cast<unsigned char>(cp));
  return in_table(kXidStart, cp);
}

bool is_xid_continue(uint32_t cp) {
  if (cp < 0x80) return is_ascii_ident_continue(static_cast<unsigned char>(cp));
  return in_table(kXidContinue, cp);
}

bool is_whitespace(uint32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Decodes the character at byte i, which must be inside s. On failure len stays 1, so a caller can
// skip one byte and try again.
uint32_t decode_utf8(std::string_view s, size_t i, uint32_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  uint32_t need, cp, min;
  if ((c & 0xE0) == 0xC0)
    need = 1, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    need = 2, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    need = 3, cp = c & 0x07, min = 0x10000;
  else
    return kBadChar;
  // i + need is the index of the last continuation byte, so a sequence cut off by the end of s is
  // rejected before any read past it.
  if (i + need >= s.size()) return kBadChar;
  for (uint32_t k = 1; k <= need; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return kBadChar;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, values beyond Unicode and surrogates. C3 A9 gives 0xE9 and passes; C0
  // 80 gives 0, below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return kBadChar;
  len = need + 1;
  return cp;
}

std::string_view quote_string(Arena& arena, std::string_view value, Escape mode) {
  // Two passes over the value: measure, then write into storage of the exact size.
  auto walk = [&](char* out) {
    size_t n = 0;
    auto put = [&](const char* s, size_t k) {
      if (out) std::memcpy(out + n, s, k);
      n += k;
    };
    put("\"", 1);
    for (size_t i = 0; i < value.size();) {
      unsigned char c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        if (const char* e = ascii_escape(c, mode))
          put(e, std::char_traits<char>::length(e));
        else if (ascii_needs_unicode_escape(c))
          n += unicode_escape(c, out ? out + n : nullptr);
        else
          put(&value[i], 1);
        ++i;
        continue;
      }
      uint32_t len;
      uint32_t cp = decode_utf8(value, i, len);
      if (cp == kBadChar) {
        // Not UTF-8: stand in the replacement character, as a lossy conversion would.
        put("\xEF\xBF\xBD", 3);
      } else if (in_table(kDebugEscaped, cp)) {
        n += unicode_escape(cp, out ? out + n : nullptr);
      } else {
        put(&value[i], len);
      }
      i += len;
    }
    put("\"", 1);
    return n;
  };
  size_t size = walk(nullptr);
  char* p = arena.array<char>(size);
  walk(p);
  return {p, size};
}

}  // namespace vi::text
