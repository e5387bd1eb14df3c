// The argument loop of `#[instrument(...)]`, its `K = value` forms, the token tests of the argument
// grammar, and the record's own operations (target, copy).
#include "attr/args.h"

#include <array>

#include "attr/arg_parser.h"

namespace vi::attr {

// ---- token tests --------------------------------------------------------------------------------

bool is_str_lit(const Tok& t) {
  if (!t.is_literal() || t.len == 0) return false;
  std::string_view s = t.text();
  return s[0] == '"' || (s.size() > 1 && s[0] == 'r' && (s[1] == '"' || s[1] == '#'));
}

bool is_int_lit(const Tok& t) {
  if (!t.is_literal() || t.len == 0) return false;
  std::string_view s = t.text();
  if (s[0] < '0' || s[0] > '9') return false;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) return true;
  size_t i = 0;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_')) ++i;
  if (i == s.size()) return true;
  // `1.0`, `1e5`, `1E-3` and the float suffixes make a float literal.
  if (s[i] == '.' || s[i] == 'e' || s[i] == 'E') return false;
  std::string_view suffix = s.substr(i);
  return suffix != "f32" && suffix != "f64" && suffix != "f16" && suffix != "f128";
}

std::optional<uint64_t> int_lit_value(std::string_view s) {
  unsigned radix = 10;
  size_t i = 0;
  if (s.size() > 1 && s[0] == '0') {
    if (s[1] == 'x') radix = 16, i = 2;
    if (s[1] == 'o') radix = 8, i = 2;
    if (s[1] == 'b') radix = 2, i = 2;
  }
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '_') continue;
    unsigned d;
    if (ch >= '0' && ch <= '9')
      d = unsigned(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      d = unsigned(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      d = unsigned(ch - 'A' + 10);
    else
      break;
    if (d >= radix) break;  // the suffix starts here (`1u8`, `0b1i32`)
    if (v > (UINT64_MAX - d) / radix) return std::nullopt;
    v = v * radix + d;
  }
  return v;
}

namespace {
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
}  // namespace

std::string str_lit_value(std::string_view s) {
  std::string out;
  if (!s.empty() && s[0] == 'r') {
    size_t hashes = 0;
    while (1 + hashes < s.size() && s[1 + hashes] == '#') ++hashes;
    size_t begin = 2 + hashes;  // after `r#..#"`
    for (size_t i = begin; i < s.size(); ++i) {
      if (s[i] != '"') continue;
      size_t h = 0;
      while (h < hashes && i + 1 + h < s.size() && s[i + 1 + h] == '#') ++h;
      if (h == hashes) return std::string(s.substr(begin, i - begin));
    }
    return std::string(s.substr(begin));
  }
  // The lexer only hands over well-formed literals, so escapes are not validated here.
  for (size_t i = 1; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '"') break;
    if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // CRLF reads as LF
    if (ch != '\\' || i + 1 >= s.size()) {
      out += ch;
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
        out += '\\';
        break;
      case '\'':
        out += '\'';
        break;
      case '"':
        out += '"';
        break;
      case 'x':
        if (i + 2 < s.size()) {
          out += char(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
          i += 2;
        }
        break;
      case 'u': {
        uint32_t cp = 0;
        size_t j = i + 2;  // after `u{`
        for (; j < s.size() && s[j] != '}'; ++j)
          if (s[j] != '_') cp = cp * 16 + uint32_t(hex_digit(s[j]));
        append_utf8(out, cp);
        i = j;
        break;
      }
      case '\n':
      case '\r':
        // A line continuation: the newline and the whitespace that follows vanish.
        while (i + 1 < s.size() &&
               (s[i + 1] == ' ' || s[i + 1] == '\t' || s[i + 1] == '\n' || s[i + 1] == '\r'))
          ++i;
        break;
      default:
        out += e;
    }
  }
  return out;
}

// ---- the argument loop --------------------------------------------------------------------------

namespace {

bool is_comma(const Tok& t) { return t.is_punct(','); }

// The alternatives of the loop (args.def), in the order they are tested.
enum class Alt : uint8_t {
#define VI_ARG_KEYWORD(alt, word) alt,
#define VI_ARG_TOKEN(alt, display, test) alt,
#include "attr/args.def"
#undef VI_ARG_KEYWORD
#undef VI_ARG_TOKEN
  None
};

struct AltTest {
  std::string_view display;
  const kw::Keyword* keyword;  // null: tested with `test`
  bool (*test)(const Tok&);
};

// Indexed by Alt: both are expanded from the same rows.
constexpr AltTest kAlts[] = {
#define VI_ARG_KEYWORD(alt, word) {kw::word.display, &kw::word, nullptr},
#define VI_ARG_TOKEN(alt, display, test) {display, nullptr, test},
#include "attr/args.def"
#undef VI_ARG_KEYWORD
#undef VI_ARG_TOKEN
};
static_assert(std::size(kAlts) == size_t(Alt::None));

bool alt_matches(const AltTest& alt, const Tok& t) {
  return alt.keyword ? t.is_ident(alt.keyword->word) : alt.test(t);
}

Alt classify(const Tok& t) {
  for (size_t i = 0; i < std::size(kAlts); ++i)
    if (alt_matches(kAlts[i], t)) return Alt(i);
  return Alt::None;
}

// The error for a token that starts no argument: every alternative tested, none matched.
ParseError unrecognized(const Cursor& c) {
  Lookahead look(c);
  for (const AltTest& alt : kAlts)
    look.peek(alt.display, [&](const Tok& t) { return alt_matches(alt, t); });
  return look.error();
}

std::string only_single(std::string_view display) {
  return "expected only a single " + std::string(display) + " argument";
}

}  // namespace

