// Whole-file expansion for the CLI and the golden tests: finds the items that carry
// `#[instrument]`, expands them as the compiler would, and prints tokens readably with their span
// origins.
#include "tools/expand_source.h"

#include "attr/arg_parser.h"
#include "entry/entry.h"
#include "entry/item_block.h"
#include "platform/syntax/parser.h"

namespace vi {

namespace {

// ---- finding the attribute
// ------------------------------------------------------------------------

// `instrument` or `path::to::instrument`, optionally followed by one parenthesis group. Returns the
// index (inside `ts`) of the argument group, `ts.size()` for none, or -1 when this is another
// attribute. `at` is the bracket group's index.
long instrument_args(std::span<const Tok> ts, size_t at) {
  size_t i = at + 1, end = tree_end(ts, at);
  const std::string path = read_path(ts, i, end);
  if (std::string_view(path).substr(path.rfind(':') + 1) != "instrument") return -1;
  if (i == end) return long(ts.size());
  if (ts[i].is_group(Delim::Paren) && tree_end(ts, i) == end) return long(i);
  return -1;
}

// One past the item that starts at `i`: its first brace group or `;` at this level ends it. A
// brace group between the angle brackets of generics is a const argument (`Foo<{ N + 1 }>`).
size_t item_end(std::span<const Tok> ts, size_t i) {
  size_t angles = 0;
  const Tok* prev = nullptr;
  while (i < ts.size()) {
    const Tok& t = ts[i];
    bool arrow = prev && prev->joint() && (prev->is_punct('-') || prev->is_punct('='));
    if (t.is_punct('<')) {
      ++angles;
    } else if (t.is_punct('>') && !arrow && angles > 0) {
      --angles;
    } else if ((t.is_group(Delim::Brace) && angles == 0) || t.is_punct(';')) {
      return tree_end(ts, i);
    }
    prev = &t;
    i = tree_end(ts, i);
  }
  return i;
}

class Expander {
 public:
  Expander(Arena& a, SourceExpansion& out) : a_(a), out_(out) {}

  void level(std::span<const Tok> ts, TokenBuf& out) {
    for (size_t i = 0; i < ts.size();) {
      if (is_outer_attr(ts, i)) {
        size_t j = i, found = 0;
        long args = -1;
        while (is_outer_attr(ts, j)) {
          long r = instrument_args(ts, j + 1);
          if (r >= 0 && args < 0) {
            args = r;
            found = j;
          }
          j = tree_end(ts, j + 1);
        }
        if (args < 0) {
          out.append(ts.subspan(i, j - i));
          i = j;
          continue;
        }
        size_t end = item_end(ts, j);
        // The item as the compiler hands it over: its other attributes, without this one.
        TokenBuf item(a_);
        item.append(ts.subspan(i, found - i));
        size_t after_attr = tree_end(ts, found + 1);
        item.append(ts.subspan(after_attr, end - after_attr));
        std::span<const Tok> arg_toks;
        if (size_t(args) < ts.size())
          arg_toks = ts.subspan(size_t(args) + 1, ts[size_t(args)].group_size());
        ++out_.expansions;
        i = end;
        if (is_block_item(item.all())) {
          // The methods that carry the attribute themselves are left to it: the compiler expands
          // them next, and so does this reading of the block's output.
          TokenBuf block(a_);
          instrument(a_, arg_toks, item.all(), block);
          collect_diagnostics(block.all(), ts[found].span);
          level(block.all(), out);
          continue;
        }
        size_t from = out.size();
        instrument(a_, arg_toks, item.all(), out);
        collect_diagnostics(out.all().subspan(from), ts[found].span);
        continue;
      }
      if (ts[i].is_group(Delim::Brace)) {
        size_t g = out.size();
        out.push(ts[i]);
        level(ts.subspan(i + 1, ts[i].group_size()), out);
        out.close_group(g);
        i = tree_end(ts, i);
        continue;
      }
      size_t e = tree_end(ts, i);
      out.append(ts.subspan(i, e - i));
      i = e;
    }
  }

 private:
  // `compile_error!` invocations become errors; `#[deprecated(.., note = "...")]` warnings.
  void collect_diagnostics(std::span<const Tok> ts, SpanId call_site) {
    for (size_t i = 0; i < ts.size(); ++i) {
      const Tok& t = ts[i];
      if (t.is_ident("compile_error") && i + 2 < ts.size() && ts[i + 1].is_punct('!') &&
          ts[i + 2].is_group() && ts[i + 2].group_size() >= 1 && attr::is_str_lit(ts[i + 3])) {
        add(Diagnostic::Severity::Error, t.span, ts[i + 3], call_site);
      } else if (t.is_ident("deprecated") && i + 1 < ts.size() &&
                 ts[i + 1].is_group(Delim::Paren)) {
        size_t end = tree_end(ts, i + 1);
        for (size_t k = i + 2; k + 2 < end; ++k)
          if (ts[k].is_ident("note") && ts[k + 1].is_punct('=') && attr::is_str_lit(ts[k + 2]))
            add(Diagnostic::Severity::Warning, t.span, ts[k + 2], call_site);
      }
    }
  }

