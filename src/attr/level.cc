// Levels (`level = "debug"`, `level = 2`, `level = Level::DEBUG`) and the option lists of `err` and
// `ret`, and the framework tokens a level is emitted as.
#include <array>

#include "attr/arg_parser.h"
#include "attr/args.h"

namespace vi::attr {

namespace {

constexpr std::string_view kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or "
    "\"error\", "
    "or a number 1-5";

struct FixedLevel {
  std::string_view name;      // `level = "name"`
  std::string_view constant;  // `::vesper::Level::CONSTANT`
  uint64_t number;            // `level = number`
};

// Indexed by Level::Kind.
constexpr FixedLevel kLevels[] = {
#define VI_LEVEL(kind, name, constant, number, rank) {name, #constant, number},
#include "attr/levels.def"
#undef VI_LEVEL
};
static_assert(std::size(kLevels) == size_t(Level::Kind::Path));

// The message names every level in the table's order, and the range of the numbers.
constexpr bool names_every_level(std::string_view message) {
  size_t at = 0;
  for (const FixedLevel& l : kLevels) {
    at = message.find(l.name, at);
    if (at == std::string_view::npos || message[at - 1] != '"' ||
        message[at + l.name.size()] != '"')
      return false;
  }
  const std::string_view range = message.substr(message.rfind(' ') + 1);
  return range.size() == 3 && uint64_t(range[0] - '0') == kLevels[0].number &&
         uint64_t(range[2] - '0') == std::end(kLevels)[-1].number;
}
static_assert(names_every_level(kUnknownLevel));

// The numbers are 1 to 5 in the table's order, so `level = N` is row N - 1.
constexpr bool numbered_in_order() {
  for (size_t i = 0; i < std::size(kLevels); ++i)
    if (kLevels[i].number != i + 1) return false;
  return true;
}
static_assert(numbered_in_order());

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool plain_ident(const Tok& t) { return t.is_ident() && !is_keyword(t.text()); }

// Identifiers that may stand as a path segment besides plain ones.
bool segment_keyword(const Tok& t) { return t.is_ident() && keyword_has(t.text(), keywords::Path); }

}  // namespace

void Level::to_tokens(TokenBuf& out) const {
  if (kind == Kind::Path) return ast::print(path, out);
  out.push(Tok::punct(':', kCallSite, true));
  out.push(Tok::punct(':', kCallSite));
  out.push(Tok::ident("vesper", kCallSite));
  out.push(Tok::punct(':', kCallSite, true));
  out.push(Tok::punct(':', kCallSite));
  out.push(Tok::ident("Level", kCallSite));
  out.push(Tok::punct(':', kCallSite, true));
  out.push(Tok::punct(':', kCallSite));
  out.push(Tok::ident(kLevels[size_t(kind)].constant, kCallSite));
}

bool ArgParser::level(Cursor& c, Level& out) {
  if (!keyword(c, kw::level) || !eq(c)) return false;
  if (!c.eof() && is_str_lit(c.tok())) {
    std::string value = str_lit_value(c.tok().text());
    c.bump();
    for (size_t i = 0; i < std::size(kLevels); ++i) {
      if (iequals_ascii(value, kLevels[i].name)) {
        out = {Level::Kind(i), nullptr};
        return true;
      }
    }
    return fail(c.error(kUnknownLevel));
  }
  if (!c.eof() && is_int_lit(c.tok())) {
    std::optional<uint64_t> v = int_lit_value(c.tok().text());
    c.bump();
    if (v && *v >= 1 && *v <= std::size(kLevels)) {
      out = {Level::Kind(*v - 1), nullptr};
      return true;
    }
    return fail(c.error(kUnknownLevel));
  }
  if (!c.eof() && plain_ident(c.tok())) return level_path(c, out);
  Lookahead look(c);
  look.peek("string literal", is_str_lit);
  look.peek("integer literal", is_int_lit);
  look.peek("identifier", plain_ident);
  return fail(look.error());
}

// A type-style path: segments joined by `::`, each with optional `<...>` arguments. Unlike a type's
// path it takes no `(...)` sugar, so `compute()` stops after `compute` and leaves `()` to the
// caller.
bool ArgParser::level_path(Cursor& c, Level& out) {
  Parser p(arena_, c);
  Cursor& pc = p.cursor();
  ast::Builder& b = p.builder();
  size_t path_mark = b.mark();
  while (true) {
    size_t seg_mark = b.mark();
    if (pc.eof() || !pc.tok().is_ident()) return fail(pc.error("expected identifier"));
    if (is_keyword(pc.tok().text()) && !segment_keyword(pc.tok()))
      return fail(
          pc.error("expected identifier, found keyword `" + std::string(pc.tok().text()) + "`"));
    p.leaf();
    if (pc.is_punct('<') && !pc.is_op("<=")) {
      if (!p.generic_args()) return fail(p.take_error());
    }
    b.finish(ast::K::PathSegment, seg_mark);
    // `a::(..)` is no path segment: stop before the `::`.
    const Tok* after = pc.raw_peek(2);
    if (!pc.is_op("::") || (after && after->is_group(Delim::Paren))) break;
    p.leaf();
    p.leaf();
  }
  b.finish(ast::K::Path, path_mark);
  out = {Level::Kind::Path, b.pop()};
  c = pc;
  return true;
}

bool ArgParser::event_args(Cursor& c, EventArgs& out) {
  out = EventArgs{};
  if (!c.is_group(Delim::Paren)) return true;
  Cursor g = c.inner();
  c.bump();
  if (!event_option(g, out)) return false;
  if (g.eof()) return true;
  if (g.is_punct(',')) {
    g.bump();
    if (!event_option(g, out)) return false;
    note_leftover(g, ')');
    return true;
  }
  return fail(g.error("expected `,` or `)`"));
}

bool ArgParser::event_option(Cursor& c, EventArgs& out) {
  if (c.is_ident(kw::level.word)) {
    if (out.level) return fail(c.error("expected only a single `level` argument"));
    Level l;
    if (!level(c, l)) return false;
    out.level = l;
    return true;
  }
  if (c.eof()) return true;
  if (out.mode != FormatMode::Default)
    return fail(c.error("expected only a single format argument"));
  if (!plain_ident(c.tok())) return true;  // left for the caller to report
  const Tok& t = c.tok();
  c.bump();
  if (t.text() == "Debug") {
    out.mode = FormatMode::Debug;
  } else if (t.text() == "Display") {
    out.mode = FormatMode::Display;
  } else {
    return fail(
        ParseError(t.span, "unknown event formatting mode, expected either `Debug` or `Display`"));
  }
  return true;
}

}  // namespace vi::attr
