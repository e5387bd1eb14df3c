// The attribute's entry point: parses the arguments, reads the function precisely (whole body
// parsed) or, when its body does not parse, speculatively (body kept as tokens), and hands it to
// the generators. Errors are rendered here and nowhere else.
#include "entry/entry.h"

#include <optional>

#include "attr/args.h"
#include "entry/item_block.h"
#include "expand/async_info.h"
#include "expand/gen_function.h"
#include "expand/item_fn.h"
#include "platform/quote/quote.h"
#include "platform/syntax/parser.h"
#include "platform/syntax/views.h"

namespace vi {

namespace {

// The text of the function's identifier, as the token model prints it (`r#` kept).
std::string_view function_name(ast::view::Sig sig) {
  const ast::Node* name = sig.name();
  return name ? name->tok.text() : std::string_view();
}

// The body's brace group in the tokens of a completely parsed function: the last token tree, or
// the brace group alone inside an invisible group there (a body written as a `$body:block`).
const Tok* body_brace(std::span<const Tok> item) {
  const Tok* last = nullptr;
  for (size_t i = 0; i < item.size(); i = tree_end(item, i)) last = &item[i];
  if (last && last->is_group(Delim::None) && last->group_size() > 0) ++last;
  return last && last->is_group(Delim::Brace) ? last : nullptr;
}

// The grouped fragments of the expressions among the arguments.
void argument_fragments(const attr::InstrumentArgs& args, ArenaVec<uint32_t>& out) {
  if (args.parent) ast::grouped_fragments(args.parent, out);
  if (args.follows_from) ast::grouped_fragments(args.follows_from, out);
  if (!args.fields) return;
  for (const attr::Field& f : args.fields->items) {
    if (f.name.braced) ast::grouped_fragments(f.name.braced, out);
    if (f.value) ast::grouped_fragments(f.value, out);
  }
}

}  // namespace

bool has_invisible_group(std::span<const Tok> ts) {
  for (const Tok& t : ts)
    if (t.is_group(Delim::None)) return true;
  return false;
}

void render_error(Arena& a, const ParseError& err, TokenBuf& out) {
  // No `::core::` in front: at the offending token's span the path would resolve in the user's
  // edition, and in edition 2015 `::core` names a module of the crate root.
  static const Template kPath("compile_error!");
  for (const ErrorMsg& m : err.msgs) {
    kPath.emit(out, m.start);
    size_t g = out.open_group(Delim::Brace, m.end);
    out.push(lit_str(a, m.text, m.end));
    out.close_group(g);
  }
}

void const_fn_refusal(TokenBuf& out) {
  // The `;` lets the invocation stand where the item stood: without it the compiler first reports
  // that a macro expanding to items must be delimited with braces or followed by a semicolon.
  static const Template kRefusal(
      R"(compile_error!("the `#[instrument]` attribute may not be used with `const fn`s");)");
  kRefusal.emit(out, kCallSite);
}

void naked_fn_refusal(TokenBuf& out) {
  static const Template kRefusal(
      R"(compile_error!("the `#[instrument]` attribute may not be used with naked functions");)");
  kRefusal.emit(out, kCallSite);
}

bool instrument_precise(Arena& a, attr::InstrumentArgs args, std::span<const Tok> item,
                        TokenBuf& out, ParseError& err, ArenaVec<uint32_t>* grouped) {
  Parser p(a, Cursor(item));
  const ast::Node* fn = p.parse_fn();
  // The compiler hands over only items that parse in their crate's edition, and its edition is not
  // told: one that does not parse as 2021's may be 2015's (`async` as a name, a trait method with
  // parameters without patterns).
  std::optional<Parser> old;
  Parser* used = &p;
  if (!fn) {
    err = p.take_error();
    old.emplace(a, Cursor(item));
    old->read_as_edition_2015_item();
    fn = old->parse_fn();
    if (!fn) return false;
    used = &*old;
  }
  if (!used->cursor().eof() || !fn->find(ast::K::Block)) {
    // A declaration without a body, or tokens after it: the fallback path reports these.
    err = used->cursor().eof() ? ParseError(kCallSite, "expected curly braces")
                               : ParseError(used->cursor().here(), "unexpected token");
    return false;
  }
  instrument_parsed(a, std::move(args), fn, item, out, grouped);
  return true;
}

void instrument_parsed(Arena& a, attr::InstrumentArgs args, const ast::Node* fn,
                       std::span<const Tok> item, TokenBuf& out, ArenaVec<uint32_t>* grouped) {
  if (grouped && has_invisible_group(item)) ast::grouped_fragments(fn, *grouped);
  ast::view::Sig sig = ast::view::Fn(fn).sig();
  std::string_view name = function_name(sig);
  if (sig.is_const()) return const_fn_refusal(out);
  if (auto info = expand::AsyncInfo::from_fn(a, fn))
    return expand::AsyncInfo::gen_async(a, *info, std::move(args), name, out);
  MaybeItemFn f = MaybeItemFn::from(a, fn, body_brace(item));
  expand::gen_function(a, f.as_ref(), std::move(args), name, nullptr, out);
}

void instrument_speculative(Arena& a, attr::InstrumentArgs args, std::span<const Tok> item,
                            TokenBuf& out) {
  ParseError err;
  std::optional<MaybeItemFn> f = MaybeItemFn::parse(a, Cursor(item), err);
  if (!f) {
    ParseError old_err;
    f = MaybeItemFn::parse(a, Cursor(item), old_err, /*edition_2015=*/true);
  }
  if (!f) return render_error(a, err, out);
  std::string_view name = function_name(ast::view::Sig(f->signature));
  expand::gen_function(a, f->as_ref(), std::move(args), name, nullptr, out);
}

void instrument(Arena& a, std::span<const Tok> args, std::span<const Tok> item, TokenBuf& out,
                ArenaVec<uint32_t>* grouped, bool body_at_call_site) {
  ParseError err;
  std::optional<attr::InstrumentArgs> parsed = attr::parse_args(a, args, err);
  if (!parsed) return render_error(a, err, out);
  parsed->body_at_call_site = body_at_call_site;
  if (grouped && has_invisible_group(args)) argument_fragments(*parsed, *grouped);
  if (is_block_item(item)) return instrument_block(a, std::move(*parsed), item, out, grouped);
  if (is_naked(item)) return naked_fn_refusal(out);
  instrument_fn(a, std::move(*parsed), item, out, grouped);
}

void instrument_fn(Arena& a, attr::InstrumentArgs args, std::span<const Tok> item, TokenBuf& out,
                   ArenaVec<uint32_t>* grouped) {
  // The precise attempt consumes a copy; the record itself is kept for the fallback. The item's
  // tokens are never changed, so both attempts read the same stream.
  ParseError precise_err;
  if (instrument_precise(a, args.deep_copy(a), item, out, precise_err, grouped)) return;
  instrument_speculative(a, std::move(args), item, out);
}

}  // namespace vi
