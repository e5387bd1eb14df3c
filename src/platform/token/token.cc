// Token model helpers: storage for punctuation text and the host-style printer.
#include "platform/token/token.h"

#include <string>
#include <vector>

#include "platform/token/keywords.h"
#include "platform/token/punct.h"

namespace vi {

namespace {
struct PunctTable {
  char chars[256];
  constexpr PunctTable() : chars() {
    for (int i = 0; i < 256; ++i) chars[i] = char(i);
  }
};
constexpr PunctTable kPunct;
}  // namespace

const char* punct_text(char c) { return &kPunct.chars[static_cast<unsigned char>(c)]; }

// The host prints a stream by first gluing joint punctuation into operators (`::`, `..=`, `->`),
// then putting a space after every token that is not joint, except between the pairs listed in
// `space_between`.
std::string_view glue_operator(std::string_view op, char c) {
  for (std::string_view g : punct_table::kOperators)
    if (g.size() == op.size() + 1 && g.back() == c && g.substr(0, op.size()) == op) return g;
  return {};
}

namespace {

// One printed unit: an operator glued from joint puncts, a lifetime, or a single token tree.
struct Unit {
  enum Kind : uint8_t { Op, Lifetime, Ident, Literal, Group } kind;
  size_t first, end;    // token range [first, end) at this level
  std::string_view op;  // for Op: the glued operator text
  bool alone;           // not joint to the next unit
};

// The host lays the printed tokens out with a classic Oppen pretty-printer: a margin of 78 columns,
// boxes that break consistently (all their breaks, or none) or inconsistently (only where a line
// would overflow), and breaks that print as a space or as a line end plus indentation. Sizes are
// counted in bytes, as the host counts them.
class Layout {
 public:
  explicit Layout(std::string& out) : out_(out) {}

  void word(std::string_view s) {
    if (scan_.empty()) return print_string(s);
    push({Entry::Str, s, 0, 0, false, long(s.size())});
    right_total_ += long(s.size());
    check_stream();
  }
  void space() { brk(1, 0); }
  void brk(long blank, long offset) {
    if (scan_.empty()) {
      left_total_ = right_total_ = 1;
      clear();
    } else {
      check_stack(0);
    }
    scan_.push_back(push({Entry::Break, {}, offset, blank, false, -right_total_}));
    right_total_ += blank;
  }
  // A box whose content is indented by `indent` past the current indentation when it breaks.
  void begin(long indent, bool consistent) {
    if (scan_.empty()) {
      left_total_ = right_total_ = 1;
      clear();
    }
    scan_.push_back(push({Entry::Begin, {}, indent, 0, consistent, -right_total_}));
  }
  void end() {
    if (scan_.empty()) return print_end();
    scan_.push_back(push({Entry::End, {}, 0, 0, false, -1}));
  }
  void finish() {
    if (!scan_.empty()) {
      check_stack(0);
      advance_left();
    }
  }

 private:
  static constexpr long kMargin = 78;
  static constexpr long kMinSpace = 60;
  static constexpr long kInfinity = 0xffff;

  struct Entry {
    enum Kind : uint8_t { Str, Break, Begin, End } kind;
    std::string_view text;
    long offset;  // break: indentation change; begin: the box's indentation
    long blank;   // break: spaces when it does not break
    bool consistent;
    long size;
  };
  struct Frame {
    bool fits;
    bool consistent;
    long indent;  // to restore at the end of the box
  };

  // The buffer is a queue addressed by absolute index: entry `i` lives at `buf_[i - first_]`.
  size_t push(const Entry& e) {
    buf_.push_back(e);
    return first_ + buf_.size() - 1 - head_;
  }
  Entry& at(size_t i) { return buf_[head_ + (i - first_)]; }
  bool buf_empty() const { return head_ == buf_.size(); }
  void clear() {
    first_ += buf_.size() - head_;
    buf_.clear();
    head_ = 0;
  }
  Entry pop_first() {
    Entry e = buf_[head_++];
    ++first_;
    if (head_ == buf_.size()) buf_.clear(), head_ = 0;
    return e;
  }

  void check_stream() {
    while (right_total_ - left_total_ > space_) {
      if (!scan_.empty() && scan_.front() == first_) {
        scan_.erase(scan_.begin());
        buf_[head_].size = kInfinity;
      }
      advance_left();
      if (buf_empty()) break;
    }
  }

