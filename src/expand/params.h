// Parameter analysis: which identifiers a parameter's pattern binds, and whether each is recorded
// in the span by value or through debug formatting. Both questions are answered from the syntax
// alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/syntax/node.h"
#include "platform/token/token.h"

namespace vi::expand {

// Type names whose values are recorded by value (`::vesper::__private::value_param`, through
// `vesper::Value`); every other type goes through `Debug` (`debug_param`). Compared as exact text
// with the last segment of a type path.
inline constexpr std::array<std::string_view, 30> BY_VALUE_TYPE_NAMES = {
    "bool",       "str",         "u8",          "i8",           "u16",          "i16",
    "u32",        "i32",         "u64",         "i64",          "u128",         "i128",
    "f32",        "f64",         "usize",       "isize",        "String",       "NonZeroU8",
    "NonZeroI8",  "NonZeroU16",  "NonZeroI16",  "NonZeroU32",   "NonZeroI32",   "NonZeroU64",
    "NonZeroI64", "NonZeroU128", "NonZeroI128", "NonZeroUsize", "NonZeroIsize", "Wrapping"};

// How one bound identifier becomes a span field:
// `name = ::vesper::__private::value_param().record(&name)` or `debug_param()` in its place.
struct RecordType {
  enum Kind : uint8_t { ByValue, ByDebug };
  Kind kind = ByDebug;

  constexpr RecordType(Kind k = ByDebug) : kind(k) {}
  bool operator==(const RecordType&) const = default;

  // By value for a path type whose last segment is one of BY_VALUE_TYPE_NAMES, looking through any
  // number of references; by debug for every other type.
  static RecordType parse_from_ty(const ast::Node* ty);
};

// One identifier bound by a parameter pattern: its token as written (text, raw prefix, span).
struct ParamName {
  Tok ident;
  RecordType record_type;
};

// Appends the identifiers that `pat` binds, depth first in source order. Identifier patterns
// reached through references alone keep `record_type`; everything inside a struct, tuple or
// tuple-struct pattern is recorded by debug. Patterns of other forms (slices, or-patterns,
// literals, `_`, ...) bind nothing that is recorded. Only reads `pat`.
void param_names(const ast::Node* pat, RecordType record_type, ArenaVec<ParamName>& out);

// Whether `ty` is written as a primitive number, `char` or `bool`: a value without a drop, that a
// closure or future may copy in without capturing anything more (no lifetime, no move).
bool is_scalar_type(const ast::Node* ty);

}  // namespace vi::expand
