// The token listing of `vesper-expand tokens`.
#include "tools/dump.h"

#include <cstdio>

namespace vi {

namespace {

void position(const SourceMap* map, SpanId sp, std::string& out) {
  uint32_t line = 0, col = 0;
  if (map && map->has(sp)) {
    line = map->loc(sp).line;
    col = map->loc(sp).col;
  }
  out += std::to_string(line);
  out += ':';
  out += std::to_string(col);
}

// The text goes last because a literal may contain spaces; the fields before it are single words,
// so they can still be split on spaces.
void line(size_t depth, const char* kind, const char* spacing, const SourceMap* map, SpanId sp,
          std::string_view text, std::string& out) {
  out.append(2 * depth, ' ');
  out += kind;
  out += ' ';
  out += spacing;
  out += ' ';
  position(map, sp, out);
  out += ' ';
  dump_text(text, out);
  out += '\n';
}

// Groups are stored flat, a header token followed by its `group_size()` contents, so `tree_end`
// steps over a whole group. For `f(a, b)` the header at 1 has size 3: the recursion gets tokens 2
// to 4 and this level resumes at 5.
void dump_level(std::span<const Tok> ts, const SourceMap* map, size_t depth, std::string& out) {
  // Indexed by the numeric value of `Delim`, so both tables must keep that enum's order.
  static constexpr const char* kOpen[] = {"(", "{", "[", "none"};
  static constexpr const char* kClose[] = {")", "}", "]", "none"};
  for (size_t i = 0; i < ts.size(); i = tree_end(ts, i)) {
    const Tok& t = ts[i];
    switch (t.kind) {
      case TokKind::Ident:
        line(depth, "ident", "-", map, t.span, t.text(), out);
        break;
      case TokKind::Literal:
        line(depth, "lit", "-", map, t.span, t.text(), out);
        break;
      case TokKind::Punct:
        line(depth, "punct", t.joint() ? "joint" : "alone", map, t.span, t.text(), out);
        break;
      case TokKind::Group:
        line(depth, "open", "-", map, t.open, kOpen[int(t.delim())], out);
        dump_level(ts.subspan(i + 1, t.group_size()), map, depth + 1, out);
        // No closing token is stored; the header carries both delimiter spans.
        line(depth, "close", "-", map, t.close, kClose[int(t.delim())], out);
        break;
    }
  }
}

}  // namespace

void dump_text(std::string_view text, std::string& out) {
  for (char ch : text) {
    // Where `char` is signed, a UTF-8 byte such as 0xC3 would be negative and pass the `< 0x20`
    // test below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      // Doubled so that a backslash followed by `n` in the source stays distinct from an escaped
      // line break.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(c));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
}

void dump(std::span<const Tok> ts, const SourceMap* map, std::string& out) {
  dump_level(ts, map, 0, out);
}

}  // namespace vi
