// `fields(...)` and `skip(...)`: their parsers, and the custom fields in the form the span macro
// takes.
#include <functional>

#include "attr/arg_parser.h"
#include "attr/args.h"

namespace vi::attr {

bool ArgParser::any_ident(Cursor& c, Tok& out) {
  if (c.eof() || !c.tok().is_ident()) return fail(c.error("expected ident"));
  out = c.tok();
  c.bump();
  return true;
}

bool ArgParser::fields(Cursor& c, Fields& out) {
  if (!keyword(c, kw::fields)) return false;
  if (!c.is_group(Delim::Paren)) return fail(c.error("expected parentheses"));
  Cursor g = c.inner();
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
    note_leftover(g, '}');
  } else {
    out.name.kind = FieldName::Kind::Dotted;
    Tok id;
    if (!any_ident(c, id)) return false;
    out.name.dotted.push_back(id);
    while (c.is_punct('.')) {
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

void name_tokens(const FieldName& n, TokenBuf& out) {
  if (n.kind == FieldName::Kind::Dotted) {
    for (const Tok& t : n.dotted) out.push(t);
    return;
  }
  size_t g = out.open_group(Delim::Brace);
  ast::print(n.braced, out);
  out.close_group(g);
}

// `::vesper::__private::value_field().record(&(VALUE))` (`debug_field` for `?`, `display_field`
// for `%`): the helper's bound reports a value that cannot be recorded that way, once, at its call,
// whose tokens carry the span of the value's first token. The path is absolute and so resolves the
// same at any span; the parenthesis keeps the value one operand of `&`.
void recorded_value(FieldKind k, SpanId at, const std::function<void(TokenBuf&)>& value,
                    TokenBuf& out) {
  std::string_view helper = k == FieldKind::Debug     ? "debug_field"
                            : k == FieldKind::Display ? "display_field"
                                                      : "value_field";
  out.push(Tok::punct(':', at, true));
  out.push(Tok::punct(':', at));
  out.push(Tok::ident("vesper", at));
  out.push(Tok::punct(':', at, true));
  out.push(Tok::punct(':', at));
  out.push(Tok::ident("__private", at));
  out.push(Tok::punct(':', at, true));
  out.push(Tok::punct(':', at));
  out.push(Tok::ident(helper, at));
  out.close_group(out.open_group(Delim::Paren, at));
  out.push(Tok::punct('.', kCallSite));
  out.push(Tok::ident("record", kCallSite));
  size_t call = out.open_group(Delim::Paren, kCallSite);
  out.push(Tok::punct('&', kCallSite));
  size_t paren = out.open_group(Delim::Paren, kCallSite);
  value(out);
  out.close_group(paren);
  out.close_group(call);
}

void field_tokens(const Field& f, TokenBuf& out) {
  if (f.value) {
    name_tokens(f.name, out);
    out.push(Tok::punct('=', kCallSite));
    recorded_value(f.kind, ast::span_of(f.value), [&](TokenBuf& o) { ast::print(f.value, o); },
                   out);
  } else if (f.kind == FieldKind::Value) {
    // A field declared now and recorded later.
    name_tokens(f.name, out);
    out.push(Tok::punct('=', kCallSite));
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("vesper", kCallSite));
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("field", kCallSite));
    out.push(Tok::punct(':', kCallSite, true));
    out.push(Tok::punct(':', kCallSite));
    out.push(Tok::ident("Empty", kCallSite));
  } else if (f.name.kind == FieldName::Kind::Braced) {
    // `?{..}` without a value: the span macro's own error.
    out.push(Tok::punct(f.kind == FieldKind::Debug ? '?' : '%', kCallSite));
    name_tokens(f.name, out);
  } else {
    // `?name` / `%name`: the variable of that name (`a.b` for `?a.b`), recorded as the field `name`.
    name_tokens(f.name, out);
    out.push(Tok::punct('=', kCallSite));
    recorded_value(f.kind, f.name.first_ident().span, [&](TokenBuf& o) { name_tokens(f.name, o); },
                   out);
  }
}

}  // namespace

void Fields::to_tokens(TokenBuf& out) const {
  for (size_t i = 0; i < items.size(); ++i) {
    field_tokens(items[i], out);
    if (i < commas.size() && commas[i]) out.push(*commas[i]);
  }
}

}  // namespace vi::attr
