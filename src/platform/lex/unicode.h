// Character classes and literal escaping that follow the host compiler: identifier characters
// (XID_Start / XID_Continue), Rust whitespace, UTF-8 decoding, and the escaping the host applies
// when it turns text into a string literal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/token/token.h"

namespace vi::text {

inline bool is_ascii_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool is_ascii_ident_continue(unsigned char c) {
  return is_ascii_ident_start(c) || (c >= '0' && c <= '9');
}

bool is_xid_start(uint32_t cp);  // `_` included, as identifiers allow it first
bool is_xid_continue(uint32_t cp);
// Rust's Pattern_White_Space.
bool is_whitespace(uint32_t cp);

// Decodes the UTF-8 character at `s[i]`. Returns its code point and stores its length in `len`;
// a malformed sequence yields 0xFFFFFFFF with `len` = 1, so callers always make progress.
uint32_t decode_utf8(std::string_view s, size_t i, uint32_t& len);
inline constexpr uint32_t kBadChar = 0xFFFFFFFFu;

// How a value becomes the body of a string literal.
enum class Escape : uint8_t {
  StrValue,    // `Literal::string`: `\t \r \n \\ \"`, `\0`, control and non-printable characters
  DocComment,  // doc-comment text: the same, and `'` as `\'` too
};

// The literal `"..."` holding `value`, escaped as `mode` says, written into `arena`.
std::string_view quote_string(Arena& arena, std::string_view value, Escape mode);

}  // namespace vi::text