  void add(Diagnostic::Severity s, SpanId span, const Tok& lit, SpanId call_site) {
    out_.diagnostics.push_back(
        {s, span == kCallSite ? call_site : span, attr::str_lit_value(lit.text())});
  }

  Arena& a_;
  SourceExpansion& out_;
};

// ---- the layout printer
// ---------------------------------------------------------------------------

class ReadableLayout {
 public:
  explicit ReadableLayout(const SourceMap* map) : map_(map) {}

  std::string take() {
    if (!at_line_start_) out_ += '\n';
    return std::move(out_);
  }

  void stream(std::span<const Tok> ts, bool block_context) {
    angles_.push_back(0);
    for (size_t i = 0; i < ts.size(); i = tree_end(ts, i)) {
      const Tok& t = ts[i];
      if (pending_break_ &&
          !(t.is_punct(',') || t.is_punct(';') || t.is_punct('.') || t.is_punct('?')))
        newline();
      pending_break_ = false;
      if (t.is_group()) {
        group(ts, i, block_context);
        continue;
      }
      token(t, i + 1 < ts.size() ? &ts[i + 1] : nullptr);
      if (t.is_punct(';') && block_context) newline();
    }
    angles_.pop_back();
  }

 private:
  enum class Kind : uint8_t { None, Ident, Literal, Punct, Open, Close };
  struct Last {
    Kind kind = Kind::None;
    char ch = 0;  // punct char, or the delimiter's character
    bool joint = false;
    bool keyword = false;         // a keyword identifier
    bool no_space_after = false;  // `::`, a prefix operator, a generic `<`, a macro `!`, ...
    bool generic_close = false;
    bool after_hash = false;  // a `!` right after `#`
    bool integer = false;     // an integer literal
  };

  void newline() {
    if (!at_line_start_) out_ += '\n';
    at_line_start_ = true;
  }

  void put(std::string_view text, SpanId span, bool space) {
    if (at_line_start_) {
      out_.append(size_t(indent_) * 4, ' ');
      at_line_start_ = false;
    } else if (space || map_) {  // annotated tokens are always apart
      out_ += ' ';
    }
    out_ += text;
    if (map_) annotate(span);
  }

  void annotate(SpanId span) {
    out_ += '@';
    if (span == kCallSite) {
      out_ += "call";
    } else if (map_->has(span)) {
      const SourceLoc& l = map_->loc(span);
      out_ += std::to_string(l.line);
      out_ += ':';
      out_ += std::to_string(l.col);
    } else {
      out_ += '?';
    }
  }

  static bool block_like(std::span<const Tok> inner) {
    for (size_t i = 0; i < inner.size(); i = tree_end(inner, i))
      if (inner[i].is_punct(';') || inner[i].is_group(Delim::Brace)) return true;
    return false;
  }

  void group(std::span<const Tok> ts, size_t i, bool block_context) {
    const Tok& g = ts[i];
    std::span<const Tok> inner = ts.subspan(i + 1, g.group_size());
    if (g.delim() == Delim::None) return stream(inner, false);
    static constexpr char kOpen[] = {'(', '{', '['};
    static constexpr char kClose[] = {')', '}', ']'};
    char open = kOpen[size_t(g.delim())], close = kClose[size_t(g.delim())];
    bool space = space_before_open(g.delim());
    put(std::string_view(&open, 1), g.open, space);
    last_ = {Kind::Open, open};
    if (g.delim() == Delim::Brace && block_like(inner)) {
      ++indent_;
      newline();
      stream(inner, true);
      --indent_;
      pending_break_ = false;
      newline();
      put(std::string_view(&close, 1), g.close, false);
      last_ = {Kind::Close, close};
      pending_break_ = true;
      return;
    }
    stream(inner, false);
    pending_break_ = false;
    bool close_space = g.delim() == Delim::Brace && !inner.empty();
    put(std::string_view(&close, 1), g.close, close_space);
    last_ = {Kind::Close, close};
    pending_break_ = g.delim() == Delim::Brace && block_context;
  }

  bool space_before_open(Delim d) const {
    if (last_.kind == Kind::None) return false;
    if (d == Delim::Brace) return !(last_.kind == Kind::Open && last_.ch != '{');
    if (last_.no_space_after) return false;
    if (last_.kind == Kind::Open) return last_.ch == '{';
    if (d == Delim::Bracket && (last_.ch == '#' || last_.after_hash)) return false;
    if (last_.kind == Kind::Ident) return last_.keyword;
    if (last_.kind == Kind::Close) return last_.ch == '}';
    if (last_.generic_close) return false;
    return last_.kind == Kind::Punct && !last_.joint;
  }

