// Decoding of the shim's input buffer into the two flat token streams, with full validation: the
// buffer comes from across the language boundary and a fault there must end as a message, not as a
// read past the end.
#include <cstdio>
#include <cstring>

#include "platform/bridge/bridge.h"
#include "platform/token/punct.h"

namespace vi::bridge {

// Turns the shim's buffer into the args and item tokens of an Input. decode_input first runs
// header, which checks the fixed fields and finds where both streams end, then calls stream once
// per end; args must come first, because both calls advance one shared cursor and one token
// counter. Inside stream, fields are read through helpers that check the current bound before
// touching a byte, and a stack of open groups narrows that bound. The first failed check stores
// its message and its false result ends the whole decode.
bool valid_utf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // i < n holds here, so the subtraction cannot wrap, and passing it keeps every p[i + k] below
    // in range.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms, surrogates and values above the Unicode maximum: E0 80 80 yields 0,
    // below 0x800, and ED A0 80 yields 0xD800. Two-byte forms need no test, since C0 and C1 were
    // refused as lead bytes.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

namespace {

bool ascii_ident_char(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The host prints identifiers as XID text; we check the ASCII part exactly and leave the
// classification of other characters to the host, which made them. `$crate`, which a declarative
// macro's expansion holds where its transcriber wrote it, is one identifier too.
bool plausible_ident(std::string_view s, bool raw) {
  if (!raw && s == "$crate") return true;
  if (raw) {
    if (s.size() < 3 || s[0] != 'r' || s[1] != '#') return false;
    // With the prefix gone, the tests below see the bare name, so `r#1a` fails on its digit just
    // as `1a` does.
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == 'r' && s[1] == '#') {
    // Flag and text must agree: a name spelled with `r#` is refused when the raw flag is clear.
    return false;
  }
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  bool ascii = true;
  for (char c : s) {
    uint8_t u = uint8_t(c);
    if (u >= 0x80)
      ascii = false;
    else if (!ascii_ident_char(u))
      return false;
  }
  return ascii || valid_utf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Keeps pos_ <= limit_ while records are read, which is what makes each `limit_ - pos_` free of
// wrapping.
class Decoder {
 public:
  Decoder(std::span<const uint8_t> bytes, Arena& arena, std::string_view& error)
      : base_(bytes.data()), end_(bytes.size()), arena_(arena), error_(error), stack_(arena) {}

  bool header(Input& in, size_t& args_end, size_t& item_end) {
    if (end_ < kInputHeaderSize) return fail("truncated header", 0);
    if (std::memcmp(base_, kInputMagic, 4) != 0) return fail("bad magic", 0);
    if (load_u32(base_ + kVersionAt) != kVersion) return fail("unsupported version", kVersionAt);
    in.flags = load_u32(base_ + kFlagsAt);
    if (in.flags & ~kKnownFlags) return fail("unknown flags", kFlagsAt);
    // Widened to 64 bits so that two lengths near 0xFFFFFFFF cannot wrap to a small total and pass
    // the checks below.
    uint64_t n_args = load_u32(base_ + kArgsLenAt), n_item = load_u32(base_ + kItemLenAt);
    uint64_t total = kInputHeaderSize + n_args + n_item;
    if (total > end_) return fail("stream lengths run past the end of the buffer", kArgsLenAt);
    if (total < end_) return fail("trailing bytes after the item stream", size_t(total));
    pos_ = kInputHeaderSize;
    args_end = size_t(kInputHeaderSize + n_args);
    item_end = end_;
    return true;
  }

  // Decodes the records between the current position and `stream_end` into `out`.
  bool stream(size_t stream_end, TokenBuf& out) {
    out.reserve((stream_end - pos_) / 6);
    stack_.clear();
    for (;;) {
      // A loop, since nested groups may end on the same byte; an empty group closes here on the
      // next pass. It runs before the end-of-stream test so that groups ending with the stream are
      // closed too.
      while (!stack_.empty() && pos_ == stack_.back().byte_end) {
        out.close_group(stack_.back().tok);
        stack_.pop_back();
      }
      if (pos_ == stream_end) return true;
      limit_ = stack_.empty() ? stream_end : stack_.back().byte_end;
      if (next_index_ >= kMaxInputTokens) return fail("too many tokens", pos_);
      uint32_t index = next_index_++;
      size_t at = pos_;
      uint8_t tag, b;
      uint32_t len;
      const char* text;
      if (!u8(tag)) return false;
      switch (tag) {
        case kTagGroup: {
          if (!u8(b) || !u32(len)) return false;
          if (b > kDelimNone) return fail("bad delimiter", at + 1);
          // Keeps a child's end within its parent's, so pos_ meets each byte_end exactly and the
          // equality test in the closing loop cannot miss it. With 10 bytes left in the parent, a
          // length of 11 fails.
          if (len > limit_ - pos_) return fail("group content runs past its end", at + 2);
          size_t t = out.open_group(Delim(b), span_handle(index, kSpanWhole),
                                    span_handle(index, kSpanOpen), span_handle(index, kSpanClose));
          out[t].origin = index;
          stack_.push_back({pos_ + len, t});
          break;
        }
        case kTagIdent: {
          if (!u8(b) || !u32(len) || !bytes(len, text)) return false;
          if (b != 0 && b != kRaw) return fail("bad raw flag", at + 1);
          if (!plausible_ident({text, len}, b != 0)) return fail("malformed identifier", at);
          Tok t = Tok::ident({text, len}, span_handle(index, kSpanWhole), b != 0);
          t.origin = index;
          out.push(t);
          break;
        }
        case kTagPunct: {
          uint8_t c;
          if (!u8(b) || !u8(c)) return false;
          if (b != 0 && b != kJoint) return fail("bad spacing", at + 1);
          if (!is_punct_char(c)) return fail("bad punctuation character", at + 2);
          Tok t = Tok::punct(char(c), span_handle(index, kSpanWhole), b != 0);
          t.origin = index;
          out.push(t);
          break;
        }
        case kTagLiteral: {
          if (!u32(len) || !bytes(len, text)) return false;
          // Only emptiness and encoding are checked here, not whether the text has the form of a
          // literal.
          if (len == 0 || !valid_utf8(reinterpret_cast<const uint8_t*>(text), len))
            return fail("malformed literal", at);
          Tok t = Tok::literal({text, len}, span_handle(index, kSpanWhole));
          t.origin = index;
          out.push(t);
          break;
        }
        default:
          return fail("unknown token tag", at);
      }
    }
  }

 private:
  struct Open {
    size_t byte_end;
    size_t tok;
  };

  bool need(size_t n) {
    if (limit_ - pos_ >= n) return true;
    // A bound short of the buffer's end belongs to a group or to the args stream; otherwise the
    // buffer itself ran out.
    return fail(
        limit_ < end_ ? "record runs past the end of its group or stream" : "truncated record",
        pos_);
  }
  bool u8(uint8_t& v) {
    if (!need(1)) return false;
    v = base_[pos_++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (!need(4)) return false;
    v = load_u32(base_ + pos_);
    pos_ += 4;
    return true;
  }
  bool bytes(uint32_t n, const char*& p) {
    if (!need(n)) return false;
    // Points into the input buffer without copying, so it is valid only as long as that buffer.
    p = reinterpret_cast<const char*>(base_ + pos_);
    pos_ += n;
    return true;
  }

  // Returns false in every case, so callers can report and leave in one statement. The text goes
  // to the arena because buf dies on return.
  bool fail(const char* what, size_t at) {
    char buf[160];
    int n =
        std::snprintf(buf, sizeof buf, "internal error: malformed input: %s at byte %zu", what, at);
    size_t len = n > 0 ? size_t(n) : 0;  // the length it wanted: cut to what was written
    if (len >= sizeof buf) len = sizeof buf - 1;
    error_ = arena_.str({buf, len});
    return false;
  }

  const uint8_t* base_;
  size_t end_;
  size_t pos_ = 0;
  size_t limit_ = 0;
  // Not reset between streams: if args holds 3 tokens they take 0 to 2, and the item starts at 3.
  // Origins and span handles are built from this number.
  uint32_t next_index_ = 0;
  Arena& arena_;
  std::string_view& error_;
  ArenaVec<Open> stack_;
};

}  // namespace

// The vi:: qualifier matters: without it the name would resolve to this function, which would call
// itself forever.
bool is_punct_char(uint8_t c) { return vi::is_punct_char(char(c)); }

bool decode_input(std::span<const uint8_t> bytes, Arena& arena, Input& in,
                  std::string_view& error) {
  Decoder d(bytes, arena, error);
  size_t args_end = 0, item_end = 0;
  // A failure in the item stream leaves in.args already filled, so the result must be tested
  // before `in` is used.
  return d.header(in, args_end, item_end) && d.stream(args_end, in.args) &&
         d.stream(item_end, in.item);
}

}  // namespace vi::bridge
