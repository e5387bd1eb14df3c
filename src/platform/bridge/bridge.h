// The bridge between the Rust shim (src/lib.rs and the modules beside it, which mirror this folder)
// and the C++ core: the wire format of the two byte buffers that cross the boundary, and the one C
// ABI function that carries them. Every number of the format (magics, header offsets, tags,
// delimiters, flags, span handles) is in wire.def; byte fixtures of both buffers, which the tests
// of both sides read, are in wire_fixtures.inc.
//
// All integers are little-endian u32 unless said otherwise. A span handle is a u32.
//
// clang-format off
// Input (shim -> core):
//   header   InputMagic, Version, flags, n_args_bytes, n_item_bytes
//   then the token records of the attribute's arguments (n_args_bytes), then the item's
//   (n_item_bytes). flags: FailInvariant fails the call as a broken internal invariant would,
//   FailAlloc as an allocation failure would (test hooks only; the shim sends 0). Other bits are
//   rejected.
//   Token records, in pre-order:
//     Group    u8 tag, u8 delim, u32 content byte length, then the content records
//     Ident    u8 tag, u8 raw (0/Raw), u32 len, the UTF-8 text as the host prints it (`r#` when raw)
//     Punct    u8 tag, u8 spacing (0 alone, Joint), u8 the ASCII char
//     Literal  u8 tag, u32 len, the literal's source text
//   Spans are not sent: the shim keeps every token tree it visits, in the same pre-order (arguments
//   first, then the item), in a table. Input token i (0-based across both streams) has the span
//   handles `span_handle(i, part)` below: Whole for its span, Open and Close for a group's
//   delimiters; CallSite (0) is the call site. The decoded token i gets `origin = i`.
//
// Output (core -> shim), in the one buffer the core gets from `alloc`:
//   header   OutputMagic, Version, status (Ok or InternalError)
//   InternalError: u32 len, the UTF-8 message
//   Ok: the records of one token stream:
//     Group      u8 tag, u8 delim, u32 span, u32 content byte length, the content records
//     Ident      u8 tag, u8 raw, u32 span, u32 len, the text without the `r#` prefix
//     Punct      u8 tag, u8 spacing, u8 char, u32 span
//     Literal    u8 tag, u32 span, u32 len, the literal's source text
//     String     u8 tag, u32 span, u32 len, the value of a string literal (the shim escapes it)
//     Reference  u8 tag, u32 input token index: that very token tree as the host handed it over
//     Respan     u8 tag, u32 input token index (a group), u32 span: that group, content and all,
//                under the given span
//   A token that is an unchanged copy of an input token goes as a Reference, and so does a group
//   whose whole content is unchanged, so the shim clones one handle instead of rebuilding the tree.
//   A group of another span whose content is exactly an input group's goes as a Respan: the host
//   keeps the grouping of a `$e:expr` fragment (an invisible group) only inside streams it made
//   itself, so `v * $e` with `$e = 1 + 2` would read `v * 1 + 2` if that content were rebuilt.
//   The invisible group itself does not count as such a stream: sent back by reference into a
//   rebuilt group it is flattened all the same. So an input invisible group that stands as an
//   expression (or a type of bounds joined by `+`) and is not inside a Reference or Respan goes as
//   a parenthesis group (its own span, its content written record by record), which keeps the
//   grouping wherever it stands.
//
// Both sides check every length against its enclosing record, every tag and value, and that every
// byte was read; a malformed buffer is an internal error with a message, never undefined behaviour.
// clang-format on
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/token/token.h"

extern "C" {
// Expands one use of the attribute. `alloc` is called at most once, by the core, to get the output
// buffer from the shim. Returns the status written in the output header (0 ok, 1 internal error),
// or 2 when `alloc` gave no buffer (then no message can be returned). Never throws, never aborts.
uint32_t vesper_instrument_expand(const uint8_t* input, size_t input_len, void* ctx,
                                  uint8_t* (*alloc)(void* ctx, size_t len)) noexcept;
}