  // `next`: the token after `t` in its group, if any.
  void token(const Tok& t, const Tok* next) {
    Last cur;
    bool space = true;
    const Last& p = last_;
    if (p.kind == Kind::None || p.no_space_after || (p.kind == Kind::Punct && p.joint))
      space = false;
    if (p.kind == Kind::Open && p.ch != '{') space = false;
    if (p.kind == Kind::Punct && p.ch == '.' && !p.joint) space = false;  // `a.b`, `x.0`
    int& angles = angles_.back();
    if (t.is_ident() || t.is_literal()) {
      cur.kind = t.is_ident() ? Kind::Ident : Kind::Literal;
      std::string_view text = t.text();
      cur.integer = t.is_literal() && !text.empty() && text[0] >= '0' && text[0] <= '9' &&
                    text.find('.') == std::string_view::npos;
      // A keyword stands apart from a following `(` or `::`, but those written against a `(`
      // (`fn(u8)`, `pub(crate)`) and those that begin paths (`self::x`, `Self::new`).
      std::string_view w = t.text();
      cur.keyword = t.is_ident() && !t.raw() && is_keyword(w) && !keyword_has(w, keywords::Tight) &&
                    !keyword_has(w, keywords::Path);
    } else {
      char c = t.punct();
      cur.kind = Kind::Punct;
      cur.ch = c;
      cur.joint = t.joint();
      bool value_before = (p.kind == Kind::Ident && !p.keyword) || p.kind == Kind::Literal ||
                          (p.kind == Kind::Close && p.ch != '{') || p.generic_close;
      bool second_colon = c == ':' && p.kind == Kind::Punct && p.ch == ':' && p.joint;
      if (c == ',' || c == ';' || c == '.') space = false;
      // `t.0 .0` and `1 .0` are not `t.0.0` and `1.0`, which read as floats.
      if (c == '.' && !t.joint() && p.integer && next && next->is_literal() &&
          !next->text().empty() && next->text()[0] >= '0' && next->text()[0] <= '9')
        space = true;
      if (c == ':' && !t.joint() && !second_colon) space = false;  // `x: u8`
      if (c == ':' && t.joint() && value_before) space = false;    // `a::b`
      if (second_colon) cur.no_space_after = true;
      if (c == '!' && p.kind == Kind::Ident && !p.keyword) {
        space = false;  // a macro's `!`
        cur.no_space_after = true;
      }
      if (c == '!' && p.kind == Kind::Punct && p.ch == '#') cur.after_hash = true;
      if (c == '<' && !t.joint() &&
          ((p.kind == Kind::Ident) || (p.kind == Kind::Punct && p.ch == ':' && !p.joint))) {
        space = false;  // generic arguments: `Vec<u8>`, `::<T>`, `impl<T>`
        cur.no_space_after = true;
        ++angles;
      } else if (c == '>' && angles > 0 && !(p.kind == Kind::Punct && p.joint)) {
        space = false;
        --angles;
        cur.generic_close = true;
      } else if ((c == '&' || c == '*' || c == '-' || c == '!' || c == '?' || c == '%') &&
                 !value_before && !(p.kind == Kind::Punct && p.joint)) {
        cur.no_space_after = !t.joint() || c == '&';  // a prefix operator or sigil
      } else if (c == '?' && value_before) {
        space = false;  // `x?`
      }
    }
    // An alone punct is never printed against one it would fuse with (`lb < -x` as `lb<-x`, which
    // lexes as `<-`): the text must lex as the same tokens.
    if (!space && t.is_punct() && p.kind == Kind::Punct && !p.joint && fuses(p.ch, t.punct()))
      space = true;
    put(t.text(), t.span, space);
    last_ = cur;
  }

  // Whether `a` and `b` written together lex as one operator.
  static bool fuses(char a, char b) { return !glue_operator({&a, 1}, b).empty(); }

  const SourceMap* map_;
  std::string out_;
  int indent_ = 0;
  bool at_line_start_ = true;
  bool pending_break_ = false;
  Last last_;
  std::vector<int> angles_;  // open generic `<` per group level
};

}  // namespace

bool expand_source(Arena& a, std::string_view text, SourceMap& map, uint32_t file,
                   SourceExpansion& out, std::string& error, uint16_t edition) {
  TokenBuf toks(a);
  LexResult r = lex(text, toks, a, &map, file, edition);
  if (!r) {
    error = r.error.format(map.file_name(file));
    return false;
  }
  Expander(a, out).level(toks.all(), out.tokens);
  return true;
}

std::string format_layout(std::span<const Tok> ts, const SourceMap* map) {
  ReadableLayout l(map);
  l.stream(ts, true);
  return l.take();
}

std::string format_diagnostic(const Diagnostic& d, const SourceMap& map) {
  const SourceLoc& l = map.loc(d.span);
  std::string s(map.file_name(l.file));
  s += ':' + std::to_string(l.line) + ':' + std::to_string(l.col) + ": ";
  s += d.severity == Diagnostic::Severity::Error ? "error: " : "warning: ";
  s += d.message;
  return s;
}

}  // namespace vi
