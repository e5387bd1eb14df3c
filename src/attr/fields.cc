// `fields(...)` and `skip(...)`: their parsers, and the custom fields in the form the span macro
// takes.
#include "attr/arg_parser.h"
#include "attr/args.h"

namespace vi::attr {

// Takes keywords too: unlike lit_str_or_ident there is no is_keyword test, so `self` or `type` can
// name a field or a skipped argument.
bool ArgParser::any_ident(Cursor& c, Tok& out) {
  if (c.eof() || !c.tok().is_ident()) return fail(c.error("expected ident"));
  out = c.tok();
  c.bump();
  return true;
}

// Keeps `commas` the same length as `items`: `fields(a, b)` stores one comma token and one empty
// entry, `fields(a, b,)` stores two tokens. Empty parentheses succeed with both lists empty.
bool ArgParser::fields(Cursor& c, Fields& out) {
  if (!keyword(c, kw::fields)) return false;
  if (!c.is_group(Delim::Paren)) return fail(c.error("expected parentheses"));
  Cursor g = c.inner();
  // `g` walks the group's content on its own, so the outer cursor can already step past the whole
  // group.
  c.bump();
  while (!g.eof()) {
    Field f;
    if (!field(g, f)) return false;
    out.items.push_back(std::move(f));
    if (g.eof()) {
      out.commas.emplace_back();
      break;
    }
    if (!g.is_punct(',')) return fail_punct(g, "expected `,`");
    out.commas.emplace_back(g.tok());
    g.bump();
  }
  return true;
}

bool ArgParser::field(Cursor& c, Field& out) {
  auto sigil = [&](Cursor& cc) {
    if (cc.is_punct('%')) {
      out.kind = FieldKind::Display;
      cc.bump();
    } else if (cc.is_punct('?')) {
      out.kind = FieldKind::Debug;
      cc.bump();
    }
  };
  out.kind = FieldKind::Value;
  sigil(c);
  if (c.is_group(Delim::Brace)) {
    out.name.kind = FieldName::Kind::Braced;
    out.name.brace_tok = c.tok();
    Cursor g = c.inner();
    c.bump();
    if (!expr(g, out.name.braced)) return false;
    // Tokens left after the braced expression do not fail here. The first such leftover is kept,
    // and args reports it only once its loop has ended, so a hard error met later wins.
    note_leftover(g, '}');
  } else {
    out.name.kind = FieldName::Kind::Dotted;
    Tok id;
    if (!any_ident(c, id)) return false;
    out.name.dotted.push_back(id);
    while (c.is_punct('.')) {
      // Identifiers and dots alternate and an identifier must follow each dot, so the list starts
      // and ends with one, as first_ident and last_ident need. `a.b` stores three tokens.
      out.name.dotted.push_back(c.tok());
      c.bump();
      if (!any_ident(c, id)) return false;
      out.name.dotted.push_back(id);
    }
  }
  if (c.is_punct('=')) {
    c.bump();
    sigil(c);  // a sigil after `=` overrides the one before the name
    return expr(c, out.value);
  }
  return true;
}

// An empty list and a trailing comma are both accepted; `a b` fails at `b` for want of a comma.
bool ArgParser::ident_list(Cursor& c, std::vector<Tok>& out) {
  while (!c.eof()) {
    Tok id;
    if (!any_ident(c, id)) return false;
    out.push_back(id);
    if (c.eof()) break;
    if (!c.is_punct(',')) return fail_punct(c, "expected `,`");
    c.bump();
  }
  return true;
}

bool ArgParser::skips(Cursor& c, Skips& out) {
  if (!keyword(c, kw::skip)) return false;
  if (!c.is_group(Delim::Paren)) return fail(c.error("expected parentheses"));
  Cursor g = c.inner();
  c.bump();
  std::vector<Tok> idents;
  if (!ident_list(g, idents)) return false;
  // Duplicates are looked for only once the whole list has been read.
  for (const Tok& id : idents) {
    // `out` holds only the names before this one, so the error points at the repeat: the second
    // `a` in `skip(a, b, a)`. In `skip(a, a, 1)` the bad token `1` is reported instead.
    if (out.contains(id.text()))
      return fail(ParseError(id.span, "tried to skip the same field twice"));
    out.idents.push_back(id);
  }
  return true;
}

bool Skips::contains(std::string_view text) const {
  for (const Tok& t : idents)
    if (t.text() == text) return true;
  return false;
}

namespace {

void sigil_token(FieldKind k, TokenBuf& out) {
  if (k == FieldKind::Debug) out.push(Tok::punct('?', kCallSite));
  if (k == FieldKind::Display) out.push(Tok::punct('%', kCallSite));
}

// With a value, the sigil is written after `=` wherever the source had it: `?x = y` comes out as
// `x = ?y`.
void field_tokens(const Field& f, TokenBuf& out) {
  if (f.value) {
    f.name.to_tokens(out);
    out.push(Tok::punct('=', kCallSite));
    sigil_token(f.kind, out);
    ast::print(f.value, out);
  } else if (f.kind == FieldKind::Value) {
    // A field declared now and recorded later.
    f.name.to_tokens(out);
    out.push(Tok::punct('=', kCallSite));
    // The `true` joins this colon to the next one, so that the pair reads as `::`.
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("vesper", kCallSite));
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("field", kCallSite));
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("Empty", kCallSite));
  } else {
    // `?name` / `%name`: the span macro records the variable of that name.
    sigil_token(f.kind, out);
    f.name.to_tokens(out);
  }
}

}  // namespace

void FieldName::to_tokens(TokenBuf& out) const {
  if (kind == Kind::Dotted) {
    for (const Tok& t : dotted) out.push(t);
    return;
  }
  // The braces are made anew around the printed tree, so changes made to the expression since
  // parsing show in the output.
  size_t g = out.open_group(Delim::Brace);
  ast::print(braced, out);
  out.close_group(g);
}

void Fields::to_tokens(TokenBuf& out) const {
  for (size_t i = 0; i < items.size(); ++i) {
    field_tokens(items[i], out);
    // In a parsed list only the last entry can be empty, so no comma is added where the source had
    // none.
    if (i < commas.size() && commas[i]) out.push(*commas[i]);
  }
}

}  // namespace vi::attr