  void advance_left() {
    while (!buf_empty() && buf_[head_].size >= 0) {
      Entry e = pop_first();
      switch (e.kind) {
        case Entry::Str:
          left_total_ += long(e.text.size());
          print_string(e.text);
          break;
        case Entry::Break:
          left_total_ += e.blank;
          print_break(e);
          break;
        case Entry::Begin:
          print_begin(e);
          break;
        case Entry::End:
          print_end();
          break;
      }
    }
  }

  void check_stack(long depth) {
    while (!scan_.empty()) {
      Entry& e = at(scan_.back());
      if (e.kind == Entry::Begin) {
        if (depth == 0) break;
        scan_.pop_back();
        e.size += right_total_;
        --depth;
      } else if (e.kind == Entry::End) {
        scan_.pop_back();
        e.size = 1;
        ++depth;
      } else {
        scan_.pop_back();
        e.size += right_total_;
        if (depth == 0) break;
      }
    }
  }

  void print_begin(const Entry& e) {
    if (e.size > space_) {
      frames_.push_back({false, e.consistent, indent_});
      indent_ += e.offset;
    } else {
      frames_.push_back({true, false, indent_});
    }
  }
  void print_end() {
    if (frames_.empty()) return;
    indent_ = frames_.back().indent;
    frames_.pop_back();
  }
  void print_break(const Entry& e) {
    bool fits = true;
    if (frames_.empty())
      fits = e.size <= space_;  // the outermost level breaks inconsistently
    else if (!frames_.back().fits)
      fits = !frames_.back().consistent && e.size <= space_;
    if (fits) {
      pending_ += e.blank;
      space_ -= e.blank;
    } else {
      out_ += '\n';
      long indent = indent_ + e.offset;
      pending_ = indent;
      space_ = kMargin - indent > kMinSpace ? kMargin - indent : kMinSpace;
    }
  }
  void print_string(std::string_view s) {
    if (pending_ > 0) out_.append(size_t(pending_), ' ');
    pending_ = 0;
    out_ += s;
    space_ -= long(s.size());
  }

  std::string& out_;
  std::vector<Entry> buf_;
  size_t head_ = 0;   // buf_[head_] is the first live entry
  size_t first_ = 0;  // its absolute index
  std::vector<size_t> scan_;
  std::vector<Frame> frames_;
  long space_ = kMargin;
  long left_total_ = 0;
  long right_total_ = 0;
  long indent_ = 0;
  long pending_ = 0;
};

class Printer {
 public:
  Printer(std::string& out, uint16_t edition) : out_(out), edition_(edition) {}
  void finish() { out_.finish(); }

  // Iterative, with one frame per open group: token streams nest as deep as their input does.
  void stream(std::span<const Tok> all) {
    struct Frame {
      std::span<const Tok> ts;
      size_t i;
      Unit prev;
      bool have_prev;
      const Tok* group;  // the group whose content this is; null at the top
    };
    std::vector<Frame> stack{{all, 0, {}, false, nullptr}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.i >= f.ts.size()) {
        const Tok* g = f.group;
        bool empty = f.ts.empty();
        stack.pop_back();
        if (g) close_group(*g, empty);
        continue;
      }
      Unit u = next_unit(f.ts, f.i);
      if (f.have_prev &&
          ((f.prev.alone && space_between(f.ts, f.prev, u)) || would_fuse(f.ts, f.prev, u)))
        out_.space();
      f.prev = u;
      f.have_prev = true;
      f.i = u.end;
      if (u.kind != Unit::Group) {
        for (size_t k = u.first; k < u.end; ++k) out_.word(f.ts[k].text());
        continue;
      }
      const Tok& g = f.ts[u.first];
      std::span<const Tok> inner = f.ts.subspan(u.first + 1, g.group_size());
      open_group(g, inner.empty());
      stack.push_back({inner, 0, {}, false, &g});  // `f` is not used after this
    }
  }