bool ArgParser::args(Cursor& c, InstrumentArgs& out) {
  while (!c.eof()) {
    switch (classify(c.tok())) {
      case Alt::Name: {
        if (out.name) return fail(c.error(only_single(kw::name.display)));
        out.name_at = c.tok().span;
        StrArg<kw::name> a;
        if (!str_arg(c, a)) return false;
        out.name = a.value;
        break;
      }
      case Alt::LitStr:
        if (out.name) return fail(c.error(only_single(kw::name.display)));
        out.name_at = c.tok().span;
        out.name.emplace();
        if (!lit_str_or_ident(c, *out.name)) return false;
        break;
      case Alt::Target: {
        if (out.target) return fail(c.error(only_single(kw::target.display)));
        StrArg<kw::target> a;
        if (!str_arg(c, a)) return false;
        out.target = a.value;
        break;
      }
      case Alt::Parent: {
        if (out.parent) return fail(c.error(only_single(kw::parent.display)));
        ExprArg<kw::parent> a;
        if (!expr_arg(c, a)) return false;
        out.parent = a.value;
        break;
      }
      case Alt::FollowsFrom: {
        if (out.follows_from) return fail(c.error(only_single(kw::follows_from.display)));
        ExprArg<kw::follows_from> a;
        if (!expr_arg(c, a)) return false;
        out.follows_from = a.value;
        break;
      }
      case Alt::Level: {
        if (out.level) return fail(c.error(only_single(kw::level.display)));
        Level l;
        if (!level(c, l)) return false;
        out.level = l;
        break;
      }
      case Alt::Skip: {
        if (!out.skips.empty()) return fail(c.error(only_single(kw::skip.display)));
        if (out.skip_all) return fail(c.error("expected either `skip` or `skip_all` argument"));
        Skips s;
        if (!skips(c, s)) return false;
        out.skips = std::move(s);
        break;
      }
      case Alt::SkipAll:
        if (out.skip_all) return fail(c.error(only_single(kw::skip_all.display)));
        if (!out.skips.empty())
          return fail(c.error("expected either `skip` or `skip_all` argument"));
        c.bump();
        out.skip_all = true;
        break;
      case Alt::Fields: {
        if (out.fields) return fail(c.error(only_single(kw::fields.display)));
        Fields f;
        if (!fields(c, f)) return false;
        out.fields = std::move(f);
        break;
      }
      case Alt::Err:
      case Alt::Ret: {
        // No duplicate check: a later `err` / `ret` replaces the earlier options.
        bool is_err = c.tok().is_ident(kw::err.word);
        const SpanId keyword_span = c.tok().span;
        c.bump();
        EventArgs e;
        if (!event_args(c, e)) return false;
        e.span = keyword_span;
        (is_err ? out.err_options : out.ret_options) = e;
        break;
      }
      case Alt::Comma:
        c.bump();
        break;
      case Alt::None:
        // Not an error: collected for a warning, and the token tree is skipped.
        out.unrecognized_input.push_back(unrecognized(c));
        c.bump();
        break;
    }
  }
  if (leftover_) return fail(std::move(*leftover_));
  return true;
}

bool ArgParser::keyword(Cursor& c, const kw::Keyword& k) {
  if (!c.is_ident(k.word)) return fail(c.error("expected " + std::string(k.display)));
  c.bump();
  return true;
}

bool ArgParser::eq(Cursor& c) {
  if (!c.is_punct('=')) return fail_punct(c, "expected `=`");
  c.bump();
  return true;
}

bool ArgParser::expr(Cursor& c, ast::Node*& out) {
  Parser p(arena_, c);
  p.set_edition(edition_);
  out = p.parse_expr();
  if (!out) return fail(p.take_error());
  c = p.cursor();
  return true;
}

bool ArgParser::lit_str_or_ident(Cursor& c, LitStrOrIdent& out) {
  if (!c.eof() && is_str_lit(c.tok())) {
    out = {LitStrOrIdent::Kind::LitStr, c.tok()};
    c.bump();
    return true;
  }
  if (c.eof() || !c.tok().is_ident()) return fail(c.error("expected identifier"));
  if (is_keyword(c.tok().text()))
    return fail(
        c.error("expected identifier, found keyword `" + std::string(c.tok().text()) + "`"));
  out = {LitStrOrIdent::Kind::Ident, c.tok()};
  c.bump();
  return true;
}

