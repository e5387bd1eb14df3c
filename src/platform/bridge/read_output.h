// Reading an output buffer the way the shim reads it (src/decode.rs), with every one of its checks
// and the same messages, for the tools that stand in for the shim: the C++ tests, the fuzz targets,
// the benchmarks. The core itself never reads its output; nothing in the crate includes this.
//
// The reader drives a sink, record by record, as the shim's decoder drives its token builder:
//
//   void open_group(Delim, SpanId);                  void close_group();
//   std::string ident(std::string_view name, bool raw, SpanId);
//   void punct(char, bool joint, SpanId);
//   std::string literal(std::string_view text, SpanId);
//   void string(std::string_view value, SpanId);
//   void reference(uint32_t index);
//   std::string respan(uint32_t index, SpanId);
//
// A sink's string answer is empty, or the reason the host would refuse the record. Span handles and
// indices reaching a sink are valid for the table; texts are views into the buffer.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/bridge.h"

namespace vi::bridge {

struct OutputAnswer {
  enum Kind { kTokens, kCoreError, kMalformed };
  Kind kind = kMalformed;
  uint32_t status = 0;  // as written in the header
  // kCoreError: the core's message; kMalformed: what the shim refuses ("bad delimiter at byte 13").
  std::string text;
};

namespace read_output_detail {

// Reads fields in place. The first failed read or check is the error; reads after it return zeros.
struct Cursor {
  const uint8_t* p;
  size_t pos, limit, size;
  std::string error;

  bool failed() const { return !error.empty(); }
  void fail(std::string_view what, size_t at) {
    if (error.empty()) error = std::string(what) + " at byte " + std::to_string(at);
  }
  void short_read() {
    fail(limit < size ? "record runs past the end of its group" : "truncated record", pos);
  }
  uint8_t u8() {
    if (pos < limit) return p[pos++];
    short_read();
    return 0;
  }
  uint32_t u32() {
    if (limit - pos >= 4) {
      pos += 4;
      return load_u32(p + pos - 4);
    }
    short_read();
    return 0;
  }
  std::string_view text() {
    size_t at = pos;
    uint32_t len = u32();
    if (failed()) return {};
    if (limit - pos < len) {
      short_read();
      return {};
    }
    std::string_view s(reinterpret_cast<const char*>(p + pos), len);
    pos += len;
    if (!valid_utf8(p + pos - len, len)) fail("text is not UTF-8", at);
    return s;
  }
  SpanId span(size_t table_len) {
    size_t at = pos;
    uint32_t h = u32();
    if (!failed() && !valid_span(h, table_len)) fail("span handle out of range", at);
    return h;
  }
};

// What `Ident::new` accepts, checked exactly for ASCII names; other ones are the sink's to check.
inline bool plausible_ident(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    uint8_t u = uint8_t(c);
    if (u < 0x80 &&
        !(u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
      return false;
  }
  return true;
}

// Names `Ident::new_raw` refuses.
inline bool raw_forbidden(std::string_view name) {
  return name == "_" || name == "self" || name == "super" || name == "crate" || name == "Self";
}

}  // namespace read_output_detail

// Reads a whole output buffer against a table of `table_len` input tokens.
template <class Sink>
OutputAnswer read_output(std::span<const uint8_t> buf, size_t table_len, Sink& sink) {
  OutputAnswer a;
  auto refuse = [&](std::string why) {
    a.kind = OutputAnswer::kMalformed;
    a.text = std::move(why);
    return a;
  };
  auto malformed = [&](std::string_view what, size_t at) {
    return refuse(std::string(what) + " at byte " + std::to_string(at));
  };
  const uint8_t* p = buf.data();
  size_t n = buf.size();
  if (n < kOutputHeaderSize) return malformed("truncated header", 0);
  if (std::memcmp(p, kOutputMagic, 4) != 0) return malformed("bad magic", 0);
  if (load_u32(p + kVersionAt) != kVersion) return malformed("unsupported version", kVersionAt);
  a.status = load_u32(p + kStatusAt);
  if (a.status == kInternalError) {
    if (n < kMessageLenAt + 4) return malformed("truncated error message", kMessageLenAt);
    if (n - kMessageLenAt - 4 != load_u32(p + kMessageLenAt))
      return malformed("error message length does not match the buffer", kMessageLenAt);
    a.kind = OutputAnswer::kCoreError;
    a.text.assign(reinterpret_cast<const char*>(p + kMessageLenAt + 4), n - kMessageLenAt - 4);
    return a;
  }
  if (a.status != kOk) return malformed("unknown status", kStatusAt);

  read_output_detail::Cursor r{p, kOutputHeaderSize, n, n, {}};
  std::vector<size_t> ends;  // the byte end of each open group, the innermost last
  size_t end = n;
  auto failed = [&] { return refuse(r.error); };
  for (;;) {
    while (r.pos == end && !ends.empty()) {
      ends.pop_back();
      sink.close_group();
      end = ends.empty() ? n : ends.back();
    }
    if (r.pos == n) break;
    r.limit = end;
    size_t at = r.pos;
    std::string refused;
    switch (r.u8()) {
      case kTagGroup: {
        uint8_t d = r.u8();
        if (d > kDelimNone) r.fail("bad delimiter", at + 1);
        SpanId span = r.span(table_len);
        uint32_t len = r.u32();
        if (!r.failed() && len > r.limit - r.pos) r.fail("group content runs past its end", at + 6);
        if (r.failed()) return failed();
        sink.open_group(Delim(d), span);
        end = r.pos + len;
        ends.push_back(end);
        break;
      }
      case kTagIdent: {
        uint8_t raw = r.u8();
        if (raw != 0 && raw != kRaw) r.fail("bad raw flag", at + 1);
        SpanId span = r.span(table_len);
        std::string_view name = r.text();
        if (r.failed()) return failed();
        if (!read_output_detail::plausible_ident(name) ||
            (raw && read_output_detail::raw_forbidden(name)))
          return malformed("invalid identifier `" + std::string(name) + "`", at);
        refused = sink.ident(name, raw != 0, span);
        break;
      }
      case kTagPunct: {
        uint8_t joint = r.u8();
        if (joint != 0 && joint != kJoint) r.fail("bad spacing", at + 1);
        uint8_t ch = r.u8();
        if (!r.failed() && !is_punct_char(ch)) r.fail("bad punctuation character", at + 2);
        SpanId span = r.span(table_len);
        if (r.failed()) return failed();
        sink.punct(char(ch), joint != 0, span);
        break;
      }
      case kTagLiteral: {
        SpanId span = r.span(table_len);
        std::string_view text = r.text();
        if (!r.failed() && text.empty()) r.fail("empty literal", at);
        if (r.failed()) return failed();
        refused = sink.literal(text, span);
        break;
      }
      case kTagString: {
        SpanId span = r.span(table_len);
        std::string_view text = r.text();
        if (r.failed()) return failed();
        sink.string(text, span);
        break;
      }
      case kTagReference: {
        uint32_t index = r.u32();
        if (!r.failed() && index >= table_len) r.fail("reference out of range", at + 1);
        if (r.failed()) return failed();
        sink.reference(index);
        break;
      }
      case kTagRespan: {
        uint32_t index = r.u32();
        if (!r.failed() && index >= table_len) r.fail("reference out of range", at + 1);
        SpanId span = r.span(table_len);
        if (r.failed()) return failed();
        refused = sink.respan(index, span);
        break;
      }
      default:
        return malformed("unknown token tag", at);
    }
    if (!refused.empty()) return malformed(refused, at);
  }
  a.kind = OutputAnswer::kTokens;
  return a;
}

}  // namespace vi::bridge
