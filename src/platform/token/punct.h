// Punctuation characters and operators, read from punct.def.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vi {

namespace punct_table {

// For every byte: 0 when no punctuation, 1 for the lifetime quote, 2 for an operator character.
inline constexpr auto kClass = [] {
  std::array<uint8_t, 256> c{};
#define VI_PUNCT(ch, op) c[static_cast<unsigned char>(ch)] = (op) ? 2 : 1;
#include "platform/token/punct.def"
#undef VI_PUNCT
  return c;
}();

inline constexpr std::string_view kOperators[] = {
#define VI_OPERATOR(text) text,
#include "platform/token/punct.def"
#undef VI_OPERATOR
};

}  // namespace punct_table

// True for the characters that form operators; a punct followed directly by one of them is joint.
constexpr bool is_op_char(char c) {
  return punct_table::kClass[static_cast<unsigned char>(c)] == 2;
}

// True for every character a punctuation token may hold: the operator characters and `'`.
constexpr bool is_punct_char(char c) {
  return punct_table::kClass[static_cast<unsigned char>(c)] != 0;
}

}  // namespace vi