 private:
  static Unit next_unit(std::span<const Tok> ts, size_t i) {
    const Tok& t = ts[i];
    switch (t.kind) {
      case TokKind::Group:
        return {Unit::Group, i, tree_end(ts, i), {}, true};
      case TokKind::Ident:
        return {Unit::Ident, i, i + 1, {}, true};
      case TokKind::Literal:
        return {Unit::Literal, i, i + 1, {}, true};
      case TokKind::Punct:
        break;
    }
    if (t.punct() == '\'' && t.joint() && i + 1 < ts.size() && ts[i + 1].is_ident())
      return {Unit::Lifetime, i, i + 2, {}, true};
    std::string_view op = t.text();
    size_t j = i;
    while (ts[j].joint() && j + 1 < ts.size() && ts[j + 1].is_punct()) {
      std::string_view g = glue_operator(op, ts[j + 1].punct());
      if (g.empty()) break;
      op = g;
      ++j;
    }
    return {Unit::Op, i, j + 1, op, !ts[j].joint()};
  }

  // The host's rules; its keywords are those of the edition the tokens are written in.
  bool space_between(std::span<const Tok> ts, const Unit& a, const Unit& b) const {
    bool a_punct = a.kind == Unit::Op, b_punct = b.kind == Unit::Op;
    if (a_punct && a.op == "." && !b_punct) return false;                    // `x.y`, `t.0`
    if (a_punct && a.op == "$" && b.kind == Unit::Ident) return false;       // `$e`
    if (!a_punct && b_punct && (b.op == "," || b.op == ";" || b.op == "."))  // `f(a, b);`
      return false;
    if (a.kind == Unit::Ident && b.kind == Unit::Group && ts[b.first].delim() == Delim::Paren) {
      const Tok& id = ts[a.first];
      std::string_view w = id.text();
      if (id.raw() || !is_keyword(w, edition_) || keyword_has(w, keywords::Tight)) return false;
    }
    if (a.kind == Unit::Ident && b_punct && b.op == "!") {  // `println!`, but `if !x`
      const Tok& id = ts[a.first];
      if (id.raw() || !is_keyword(id.text(), edition_)) return false;
    }
    if (a_punct && a.op == "#" && b.kind == Unit::Group && ts[b.first].delim() == Delim::Bracket)
      return false;  // `#[attr]`
    return true;
  }

  // The host's rules print the integer `1` and a `.` as `1.`, which lexes again as a float: `1 . 0`
  // would come back as `1.0`, `t.0 .1` as `t.0.1`, `1. .x` as `1..x`. Such pairs get a space, so
  // that printed tokens always lex back to themselves; `1.foo()` keeps its form.
  static bool would_fuse(std::span<const Tok> ts, const Unit& a, const Unit& b) {
    if (a.kind != Unit::Literal || b.kind != Unit::Op || b.op != ".") return false;
    std::string_view lit = ts[a.first].text();
    if (lit.back() == '.') return true;
    if (b.end < ts.size() && ts[b.end].is_ident()) return false;
    auto digits = [](std::string_view d, bool hex) {
      for (char c : d)
        if (!((c >= '0' && c <= '9') || c == '_' ||
              (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))))
          return false;
      return true;
    };
    if (lit.size() > 2 && lit[0] == '0' && (lit[1] == 'x' || lit[1] == 'o' || lit[1] == 'b'))
      return digits(lit.substr(2), lit[1] == 'x');
    return lit[0] >= '0' && lit[0] <= '9' && digits(lit, false);
  }

  // A brace group is a consistent box indented by four: `{`, a break, the content, a break that
  // undoes the indentation, `}`. Other groups keep their content tight against the delimiters.
  void open_group(const Tok& g, bool empty) {
    static constexpr std::string_view kOpen[] = {"(", "{", "[", ""};
    if (g.delim() == Delim::Brace) {
      out_.begin(4, true);
      out_.word("{");
      if (!empty) out_.space();
    } else {
      out_.word(kOpen[int(g.delim())]);
    }
    out_.begin(0, false);
  }
  void close_group(const Tok& g, bool empty) {
    static constexpr std::string_view kClose[] = {")", "}", "]", ""};
    out_.end();
    if (g.delim() == Delim::Brace) {
      if (!empty) out_.brk(1, -4);
      out_.word("}");
      out_.end();
    } else {
      out_.word(kClose[int(g.delim())]);
    }
  }

  Layout out_;
  uint16_t edition_;
};

}  // namespace

std::string to_string(std::span<const Tok> ts) { return to_string(ts, kDefaultEdition); }

std::string to_string(std::span<const Tok> ts, uint16_t edition) {
  std::string out;
  Printer p(out, edition);
  p.stream(ts);
  p.finish();
  return out;
}

}  // namespace vi