namespace vi::bridge {

#define VI_WIRE_MAGIC(name, text) inline constexpr char k##name##Magic[] = text;
#define VI_WIRE_FIELD(name, offset) inline constexpr size_t k##name = offset;
#define VI_WIRE_VALUE(name, value) inline constexpr uint32_t k##name = value;
#define VI_WIRE_FLAG(name, bit) inline constexpr uint32_t kFlag##name = 1u << (bit);
#define VI_WIRE_SPAN(name, value) inline constexpr uint32_t kSpan##name = value;
#define VI_WIRE_DELIM(name, value) inline constexpr uint8_t kDelim##name = value;
#define VI_WIRE_TAG(name, tag, in, out)            \
  inline constexpr size_t k##name##InputSize = in; \
  inline constexpr size_t k##name##OutputSize = out;
#include "platform/bridge/wire.def"
#undef VI_WIRE_MAGIC
#undef VI_WIRE_FIELD
#undef VI_WIRE_VALUE
#undef VI_WIRE_FLAG
#undef VI_WIRE_SPAN
#undef VI_WIRE_DELIM
#undef VI_WIRE_TAG

inline constexpr uint32_t kKnownFlags = 0
#define VI_WIRE_FLAG(name, bit) | kFlag##name
#include "platform/bridge/wire.def"
#undef VI_WIRE_FLAG
    ;

enum Status : uint32_t {
#define VI_WIRE_STATUS(name, value) k##name = value,
#include "platform/bridge/wire.def"
#undef VI_WIRE_STATUS
};

enum Tag : uint8_t {
#define VI_WIRE_TAG(name, tag, in, out) kTag##name = tag,
#include "platform/bridge/wire.def"
#undef VI_WIRE_TAG
};

// The token model's kinds and delimiters are written out as they are: they must be the wire's.
static_assert(uint8_t(TokKind::Group) == kTagGroup && uint8_t(TokKind::Ident) == kTagIdent &&
              uint8_t(TokKind::Punct) == kTagPunct && uint8_t(TokKind::Literal) == kTagLiteral);
#define VI_WIRE_DELIM(name, value) static_assert(uint8_t(Delim::name) == (value));
#include "platform/bridge/wire.def"
#undef VI_WIRE_DELIM
static_assert(kDelimNone == uint8_t(Delim::None), "the last delimiter bounds the valid ones");
static_assert(kSpanCallSite == kCallSite);
static_assert(sizeof(kInputMagic) == 5 && sizeof(kOutputMagic) == 5);
static_assert(((uint64_t(kMaxInputTokens) << kSpanIndexShift) | kSpanMask) <= UINT32_MAX,
              "every handle of an input token fits in a u32");

// The span handles of input token `index`, and what a handle names.
inline constexpr SpanId span_handle(uint32_t index, uint32_t part) {
  return ((index + 1) << kSpanIndexShift) | part;
}
inline constexpr uint32_t span_index(SpanId h) { return (h >> kSpanIndexShift) - 1; }
inline constexpr uint32_t span_part(SpanId h) { return h & kSpanMask; }
// The call site's span at the place of input token handle `h` (the call site itself for the call
// site).
inline constexpr SpanId call_site_at(SpanId h) {
  return h == kSpanCallSite ? h : (h & ~kSpanMask) | kSpanCallSiteAt;
}
// Whether `h` is the call site or a handle of one of the first `table_len` input tokens.
inline constexpr bool valid_span(SpanId h, size_t table_len) {
  return h == kSpanCallSite || (h >> kSpanIndexShift != 0 && span_index(h) < table_len);
}

// Little-endian u32 fields.
inline uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const uint8_t* p, size_t n);

// True for the characters the host accepts as punctuation.
bool is_punct_char(uint8_t c);

// The two decoded input streams. Texts are views into the input buffer, which must outlive them.
struct Input {
  explicit Input(Arena& a) : args(a), item(a) {}
  uint32_t flags = 0;
  TokenBuf args;
  TokenBuf item;

  // The input token with the given `origin`, or null.
  const Tok* token(uint32_t origin) const {
    if (origin < args.size()) return &args[origin];
    origin -= uint32_t(args.size());
    return origin < item.size() ? &item[origin] : nullptr;
  }
};

// Decodes an input buffer. On a malformed buffer returns false and points `error` at a message
// (allocated in `arena`).
bool decode_input(std::span<const uint8_t> bytes, Arena& arena, Input& in, std::string_view& error);

// Encodes token streams in the input format (for tests, benchmarks and tools that feed the core
// the way the shim does).
ArenaVec<uint8_t> encode_input(std::span<const Tok> args, std::span<const Tok> item, uint32_t flags,
                               Arena& a);

// The encoding of one output stream, planned before the output buffer is requested so that writing
// it can neither fail nor allocate.
class OutputPlan {
 public:
  // Plans `out`; unchanged copies of input trees become references. With `use_references` false
  // only the unchanged groups that hold an invisible group do (the host keeps the grouping of a
  // `$e:expr` only in its own streams); everything else is written in full. `grouped` holds the
  // origins of the input invisible groups whose grouping matters (`ast::grouped_fragments`):
  // those that the writer reaches become parenthesis groups.
  // Returns false (with `error`) when `out` is not a well-formed token stream.
  bool plan(Arena& arena, std::span<const Tok> out, const Input& in, bool use_references,
            std::string_view& error, std::span<const uint32_t> grouped = {});
  size_t size() const { return size_; }
  // Writes exactly `size()` bytes.
  void write(uint8_t* dst) const noexcept;

 private:
  std::span<const Tok> out_;
  const Input* in_ = nullptr;
  const uint32_t* run_ = nullptr;  // per token: length of the unchanged input copy starting there
  const uint32_t* invisible_ = nullptr;  // without references: invisible groups before each token
  size_t* stack_ = nullptr;              // scratch for `write`, one slot per nesting level
  // How each tree that `write` reaches is written, decided once by `plan`.
  enum class Record : uint8_t { Full, Reference, Respan, Parenthesized };
  Record* record_ = nullptr;
  size_t size_ = 0;
  bool use_references_ = true;

  bool is_reference(size_t i) const;
  bool is_respan(size_t i, uint32_t& source) const;
};

// The output buffer of an internal error: its size, and the writer of exactly that many bytes.
size_t error_output_size(std::string_view message);
void write_error_output(uint8_t* dst, std::string_view message) noexcept;

}  // namespace vi::bridge