void ArgParser::note_leftover(const Cursor& inner, char close) {
  if (inner.eof() || leftover_) return;
  leftover_ = ParseError(inner.here(), std::string("unexpected token, expected `") + close + "`");
}

namespace {

// `a`, `a::b`, `::a::b`: identifiers joined by `::`, nothing else.
bool plain_path(std::span<const Tok> ts) {
  size_t i = 0;
  if (ts.size() >= 2 && ts[0].is_punct(':') && ts[0].joint() && ts[1].is_punct(':')) i = 2;
  while (i < ts.size() && ts[i].is_ident()) {
    if (++i == ts.size()) return true;
    if (i + 2 >= ts.size() || !ts[i].is_punct(':') || !ts[i].joint() || !ts[i + 1].is_punct(':'))
      return false;
    i += 2;
  }
  return false;
}

// An invisible group that holds one literal or a plain path (possibly inside further invisible
// groups): the form in which the compiler hands over a `$x:literal`, `$x:expr` or `$x:path`
// fragment that a declarative macro forwarded into the attribute. Neither content can mean
// something else without its group, so the argument grammar reads it as written there.
bool transparent_group(std::span<const Tok> ts, size_t i) {
  if (!ts[i].is_group(Delim::None)) return false;
  std::span<const Tok> inner = ts.subspan(i + 1, ts[i].group_size());
  // A fragment forwarded through a few macros sits in as many groups. The bound keeps the test
  // cheap on hostile input that nests invisible groups deeply (those stay groups).
  for (int depth = 0; depth < 8 && !inner.empty() && inner[0].is_group(Delim::None) &&
                      tree_end(inner, 0) == inner.size();
       ++depth)
    inner = inner.subspan(1);
  if (inner.size() == 1 && inner[0].is_literal()) return true;
  return plain_path(inner);
}

bool has_transparent_group(std::span<const Tok> ts) {
  for (size_t i = 0; i < ts.size(); ++i)
    if (transparent_group(ts, i)) return true;
  return false;
}

// `ts` with every transparent group replaced by its content; other groups are kept. One pass over
// the flat stream, with the groups still open on a stack, so the nesting costs no native stack.
void unwrap_transparent(Arena& a, std::span<const Tok> ts, TokenBuf& out) {
  struct Open {
    size_t at;   // the group's index in `out`
    size_t end;  // one past its content in `ts`
  };
  ArenaVec<Open> open(a);
  for (size_t i = 0; i <= ts.size(); ++i) {
    while (!open.empty() && open.back().end == i) {
      out.close_group(open.back().at);
      open.pop_back();
    }
    if (i == ts.size()) break;
    if (!ts[i].is_group()) {
      out.push(ts[i]);
    } else if (!transparent_group(ts, i)) {
      open.push_back({out.size(), tree_end(ts, i)});
      out.push(ts[i]);
    }
  }
}

}  // namespace

std::optional<InstrumentArgs> parse_args(Arena& a, std::span<const Tok> toks, ParseError& err) {
  TokenBuf unwrapped(a);
  if (has_transparent_group(toks)) {
    unwrap_transparent(a, toks, unwrapped);
    toks = unwrapped.all();
  }
  ArgParser p(a);
  Cursor c(toks);
  InstrumentArgs args;
  if (p.args(c, args)) return args;
  err = p.take_error();
  // Arguments that do not read as 2021's may be 2015's (`fields(n = async + 1)` where `async` is a
  // name); the error reported is 2021's.
  ArgParser old(a);
  old.set_edition(2015);
  Cursor again(toks);
  InstrumentArgs old_args;
  if (old.args(again, old_args)) return old_args;
  return std::nullopt;
}

// ---- the record ---------------------------------------------------------------------------------

void InstrumentArgs::target_tokens(TokenBuf& out) const {
  if (target) return target->to_tokens(out);
  out.push(Tok::ident("module_path", kCallSite));
  out.push(Tok::punct('!', kCallSite));
  out.close_group(out.open_group(Delim::Paren));
}

namespace {
Level copy_level(Arena& a, const Level& l) {
  Level c = l;
  if (l.path) c.path = ast::deep_copy(a, l.path);
  return c;
}
std::optional<EventArgs> copy_event(Arena& a, const std::optional<EventArgs>& e) {
  if (!e) return std::nullopt;
  EventArgs c = *e;
  if (e->level) c.level = copy_level(a, *e->level);
  return c;
}
}  // namespace

InstrumentArgs InstrumentArgs::deep_copy(Arena& a) const {
  InstrumentArgs c = *this;
  if (level) c.level = copy_level(a, *level);
  if (parent) c.parent = ast::deep_copy(a, parent);
  if (follows_from) c.follows_from = ast::deep_copy(a, follows_from);
  if (fields) {
    for (Field& f : c.fields->items) {
      if (f.value) f.value = ast::deep_copy(a, f.value);
      if (f.name.braced) f.name.braced = ast::deep_copy(a, f.name.braced);
    }
  }
  c.err_options = copy_event(a, err_options);
  c.ret_options = copy_event(a, ret_options);
  return c;
}

}  // namespace vi::attr
