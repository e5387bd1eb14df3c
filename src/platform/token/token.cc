// Token model helpers: storage for punctuation text and the host-style printer.
#include "platform/token/token.h"

#include <string>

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

namespace {

// The host prints a stream by first gluing joint punctuation into operators (`::`, `..=`, `->`),
// then putting a space after every token that is not joint, except between the pairs listed in
// `space_between`. `glue` follows the host's operator table: the result, or "" when the two do not
// form one operator.
std::string_view glue(std::string_view op, char c) {
  static constexpr struct {
    const char* op;
    char c;
    const char* out;
  } kGlue[] = {
      {"=", '=', "=="},   {"=", '>', "=>"},   {"<", '=', "<="},   {"<", '<', "<<"},
      {"<", '-', "<-"},   {"<<", '=', "<<="}, {">", '=', ">="},   {">", '>', ">>"},
      {">>", '=', ">>="}, {"!", '=', "!="},   {"+", '=', "+="},   {"-", '=', "-="},
      {"*", '=', "*="},   {"/", '=', "/="},   {"%", '=', "%="},   {"^", '=', "^="},
      {"&", '=', "&="},   {"|", '=', "|="},   {"&", '&', "&&"},   {"|", '|', "||"},
      {"-", '>', "->"},   {".", '.', ".."},   {"..", '.', "..."}, {"..", '=', "..="},
      {":", ':', "::"},
  };
  for (const auto& g : kGlue)
    if (g.c == c && op == g.op) return g.out;
  return {};
}

// Keywords and reserved words of the 2021 edition (and `_`): before a parenthesis they are followed
// by a space, except `fn`, `Self` and `pub`.
bool is_reserved(std::string_view w) {
  static constexpr const char* kWords[] = {
      "_",       "Self",    "fn",     "pub",    "as",    "break",    "const", "continue",
      "crate",   "else",    "enum",   "extern", "false", "for",      "if",    "impl",
      "in",      "let",     "loop",   "match",  "mod",   "move",     "mut",   "ref",
      "return",  "self",    "static", "struct", "super", "trait",    "true",  "type",
      "unsafe",  "use",     "where",  "while",  "async", "await",    "dyn",   "abstract",
      "become",  "box",     "do",     "final",  "macro", "override", "priv",  "typeof",
      "unsized", "virtual", "yield",  "try",
  };
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// One printed unit: an operator glued from joint puncts, a lifetime, or a single token tree.
struct Unit {
  enum Kind : uint8_t { Op, Lifetime, Ident, Literal, Group } kind;
  size_t first, end;    // token range [first, end) at this level
  std::string_view op;  // for Op: the glued operator text
  bool alone;           // not joint to the next unit
};

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  void stream(std::span<const Tok> ts) {
    bool have_prev = false;
    Unit prev{};
    for (size_t i = 0; i < ts.size();) {
      Unit u = next_unit(ts, i);
      if (have_prev && ((prev.alone && space_between(ts, prev, u)) || would_fuse(ts, prev, u)))
        out_ += ' ';
      print_unit(ts, u);
      prev = u;
      have_prev = true;
      i = u.end;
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
      std::string_view g = glue(op, ts[j + 1].punct());
      if (g.empty()) break;
      op = g;
      ++j;
    }
    return {Unit::Op, i, j + 1, op, !ts[j].joint()};
  }

  static bool space_between(std::span<const Tok> ts, const Unit& a, const Unit& b) {
    bool a_punct = a.kind == Unit::Op, b_punct = b.kind == Unit::Op;
    if (a_punct && a.op == "." && !b_punct) return false;                    // `x.y`, `t.0`
    if (a_punct && a.op == "$" && b.kind == Unit::Ident) return false;       // `$e`
    if (!a_punct && b_punct && (b.op == "," || b.op == ";" || b.op == "."))  // `f(a, b);`
      return false;
    if (a.kind == Unit::Ident && b.kind == Unit::Group && ts[b.first].delim() == Delim::Paren) {
      const Tok& id = ts[a.first];
      std::string_view w = id.text();
      if (id.raw() || !is_reserved(w) || w == "fn" || w == "Self" || w == "pub") return false;
    }
    if (a.kind == Unit::Ident && b_punct && b.op == "!") {  // `println!`, but `if !x`
      const Tok& id = ts[a.first];
      if (id.raw() || !is_reserved(id.text())) return false;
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

  void print_unit(std::span<const Tok> ts, const Unit& u) {
    if (u.kind != Unit::Group) {
      for (size_t k = u.first; k < u.end; ++k) out_ += ts[k].text();
      return;
    }
    const Tok& g = ts[u.first];
    std::span<const Tok> inner = ts.subspan(u.first + 1, g.group_size());
    switch (g.delim()) {
      case Delim::Paren:
        out_ += '(';
        stream(inner);
        out_ += ')';
        break;
      case Delim::Bracket:
        out_ += '[';
        stream(inner);
        out_ += ']';
        break;
      case Delim::Brace:
        out_ += '{';
        if (!inner.empty()) {
          out_ += ' ';
          stream(inner);
          out_ += ' ';
        }
        out_ += '}';
        break;
      case Delim::None:
        stream(inner);
        break;
    }
  }

  std::string& out_;
};

}  // namespace

std::string to_string(std::span<const Tok> ts) {
  std::string out;
  Printer(out).stream(ts);
  return out;
}

}  // namespace vi
