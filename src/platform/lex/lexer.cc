// The Rust lexer: one forward pass over the text that appends tokens to a flat buffer.
//
// Token boundaries follow the host compiler's lexer (rules noted at each scanner); errors carry the
// host's messages. Nothing here allocates per token: text stays a view into the source, group
// nesting lives in one small stack, and only doc comments build text (in the arena).
#include "platform/lex/lexer.h"

#include <cstdio>

#include "platform/lex/unicode.h"

namespace vi {

std::string LexError::format(std::string_view file) const {
  std::string s(file);
  s += ':' + std::to_string(line) + ':' + std::to_string(col) + ": error: " + message;
  return s;
}

namespace {

using text::decode_utf8;
using text::is_ascii_ident_continue;
using text::is_ascii_ident_start;
using text::kBadChar;

constexpr size_t kMaxRawHashes = 255;

// The character as rustc names it in messages: printable ASCII as itself, the rest escaped.
std::string describe_char(uint32_t cp) {
  if (cp >= 0x20 && cp <= 0x7e) return std::string(1, char(cp));
  switch (cp) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case kBadChar:
      return "\\u{fffd}";
    default:
      break;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(cp));
  return buf;
}

char closing_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }
Delim delim_of(char c) {
  switch (c) {
    case '(':
    case ')':
      return Delim::Paren;
    case '[':
    case ']':
      return Delim::Bracket;
    default:
      return Delim::Brace;
  }
}

// The quoted literals whose bodies hold escapes.
enum class Quote : uint8_t { Char, Str, Byte, ByteStr, CStr };

class Lexer {
 public:
  Lexer(std::string_view src, TokenBuf& out, Arena& arena, SourceMap* map, uint32_t file,
        uint16_t edition)
      : s_(src),
        n_(src.size()),
        out_(out),
        arena_(arena),
        map_(map),
        file_(file),
        edition_(edition) {}

