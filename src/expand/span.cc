// The span expression: parameter records, the skip check, field selection, custom field renaming
// and the `::vesper::span!` invocation.
#include "expand/span.h"

#include "expand/renamer.h"
#include "platform/quote/quote.h"
#include "platform/syntax/views.h"

namespace vi::expand {

using ast::K;
using ast::Node;

namespace {

// True when a custom field takes the place of the parameter recorded as `recorded`: a dotted name
// whose first and last identifiers are both that name (`x`, or `x.y.x`, but not `x.y`).
bool replaced_by_field(const attr::InstrumentArgs& args, const Tok& recorded) {
  if (!args.fields) return false;
  for (const attr::Field& f : args.fields->items) {
    if (f.name.kind != attr::FieldName::Kind::Dotted || f.name.dotted.empty()) continue;
    const Tok& first = f.name.first_ident();
    if (same_ident(first, f.name.last_ident()) && same_ident(first, recorded)) return true;
  }
  return false;
}

// `name = ::vesper::__private::debug_param(&name),` (`value_param` for a type recorded by value).
// A type that cannot be recorded is reported at the helper's argument, the parameter's own token;
// the helper's tokens carry its span too, so that no part of the error points elsewhere. The path
// is absolute and so resolves the same at any span.
void emit_field(const ParamRecord& r, TokenBuf& out) {
  static const Template kName("$0 =");
  static const Template kByValue("::vesper::__private::value_param(&$0)");
  static const Template kByDebug("::vesper::__private::debug_param(&$0)");
  static const Template kComma(",");
  const Template& t = r.record_type == RecordType::ByValue ? kByValue : kByDebug;
  kName.emit(out, kCallSite, {Piece(r.recorded)});
  t.emit(out, r.variable.span, {Piece(r.variable)});
  kComma.emit(out, kCallSite);
}

// `NAME = ::vesper::__private::value_field(&(VALUE)),` for each custom field (`debug_field` for
// `?`, `display_field` for `%`; `?name` records the variable `name`), and
// `NAME = ::vesper::field::Empty,` for a field without a value. A value that cannot be recorded is
// reported once, at the value: the helper's tokens, the `&` and the parenthesis that keeps the
// value one operand of `&` carry the span of its first token.
void emit_custom_fields(const attr::Fields& fields, TokenBuf& out) {
  static const Template kEmpty("$0 = ::vesper::field::Empty");
  static const Template kName("$0 =");
  static const Template kHelper("::vesper::__private::$0");
  static const Template kValue("(&($0))");
  for (size_t i = 0; i < fields.items.size(); ++i) {
    const attr::Field& f = fields.items[i];
    auto name = [&](TokenBuf& o) { f.name.to_tokens(o); };
    const bool braced = f.name.kind == attr::FieldName::Kind::Braced;
    if (!f.value && (f.kind == attr::FieldKind::Value || braced)) {
      // Declared now and recorded later; `?{..}` without a value is the span macro's own error.
      if (f.kind == attr::FieldKind::Value) {
        kEmpty.emit(out, kCallSite, {Piece(name)});
      } else {
        out.push(Tok::punct(f.kind == attr::FieldKind::Debug ? '?' : '%', kCallSite));
        name(out);
      }
    } else {
      std::string_view helper = f.kind == attr::FieldKind::Debug     ? "debug_field"
                                : f.kind == attr::FieldKind::Display ? "display_field"
                                                                     : "value_field";
      auto value = [&](TokenBuf& o) {
        if (f.value)
          ast::print(f.value, o);
        else
          name(o);
      };
      SpanId at = f.value ? ast::span_of(f.value) : f.name.first_ident().span;
      kName.emit(out, kCallSite, {Piece(name)});
      kHelper.emit(out, at, {Piece(Tok::ident(helper, at))});
      kValue.emit(out, at, {Piece(value)});
    }
    if (i < fields.commas.size() && fields.commas[i]) out.push(*fields.commas[i]);
  }
}

// `compile_error!("attempting to skip non-existent parameter")`, every token at the wrong name.
void emit_skip_error(Arena& a, const Tok& name, TokenBuf& out) {
  static const Template kError("compile_error!($0)");
  Tok msg = lit_str(a, "attempting to skip non-existent parameter", name.span);
  kError.emit(out, name.span, {Piece(msg)});
}

// Rewrites every custom field value so that it names what the function binds: each recorded name
// becomes its variable (`self` -> `_self`, or the same text with the parameter's span), and with a
// self type, the type `Self` becomes that type.
void rename_field_values(Arena& a, std::span<const ParamRecord> records, attr::Fields& fields,
                         const ast::Node* impl_self_type) {
  ArenaVec<IdentAndTypesRenamer::TypeRule> rules(a);
  if (impl_self_type) rules.push_back({"Self", impl_self_type});
  ArenaVec<IdentAndTypesRenamer::IdentPair> pairs(a);
  pairs.reserve(records.size());
  for (const ParamRecord& r : records) pairs.push_back({r.recorded, r.variable});
  IdentAndTypesRenamer renamer(a, std::move(rules), std::move(pairs));
  for (attr::Field& f : fields.items)
    if (f.value) renamer.apply(f.value);
}

}  // namespace

const Tok* attr_first_token(const Node* attr) {
  const Node* bracket = attr->find_group(Delim::Bracket);
  const Node* meta = bracket ? bracket->child(0) : nullptr;
  return meta ? ast::first_token(meta) : nullptr;
}

// True when the parameter has a `#[cfg(...)]` attribute among its outer attributes.
bool has_cfg_attr(const Node* param) {
  for (const Node* c : param->children()) {
    if (!c->is(K::Attr)) break;
    const Tok* first = attr_first_token(c);
    if (first && first->is_ident("cfg")) return true;
  }
  return false;
}

void param_records(const ast::Node* params, const ast::Node* impl_self_type,
                   ArenaVec<ParamRecord>& out) {
  if (!params) return;
  ArenaVec<ParamName> names(out.get_allocator());
  for (const Node* p : params->children()) {
    if (ast::view::SelfParam receiver(p); receiver) {
      // The `self` token's own span, not the receiver's first token: in `&$s` written by a
      // declarative macro, `&` has the macro's hygiene and a `self` there would not resolve.
      const Node* kw = receiver.self_token();
      Tok self = Tok::ident("self", kw ? kw->tok.span : ast::span_of(p));
      out.push_back({self, self, RecordType::ByDebug});
      continue;
    }
    // Separators and a variadic `...` are no Param; the pattern-less form binds nothing.
    ast::view::Param param(p);
    const Node* pat = param.pat();
    const Node* ty = param.ty();
    if (!pat || !ty) continue;
    names.clear();
    param_names(pat, RecordType::parse_from_ty(ty), names);
    const bool conditional = has_cfg_attr(p);
    for (const ParamName& n : names) {
      Tok recorded = n.ident;
      if (impl_self_type && n.ident.text() == "_self") recorded = Tok::ident("self", n.ident.span);
      out.push_back({recorded, n.ident, n.record_type, conditional});
    }
  }
}

namespace {

// True when the span gets a field for the parameter record `r`.
bool gets_field(const ParamRecord& r, const attr::InstrumentArgs& args) {
  return !args.skip_all && !r.conditional && !args.skips.contains(r.recorded.text()) &&
         !replaced_by_field(args, r.recorded);
}

}  // namespace

bool span_expression(Arena& a, std::span<const ParamRecord> records, attr::InstrumentArgs& args,
                     const SpanParts& parts, const ast::Node* impl_self_type, TokenBuf& out) {
  // Every `skip(...)` name must be a recorded parameter; the first one that is not, in the order
  // written, replaces the whole span expression with an error at that name.
  for (const Tok& skip : args.skips.idents) {
    bool found = false;
    for (const ParamRecord& r : records) found = found || same_ident(r.recorded, skip);
    if (!found) {
      emit_skip_error(a, skip, out);
      return false;
    }
  }

  if (args.fields) rename_field_values(a, records, *args.fields, impl_self_type);

  auto parent = [&](TokenBuf& o) {
    static const Template kParent("parent: $0,");
    if (args.parent)
      kParent.emit(o, kCallSite, {Piece([&](TokenBuf& p) { ast::print(args.parent, p); })});
  };
  auto fields = [&](TokenBuf& o) {
    for (const ParamRecord& r : records)
      if (gets_field(r, args)) emit_field(r, o);
    if (args.fields) emit_custom_fields(*args.fields, o);
  };
  static const Template kSpan("::vesper::span!(target: $0, $1 $2, $3, $4)");
  kSpan.emit(
      out, kCallSite,
      {Piece(parts.target), Piece(parent), Piece(parts.level), Piece(parts.name), Piece(fields)});
  // A field of the parameter uses its variable, and so may a custom field's value renamed to it
  // (`self.0` to `_self.0`).
  for (const ParamRecord& r : records) {
    std::string_view name = r.variable.text();
    if (name.starts_with("r#")) name.remove_prefix(2);
    if (!name.starts_with('_')) continue;
    if (gets_field(r, args)) return true;
    if (args.fields && !same_ident(r.recorded, r.variable)) return true;
  }
  return false;
}

}  // namespace vi::expand
