// The attribute on an `impl` block or a trait: the block is read one associated item at a time, so
// that a method whose body does not parse still has its extent (and goes through the fallback
// reading of its own expansion), and every method with a body is handed to the single-function
// entry, so that it expands to exactly what it would with the attribute written on it.
#include "entry/item_block.h"

#include <string>
#include <vector>

#include "entry/entry.h"
#include "expand/span.h"
#include "platform/quote/quote.h"
#include "platform/syntax/parser.h"
#include "platform/syntax/views.h"

namespace vi {

namespace {

constexpr std::string_view kNameOnBlock =
    "the `#[instrument]` attribute may not be given a `name` on an `impl` block or a trait";
constexpr std::string_view kSkipOnBlock =
    "attempting to skip a parameter that no instrumented method has";

bool is_inner_attr(const Cursor& c) {
  const Tok* bang = c.peek(1);
  const Tok* bracket = c.peek(2);
  return c.is_punct('#') && bang && bang->is_punct('!') && bracket &&
         bracket->is_group(Delim::Bracket);
}

// The attribute's paths: written as imported, or in full from the crate root.
bool is_instrument_path(std::string_view path) {
  return path == "instrument" || path == "vesper_instrument::instrument" ||
         path == "::vesper_instrument::instrument";
}

}  // namespace

std::string read_path(std::span<const Tok> ts, size_t& i, size_t end) {
  std::string path;
  if (i + 1 < end && ts[i].is_punct(':') && ts[i + 1].is_punct(':')) {
    path = "::";
    i += 2;
  }
  while (i < end && ts[i].is_ident()) {
    path += ts[i].text();
    ++i;
    if (!(i + 1 < end && ts[i].is_punct(':') && ts[i + 1].is_punct(':'))) break;
    path += "::";
    i += 2;
  }
  return path;
}

namespace {

// Whether the attribute written in `ts[i..end)` is this one: its path with an optional argument
// list, or a `cfg_attr` that names it among its attributes (a method whose own attribute is
// conditional is left to that attribute, whatever the condition).
bool names_instrument(std::span<const Tok> ts, size_t i, size_t end) {
  const std::string path = read_path(ts, i, end);
  if (path == "cfg_attr" && i < end && ts[i].is_group(Delim::Paren) && tree_end(ts, i) == end) {
    // The predicate, then the attributes, separated by commas at the group's top level.
    bool predicate = true;
    for (size_t k = i + 1, from = k;;) {
      if (k < end && !ts[k].is_punct(',')) {
        k = tree_end(ts, k);
        continue;
      }
      if (!predicate && from < k && names_instrument(ts, from, k)) return true;
      if (k == end) break;
      predicate = false;
      from = ++k;
    }
    return false;
  }
  if (!is_instrument_path(path)) return false;
  if (i < end && ts[i].is_group(Delim::Paren)) i = tree_end(ts, i);
  return i == end;
}

// One associated item: its tokens, its tree when it parsed, and, for a function with a body, its
// signature.
struct Member {
  std::span<const Tok> toks;
  const ast::Node* node = nullptr;
  const ast::Node* sig = nullptr;
};

// Reads the associated item at `c` and moves `c` past it. False when the item cannot be delimited.
bool read_member(Arena& a, Cursor& c, Member& m) {
  const uint32_t start = c.pos;
  auto take = [&](uint32_t end, const ast::Node* node, const ast::Node* sig) {
    m = {std::span<const Tok>(c.toks + start, end - start), node, sig};
    c.pos = end;
    return true;
  };
  // Read as edition 2021, then as 2015 (`async` as a name, parameters without patterns).
  for (bool edition_2015 : {false, true}) {
    Parser p(a, c);
    if (edition_2015) p.read_as_edition_2015_item();
    if (!p.item()) continue;
    const ast::Node* n = p.builder().top();
    const bool body = n->is(ast::K::Fn) && n->find(ast::K::Block);
    return take(p.cursor().pos, n, body ? n->find(ast::K::Sig) : nullptr);
  }
  // An item written through a macro fragment (`$item`) is one invisible group: copied as it is.
  // (A `$vis` fragment before a function is read by the item's own parse above.)
  if (c.is_group(Delim::None)) return take(c.next(c.pos), nullptr, nullptr);
  // A function whose body does not parse: everything up to its body still does.
  for (bool edition_2015 : {false, true}) {
    Parser p(a, c);
    if (edition_2015) p.read_as_edition_2015_item();
    if (!p.outer_attrs() || !p.vis()) continue;
    p.eat_ident("default");
    if (!p.sig()) continue;
    const ast::Node* sig = p.builder().top();
    Cursor& at = p.cursor();
    Cursor after;
    if (at.unwrap_invisible_block(after)) return take(after.pos, nullptr, sig);
    if (!at.is_group(Delim::Brace)) continue;
    return take(at.next(at.pos), nullptr, sig);
  }
  return false;
}

}  // namespace

bool is_outer_attr(std::span<const Tok> ts, size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_group(Delim::Bracket);
}

bool has_instrument_attribute(std::span<const Tok> item) {
  for (size_t i = 0; is_outer_attr(item, i); i = tree_end(item, i + 1))
    if (names_instrument(item, i + 2, tree_end(item, i + 1))) return true;
  return false;
}

bool is_naked(std::span<const Tok> item) {
  for (size_t i = 0; is_outer_attr(item, i); i = tree_end(item, i + 1)) {
    std::span<const Tok> in = item.subspan(i + 2, item[i + 1].group_size());
    if (in.size() >= 2 && in[0].is_ident("unsafe") && in[1].is_group(Delim::Paren) &&
        in.size() == in[1].group_size() + 2)
      in = in.subspan(2);
    if (in.size() == 1 && in[0].is_ident("naked")) return true;
  }
  return false;
}

bool is_block_item(std::span<const Tok> item) {
  size_t i = 0, last = item.size();
  for (size_t k = 0; k < item.size(); k = tree_end(item, k)) last = k;
  if (last == item.size() || !item[last].is_group(Delim::Brace)) return false;
  while (is_outer_attr(item, i)) i = tree_end(item, i + 1);
  if (i < last && item[i].is_ident("pub")) {
    ++i;
    if (i < last && item[i].is_group(Delim::Paren)) i = tree_end(item, i);
  }
  while (i < last && (item[i].is_ident("unsafe") || item[i].is_ident("default") ||
                      item[i].is_ident("auto") || item[i].is_ident("const")))
    ++i;
  if (!(i < last && (item[i].is_ident("impl") || item[i].is_ident("trait")))) return false;
  // The body is the first brace group outside angle brackets (`impl X<{ N }>` holds a constant).
  size_t angles = 0;
  for (const Tok* prev = nullptr; i < last; prev = &item[i], i = tree_end(item, i)) {
    const Tok& t = item[i];
    const bool arrow = prev && prev->joint() && (prev->is_punct('-') || prev->is_punct('='));
    if (t.is_punct('<')) ++angles;
    if (t.is_punct('>') && !arrow && angles > 0) --angles;
    if ((t.is_group(Delim::Brace) && angles == 0) || t.is_punct(';')) return false;
  }
  return true;
}

void instrument_block(Arena& a, attr::InstrumentArgs args, std::span<const Tok> item, TokenBuf& out,
                      ArenaVec<uint32_t>* grouped) {
  // Every span of the block would get the one name: never what is meant.
  if (args.name) return render_error(a, ParseError(args.name_at, std::string(kNameOnBlock)), out);

  size_t body = 0;
  for (size_t k = 0; k < item.size(); k = tree_end(item, k)) body = k;
  out.append(item.subspan(0, body));
  const size_t group = out.size();
  out.push(item[body]);

  Cursor c(item.subspan(body + 1, item[body].group_size()), item[body].close);
  while (is_inner_attr(c)) {
    const uint32_t from = c.pos;
    for (int k = 0; k < 3; ++k) c.bump();
    out.append(std::span<const Tok>(c.toks + from, c.pos - from));
  }
  std::vector<bool> skip_used(args.skips.idents.size(), false);
  ArenaVec<expand::ParamRecord> records(a);
  Member m;
  while (!c.eof()) {
    if (!read_member(a, c, m)) {
      // Not an item this reader knows: the rest of the block stays as it is.
      out.append(c.rest());
      break;
    }
    if (!m.sig || ast::view::Sig(m.sig).is_const() || is_naked(m.toks) ||
        has_instrument_attribute(m.toks)) {
      // Kept as it is; its fragments are told as a function's are (entry.cc).
      if (grouped && m.node && has_invisible_group(m.toks))
        ast::grouped_fragments(m.node, *grouped);
      out.append(m.toks);
      continue;
    }
    records.clear();
    expand::param_records(ast::view::Sig(m.sig).params(), nullptr, records);
    attr::InstrumentArgs own = args.deep_copy(a);
    own.unrecognized_input.clear();
    std::vector<Tok> skips;
    for (size_t i = 0; i < args.skips.idents.size(); ++i) {
      const Tok& s = args.skips.idents[i];
      bool has = false;
      for (const expand::ParamRecord& r : records) has = has || same_ident(r.recorded, s);
      if (!has) continue;
      skips.push_back(s);
      skip_used[i] = true;
    }
    own.skips.idents = std::move(skips);
    // Parsed already as the precise reading would parse it: not parsed again.
    if (m.node)
      instrument_parsed(a, std::move(own), m.node, m.toks, out, grouped);
    else
      instrument_fn(a, std::move(own), m.toks, out, grouped);
  }
  out.close_group(group);

  for (size_t i = 0; i < skip_used.size(); ++i) {
    if (skip_used[i]) continue;
    SpanId at = args.skips.idents[i].span;
    render_error(a, ParseError(at, std::string(kSkipOnBlock)), out);
  }
  if (!args.unrecognized_input.empty()) {
    // Once for the block, beside it: the same warnings as on a function, in an unnamed const.
    static const Template kWarnings("const _: () = $0;");
    kWarnings.emit(out, kCallSite, {Piece([&](TokenBuf& o) { args.warnings(a, o); })});
  }
}

}  // namespace vi