  LexResult run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = scan_ = 3;  // the mark is no column
    skip_shebang();
    while (ok_) {
      if (!skip_trivia()) break;
      if (pos_ >= n_) break;
      token();
    }
    if (ok_ && !open_.empty()) fail(open_.back().begin, "this file contains an unclosed delimiter");
    return std::move(result_);
  }

 private:
  struct Open {
    size_t tok;    // index of the group token in `out_`
    size_t begin;  // byte offset of the opening delimiter
    char ch;
  };

  // ---- positions, spans, errors ----

  unsigned char at(size_t i) const { return i < n_ ? static_cast<unsigned char>(s_[i]) : 0; }
  bool eof(size_t i) const { return i >= n_; }

  // Moves the line/column cursor forward to byte `p`.
  void advance_to(size_t p) {
    for (; scan_ < p; ++scan_) {
      unsigned char c = static_cast<unsigned char>(s_[scan_]);
      if (c == '\n') {
        ++line_;
        col_ = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++col_;
      }
    }
  }

  SpanId span(size_t begin, size_t end) {
    if (!map_) return kCallSite;
    advance_to(begin);
    return map_->add({file_, line_, col_, uint32_t(begin), uint32_t(end)});
  }

  void fail(size_t p, std::string message) {
    if (!ok_) return;
    ok_ = false;
    if (p < scan_) {  // behind the cursor (an unclosed delimiter): count again from the start
      line_ = col_ = 1;
      scan_ = s_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    }
    advance_to(p);
    result_.ok = false;
    result_.error = LexError{std::move(message), line_, col_};
  }

  void push(Tok t) { out_.push(t); }

  // ---- whitespace and comments ----

  // rustc skips a first line starting with `#!` unless what follows (past whitespace and plain
  // comments) opens an attribute, `#![...]`.
  void skip_shebang() {
    if (s_.substr(pos_, 2) != "#!") return;
    size_t i = pos_ + 2;
    for (;;) {
      while (!eof(i) && (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r')) ++i;
      if (s_.substr(i, 2) == "//" && s_.substr(i, 3) != "///" && s_.substr(i, 3) != "//!") {
        while (!eof(i) && at(i) != '\n') ++i;
      } else if (s_.substr(i, 2) == "/*" && !is_doc_block(i)) {
        size_t end = block_comment_end(i);
        if (end == 0) break;
        i = end;
      } else {
        break;
      }
    }
    if (at(i) == '[' && !eof(i)) return;
    while (!eof(pos_) && at(pos_) != '\n') ++pos_;
  }

  bool is_doc_block(size_t i) const {
    // `/**` and `/*!` open doc comments; `/**/` and `/***` stay plain.
    unsigned char c = at(i + 2);
    if (c == '!') return true;
    return c == '*' && !eof(i + 3) && at(i + 3) != '*' && at(i + 3) != '/';
  }

  // One past the `*/` closing the (nested) block comment at `i`, or 0 when unterminated.
  size_t block_comment_end(size_t i) const {
    size_t depth = 0;
    while (i + 1 < n_) {
      if (s_[i] == '/' && s_[i + 1] == '*') {
        ++depth;
        i += 2;
      } else if (s_[i] == '*' && s_[i + 1] == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return 0;
  }

  // Skips whitespace and comments, turning doc comments into attributes. False on an error.
  bool skip_trivia() {
    while (!eof(pos_)) {
      unsigned char c = at(pos_);
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else if (c == '/' && at(pos_ + 1) == '/') {
        size_t begin = pos_;
        while (!eof(pos_) && at(pos_) != '\n') ++pos_;
        bool outer = at(begin + 2) == '/' && at(begin + 3) != '/';
        bool inner = at(begin + 2) == '!';
        if (outer || inner) {
          std::string_view body = s_.substr(begin + 3, pos_ - begin - 3);
          if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
          doc_comment(begin, pos_, inner, body);
        }
      } else if (c == '/' && at(pos_ + 1) == '*') {
        size_t begin = pos_;
        bool doc = is_doc_block(begin);
        size_t end = block_comment_end(begin);
        if (end == 0) {
          fail(begin, doc ? "unterminated block doc-comment" : "unterminated block comment");
          return false;
        }
        pos_ = end;
        if (doc)
          doc_comment(begin, end, at(begin + 2) == '!', s_.substr(begin + 3, end - begin - 5));
      } else if (c >= 0x80) {
        uint32_t len;
        uint32_t cp = decode_utf8(s_, pos_, len);
        if (!text::is_whitespace(cp)) return true;
        pos_ += len;
      } else {
        return true;
      }
    }
    return true;
  }

  // `#` [`!`] `[doc = "<text>"]`, every token at the comment's span.
  void doc_comment(size_t begin, size_t end, bool inner, std::string_view body) {
    SpanId sp = span(begin, end);
    push(Tok::punct('#', sp));
    if (inner) push(Tok::punct('!', sp));
    size_t g = out_.open_group(Delim::Bracket, sp, sp, sp);
    push(Tok::ident("doc", sp));
    push(Tok::punct('=', sp));
    push(Tok::literal(text::quote_string(arena_, body, text::Escape::DocComment), sp));
    out_.close_group(g);
  }

  // ---- tokens ----

  void token() {
    size_t begin = pos_;
    unsigned char c = at(pos_);
    switch (c) {
      case '(':
      case '[':
      case '{': {
        SpanId whole = span(begin, begin + 1);
        SpanId open = kCallSite;
        if (map_) {
          SourceLoc loc = map_->loc(whole);  // a copy: `add` may move the table
          open = map_->add(loc);
        }
        size_t g = out_.open_group(delim_of(char(c)), whole, open, kCallSite);
        open_.push_back({g, begin, char(c)});
        ++pos_;
        return;
      }
      case ')':
      case ']':
      case '}':
        return close_group(char(c));
      case '"':
        ++pos_;
        return quoted(begin, "unterminated double quote string", Quote::Str);
      case '\'':
        return quote_or_lifetime();
      case 'r':
        if (at(pos_ + 1) == '#' && ident_start_at(pos_ + 2)) return raw_ident();
        if (at(pos_ + 1) == '#' || at(pos_ + 1) == '"') return raw_string(begin, 1);
        return ident();
      case 'b':
        if (at(pos_ + 1) == '\'') {
          pos_ += 2;
          return char_body(begin, "unterminated byte constant", Quote::Byte);
        }
        if (at(pos_ + 1) == '"') {
          pos_ += 2;
          return quoted(begin, "unterminated double quote byte string", Quote::ByteStr);
        }
        if (at(pos_ + 1) == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#'))
          return raw_string(begin, 2);
        return ident();
      case 'c':
        // Before 2021 `c"x"` is the identifier `c` and a string, `cr"x"` the identifier `cr`.
        if (edition_ < 2021) return ident();
        if (at(pos_ + 1) == '"') {
          pos_ += 2;
          quoted(begin, "unterminated C string", Quote::CStr);
          return c_string_has_no_nul(false);
        }
        if (at(pos_ + 1) == 'r' && (at(pos_ + 2) == '"' || at(pos_ + 2) == '#')) {
          raw_string(begin, 2);
          return c_string_has_no_nul(true);
        }
        return ident();
      default:
        break;
    }
    if (c >= '0' && c <= '9') return number();
    if (is_ascii_ident_start(c)) return ident();
    if (c == '#' && edition_ >= 2024 && (at(pos_ + 1) == '"' || at(pos_ + 1) == '#'))
      return guarded_string(begin);
    if (is_op_char(char(c))) return punct();
    if (c >= 0x80) {
      uint32_t len;
      uint32_t cp = decode_utf8(s_, pos_, len);
      if (cp != kBadChar && text::is_xid_start(cp)) return ident();
      return fail(begin, "unknown start of token: " + describe_char(cp));
    }
    fail(begin, "unknown start of token: " + describe_char(c));
  }

  void close_group(char c) {
    size_t begin = pos_;
    if (open_.empty()) return fail(begin, std::string("unexpected closing delimiter: `") + c + "`");
    Open o = open_.back();
    if (closing_of(o.ch) != c)
      return fail(begin, std::string("mismatched closing delimiter: `") + c + "`");
    open_.pop_back();
    ++pos_;
    Tok& g = out_[o.tok];
    g.close = span(begin, pos_);
    if (map_) map_->at(g.span).end = uint32_t(pos_);
    out_.close_group(o.tok);
  }

  void punct() {
    // Joint when the next character continues an operator; a comment in between separates.
    char c = s_[pos_++];
    bool joint = !eof(pos_) && is_op_char(s_[pos_]) &&
                 !(s_[pos_] == '/' && (at(pos_ + 1) == '/' || at(pos_ + 1) == '*'));
    push(Tok::punct(c, span(pos_ - 1, pos_), joint));
  }

  // ---- identifiers ----

  bool ident_start_at(size_t i) const {
    unsigned char c = at(i);
    if (eof(i)) return false;
    if (c < 0x80) return is_ascii_ident_start(c);
    uint32_t len;
    uint32_t cp = decode_utf8(s_, i, len);
    return cp != kBadChar && text::is_xid_start(cp);
  }

  // Advances `i` past identifier-continue characters.
  size_t eat_ident_continue(size_t i) const {
    while (!eof(i)) {
      unsigned char c = at(i);
      if (c < 0x80) {
        if (!is_ascii_ident_continue(c)) break;
        ++i;
        continue;
      }
      uint32_t len;
      uint32_t cp = decode_utf8(s_, i, len);
      if (cp == kBadChar || !text::is_xid_continue(cp)) break;
      i += len;
    }
    return i;
  }

  // The character at `i` is an identifier start.
  void ident() {
    size_t begin = pos_;
    uint32_t len = 1;
    if (at(pos_) >= 0x80) decode_utf8(s_, pos_, len);
    pos_ = eat_ident_continue(pos_ + len);
    // From 2021 on, an identifier glued to a quote or a `#` is a reserved prefix (`f"x"`, `k#x`);
    // before, it is an identifier and the next token starts after it.
    if (edition_ >= 2021 && !eof(pos_) && (at(pos_) == '"' || at(pos_) == '\'' || at(pos_) == '#'))
      return fail(begin, "prefix `" + std::string(s_.substr(begin, pos_ - begin)) + "` is unknown");
    push(Tok::ident(s_.substr(begin, pos_ - begin), span(begin, pos_)));
  }

  // The words that are no identifier even when raw (the host refuses `r#self` and these).
  // "`word`", built by appending: gcc 12 at -O3 warns (-Wrestrict, wrongly) on `"`" +
  // std::string(w)`.
  static std::string quoted(std::string_view w) {
    std::string q;
    q.reserve(w.size() + 2);
    q += '`';
    q += w;
    q += '`';
    return q;
  }

  static bool raw_forbidden(std::string_view w) { return keyword_has(w, keywords::NoRaw); }

  void raw_ident() {
    size_t begin = pos_;
    pos_ = eat_ident_continue(pos_ + 2);
    std::string_view name = s_.substr(begin + 2, pos_ - begin - 2);
    if (raw_forbidden(name)) return fail(begin, quoted(name) + " cannot be a raw identifier");
    push(Tok::ident(s_.substr(begin, pos_ - begin), span(begin, pos_), true));
  }

  // ---- literals ----

  // A literal may carry a suffix: an identifier glued to its end.
  void literal(size_t begin) {
    if (ident_start_at(pos_)) {
      uint32_t len = 1;
      if (at(pos_) >= 0x80) decode_utf8(s_, pos_, len);
      pos_ = eat_ident_continue(pos_ + len);
    }
    push(Tok::literal(s_.substr(begin, pos_ - begin), span(begin, pos_)));
  }

  // Past the opening `"`: a backslash escapes the next character.
  void quoted(size_t begin, const char* unterminated, Quote q) {
    const size_t body = pos_;
    while (!eof(pos_)) {
      char c = s_[pos_++];
      if (c == '"') return check_body(body, pos_ - 1, q) ? literal(begin) : void();
      if (c == '\\' && !eof(pos_)) ++pos_;
    }
    fail(begin, unterminated);
  }

  // The body of a quoted literal, [from, to), checked as the compiler checks it: only the known
  // escapes, hexadecimal escapes below 0x80 outside byte and C strings, unicode escapes of one to
  // six digits naming a scalar value and none in byte literals, ASCII alone in byte literals.
  bool check_body(size_t from, size_t to, Quote q) {
    const bool bytes = q == Quote::Byte || q == Quote::ByteStr;
    const bool string = q != Quote::Char && q != Quote::Byte;
    const char* what = bytes ? "byte" : "character";
    size_t chars = 0;  // characters and escapes, for a character or byte literal
    for (size_t i = from; i < to;) {
      const unsigned char c = at(i);
      if ((c & 0xC0) != 0x80) ++chars;
      if (c != '\\') {
        if (bytes && c >= 0x80)
          return refuse(i, q == Quote::Byte ? "non-ASCII character in byte literal"
                                            : "non-ASCII character in byte string literal");
        // A line break in the source is CR LF or LF, as the compiler reads it; a CR alone is not.
        const bool crlf = crlf_at(i, to);
        if (c == '\r' && !crlf)
          return refuse(i, string ? "bare CR not allowed in string, use `\\r` instead"
                                  : "character constant must be escaped: `\\r`");
        if (!string && (c == '\t' || c == '\n' || crlf))
          return refuse(i, std::string(q == Quote::Byte ? "byte" : "character") +
                               " constant must be escaped: `" + (c == '\t' ? "\\t" : "\\n") + "`");
        ++i;
        continue;
      }
      const unsigned char e = at(i + 1);
      switch (e) {
        case 'n':
        case 'r':
        case 't':
        case '\\':
        case '0':
        case '\'':
        case '"':
          i += 2;
          continue;
        case '\n':  // a line continuation
          if (!string) break;
          i += 2;
          continue;
        case '\r':
          if (!string || at(i + 2) != '\n' || i + 2 >= to) break;
          i += 3;
          continue;
        case 'x': {
          if (i + 3 >= to) return refuse(i, "numeric character escape is too short");
          const int hi = hex_value(at(i + 2)), lo = hex_value(at(i + 3));
          if (hi < 0 || lo < 0)
            return refuse(i, "invalid character in numeric character escape: " +
                                 quoted(describe_char(at(hi < 0 ? i + 2 : i + 3))));
          if (hi >= 8 && !bytes && q != Quote::CStr) return refuse(i, "out of range hex escape");
          i += 4;
          continue;
        }
        case 'u': {
          if (bytes) return refuse(i, "unicode escape in byte string");
          if (at(i + 2) != '{' || i + 2 >= to)
            return refuse(i, "incorrect unicode escape sequence");
          if (at(i + 3) == '_') return refuse(i, "invalid start of unicode escape: `_`");
          uint32_t value = 0, digits = 0;
          size_t k = i + 3;
          for (; k < to && at(k) != '}'; ++k) {
            if (at(k) == '_') continue;
            const int d = hex_value(at(k));
            if (d < 0)
              return refuse(i,
                            "invalid character in unicode escape: " + quoted(describe_char(at(k))));
            if (++digits > 6) return refuse(i, "overlong unicode escape");
            value = value * 16 + uint32_t(d);
          }
          if (k >= to) return refuse(i, "unterminated unicode escape");
          if (digits == 0) return refuse(i, "empty unicode escape");
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return refuse(i, "invalid unicode character escape");
          i = k + 1;
          continue;
        }
        default:
          break;
      }
      uint32_t len = 1;
      const uint32_t cp = e < 0x80 ? e : decode_utf8(s_, i + 1, len);
      return refuse(i, std::string("unknown ") + what + " escape: " + quoted(describe_char(cp)));
    }
    if (!string && chars == 0) return refuse(from, "empty character literal");
    if (!string && chars > 1)
      return refuse(from, "character literal may only contain one codepoint");
    return true;
  }

  bool refuse(size_t p, std::string message) {
    fail(p, std::move(message));
    return false;
  }

  static int hex_value(unsigned char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  }

  // `prefix_len` is 1 for `r`, 2 for `br` / `cr`; `pos_` is at the start of the prefix.
  void raw_string(size_t begin, size_t prefix_len) {
    pos_ += prefix_len;
    size_t hashes = 0;
    while (at(pos_) == '#' && !eof(pos_)) ++hashes, ++pos_;
    if (eof(pos_) || at(pos_) != '"') {
      if (eof(pos_)) return fail(begin, "unterminated raw string");
      uint32_t len;
      uint32_t cp = decode_utf8(s_, pos_, len);
      return fail(begin,
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      describe_char(cp));
    }
    if (hashes > kMaxRawHashes)
      return fail(begin,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` "
                  "symbols, but found " +
                      std::to_string(hashes));
    ++pos_;
    const size_t body = pos_;
    for (;;) {
      size_t q = s_.find('"', pos_);
      if (q == std::string_view::npos) return fail(begin, "unterminated raw string");
      size_t k = 0;
      while (k < hashes && at(q + 1 + k) == '#' && !eof(q + 1 + k)) ++k;
      pos_ = q + 1 + k;
      if (k == hashes) return check_raw_body(body, q, at(begin) == 'b') ? literal(begin) : void();
    }
  }

  // Whether a CR LF line break starts at `i`, within [.., to).
  bool crlf_at(size_t i, size_t to) const {
    return at(i) == '\r' && i + 1 < to && at(i + 1) == '\n';
  }

  // The body of a raw string, [from, to): no CR but in a line break, ASCII alone in a byte string.
  bool check_raw_body(size_t from, size_t to, bool bytes) {
    for (size_t i = from; i < to; ++i) {
      const unsigned char c = at(i);
      if (c == '\r' && !crlf_at(i, to)) return refuse(i, "bare CR not allowed in raw string");
      if (bytes && c >= 0x80) return refuse(i, "non-ASCII character in raw byte string literal");
    }
    return true;
  }

  // Past the opening quote of a character or byte literal. Like rustc, a one-character literal
  // ends at the next quote unconditionally; a longer one ends at a quote, and gives up at a `/`
  // (likely a comment) or a line end.
  void char_body(size_t begin, const char* unterminated, Quote q) {
    const size_t body = pos_;
    uint32_t len = 1;
    if (!eof(pos_) && at(pos_) >= 0x80) decode_utf8(s_, pos_, len);
    if (!eof(pos_) && at(pos_) != '\\' && at(pos_ + len) == '\'' && !eof(pos_ + len)) {
      pos_ += len + 1;
      return check_body(body, pos_ - 1, q) ? literal(begin) : void();
    }
    while (!eof(pos_)) {
      unsigned char c = at(pos_);
      if (c == '\'') {
        ++pos_;
        return check_body(body, pos_ - 1, q) ? literal(begin) : void();
      }
      if (c == '/') break;
      if (c == '\n' && at(pos_ + 1) != '\'') break;
      pos_ += (c == '\\' && !eof(pos_ + 1)) ? 2 : 1;
    }
    fail(begin, unterminated);
  }

  void quote_or_lifetime() {
    size_t begin = pos_;
    size_t first = pos_ + 1;
    uint32_t len = 1;
    uint32_t cp = eof(first) ? 0 : decode_utf8(s_, first, len);
    bool second_is_quote = at(first + len) == '\'' && !eof(first + len);
    bool digit = cp >= '0' && cp <= '9';
    bool can_be_lifetime =
        !eof(first) && !second_is_quote && (digit || (cp != kBadChar && text::is_xid_start(cp)));
    if (!can_be_lifetime) {
      pos_ = first;
      return char_body(begin, "unterminated character literal", Quote::Char);
    }
    // Raw lifetimes are 2021's; before, `'r#a` is the lifetime `'r`, then `#` and `a`.
    if (cp == 'r' && at(first + 1) == '#' && ident_start_at(first + 2) && edition_ >= 2021) {
      pos_ = eat_ident_continue(first + 2);
      std::string_view name = s_.substr(first + 2, pos_ - first - 2);
      if (at(pos_) == '\'' && !eof(pos_))
        return fail(begin, "character literal may only contain one codepoint");
      if (raw_forbidden(name)) return fail(begin, quoted(name) + " cannot be a raw lifetime");
      return lifetime(begin, first, true);
    }
    pos_ = eat_ident_continue(first + len);
    if (at(pos_) == '\'' && !eof(pos_))  // `'ab'`
      return fail(begin, "character literal may only contain one codepoint");
    if (digit) return fail(begin, "lifetimes cannot start with a number");
    if (edition_ >= 2021 && at(pos_) == '#' && !eof(pos_))  // `'a#`, as `k#x`
      return fail(begin, "prefix `" + std::string(s_.substr(begin, pos_ - begin)) + "` is unknown");
    lifetime(begin, first, false);
  }

  void lifetime(size_t begin, size_t name, bool raw) {
    SpanId sp = span(begin, pos_);
    push(Tok::punct('\'', sp, true));
    push(Tok::ident(s_.substr(name, pos_ - name), sp, raw));
  }

  size_t eat_digits(size_t i, bool hex) const {
    for (; !eof(i); ++i) {
      unsigned char c = at(i);
      bool ok = (c >= '0' && c <= '9') || c == '_' ||
                (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!ok) break;
    }
    return i;
  }
  static bool any_digit(std::string_view s, bool hex) {
    for (char c : s)
      if (c != '_' && (hex || (c >= '0' && c <= '9'))) return true;
    return false;
  }

  // rustc's number rule: a base prefix, digits, then `.` makes a float unless another `.` or an
  // identifier follows (`1..2`, `1.foo()`), and `e` an exponent.
  void number() {
    size_t begin = pos_;
    char first = s_[pos_++];
    char base = 'd';
    if (first == '0' && (at(pos_) == 'b' || at(pos_) == 'o' || at(pos_) == 'x')) {
      base = char(at(pos_));
      bool hex = base == 'x';
      size_t digits = ++pos_;
      pos_ = eat_digits(pos_, hex);
      if (!any_digit(s_.substr(digits, pos_ - digits), hex))
        return fail(begin, "no valid digits found for number");
    } else {
      pos_ = eat_digits(pos_, false);
    }
    bool exponent = false;
    bool fraction = false;
    if (at(pos_) == '.' && !eof(pos_) && at(pos_ + 1) != '.' && !ident_start_at(pos_ + 1)) {
      fraction = true;
      ++pos_;
      if (at(pos_) >= '0' && at(pos_) <= '9') {
        pos_ = eat_digits(pos_, false);
        exponent = at(pos_) == 'e' || at(pos_) == 'E';
      }
    } else {
      exponent = at(pos_) == 'e' || at(pos_) == 'E';
    }
    if (exponent) {
      ++pos_;
      if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
      size_t digits = pos_;
      pos_ = eat_digits(pos_, false);
      if (!any_digit(s_.substr(digits, pos_ - digits), false))
        return fail(begin, "expected at least one digit in exponent");
    }
    if ((fraction || exponent) && base != 'd') {
      const char* name = base == 'b' ? "binary" : base == 'o' ? "octal" : "hexadecimal";
      return fail(begin, std::string(name) + " float literal is not supported");
    }
    literal(begin);
  }

  // Since 2021 a C string may hold no NUL, written or escaped (`\0`, `\x00`, `\u{0}`); the
  // literal is the last token pushed.
  void c_string_has_no_nul(bool raw) {
    if (!ok_) return;
    const Tok& t = out_[out_.size() - 1];
    size_t from = size_t(t.ptr - s_.data());
    for (size_t i = from; i < from + t.len; ++i) {
      if (at(i) == 0) return fail(i, kNulInCString);
      if (at(i) != '\\' || raw) continue;
      if (escapes_nul(i)) return fail(i, kNulInCString);
      ++i;  // the escaped character
    }
  }
  static constexpr const char* kNulInCString =
      "null characters in C string literals are not supported";

  // Whether the escape at `i` (a backslash) writes NUL: `\0`, `\x00`, `\u{0}` (zeros and `_`).
  bool escapes_nul(size_t i) const {
    unsigned char e = at(i + 1);
    if (e == '0') return true;
    if (e == 'x') return at(i + 2) == '0' && at(i + 3) == '0';
    if (e != 'u' || at(i + 2) != '{') return false;
    size_t k = i + 3;
    bool zero = false;
    for (; !eof(k) && at(k) != '}'; ++k) {
      if (at(k) != '0' && at(k) != '_') return false;
      zero |= at(k) == '0';
    }
    return zero && !eof(k);
  }

  // 2024 reserves `#"x"#` (a guarded string) and `##`: both are errors.
  void guarded_string(size_t begin) {
    size_t i = begin;
    while (at(i) == '#' && !eof(i)) ++i;
    if (at(i) != '"' || eof(i)) return fail(begin, "reserved multi-hash token is forbidden");
    for (++i; !eof(i); ++i) {
      if (at(i) == '"') return fail(begin, "invalid string literal");
      if (at(i) == '\\') ++i;
    }
    fail(begin, "unterminated double quote string");
  }

  std::string_view s_;
  size_t n_;
  size_t pos_ = 0;
  TokenBuf& out_;
  Arena& arena_;
  SourceMap* map_;
  uint32_t file_;
  uint16_t edition_;
  size_t scan_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 1;
  std::vector<Open> open_;
  bool ok_ = true;
  LexResult result_;
};

}  // namespace

LexResult lex(std::string_view src, TokenBuf& out, Arena& arena, SourceMap* map, uint32_t file,
              uint16_t edition) {
  return Lexer(src, out, arena, map, file, edition).run();
}

}  // namespace vi
