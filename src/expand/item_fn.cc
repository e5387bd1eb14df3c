// The function item as code generation sees it, built from a completely parsed function or by a
// parse that reads attributes, visibility, `default` and signature and keeps the body as raw
// tokens.
#include "expand/item_fn.h"

#include "platform/syntax/views.h"

namespace vi {

namespace {

// Runs a production that pushes any number of nodes (e.g. all outer attributes) and appends them to
// `out` in order.
template <class F>
bool collect(Parser& p, std::vector<const ast::Node*>& out, F&& production) {
  ast::Builder& b = p.builder();
  size_t m = b.mark();
  if (!production()) return false;
  ast::Node* tmp = b.finish(ast::K::SourceFile, m);
  b.pop();
  for (ast::Node* n : tmp->children()) out.push_back(n);
  return true;
}

}  // namespace

MaybeItemFn MaybeItemFn::from(Arena& a, const ast::Node* fn, const Tok* source_brace) {
  MaybeItemFn f{{}, {}, nullptr, nullptr, nullptr, Tok{}, {}, TokenBuf(a)};
  for (const ast::Node* c : fn->children()) {
    if (c->is(ast::K::Attr)) {
      (ast::view::Attr(c).is_inner() ? f.inner_attributes : f.outer_attributes).push_back(c);
    } else if (c->is(ast::K::Vis)) {
      f.visibility = c;
    } else if (c->is_ident("default")) {
      f.defaultness = &c->tok;
    } else if (c->is(ast::K::Sig)) {
      f.signature = c;
    } else if (ast::view::Block block(c); block) {
      const ast::Node* g = block.group();
      f.brace = g->tok;
      // The block's inner attributes stand at its head; everything after them is a statement.
      const uint32_t i = block.inner_attr_count();
      size_t attr_tokens = 0;
      for (const ast::Node* attr : g->children().first(i)) {
        f.inner_attributes.push_back(attr);
        attr_tokens += ast::token_count(attr);
      }
      // The given group must be the one the tree holds.
      if (source_brace && source_brace->is_group(Delim::Brace) &&
          source_brace->group_size() == g->tok.group_size() && source_brace->span == g->tok.span &&
          source_brace->open == g->tok.open && source_brace->group_size() >= attr_tokens) {
        f.body = {source_brace + 1 + attr_tokens, source_brace->group_size() - attr_tokens};
      } else {
        ast::print_children(g, f.printed, i);
        f.body = f.printed.all();
      }
    }
  }
  return f;
}

std::optional<MaybeItemFn> MaybeItemFn::parse(Arena& a, Cursor c, ParseError& err,
                                              bool edition_2015) {
  Parser p(a, c);
  if (edition_2015) p.read_as_edition_2015_item();
  MaybeItemFn f{{}, {}, nullptr, nullptr, nullptr, Tok{}, {}, TokenBuf(a)};
  auto failed = [&] {
    err = p.take_error();
    return std::nullopt;
  };
  if (!collect(p, f.outer_attributes, [&] { return p.outer_attrs(); })) return failed();
  f.visibility = p.parse_vis();
  if (p.failed()) return failed();
  Cursor& pc = p.cursor();
  // `default` in front of what can only be a function's qualifiers or `fn` (specialization).
  if (pc.is_ident("default")) {
    const Tok* next = pc.peek(1);
    for (std::string_view w : {"fn", "const", "async", "unsafe", "safe", "extern"})
      if (next && next->is_ident(w) && !next->raw()) {
        f.defaultness = &pc.tok();
        pc.bump();
        break;
      }
  }
  f.signature = p.parse_sig();
  if (!f.signature) return failed();
  if (!collect(p, f.inner_attributes, [&] { return p.inner_attrs(); })) return failed();
  Cursor after;
  bool invisible = pc.unwrap_invisible_block(after);
  if (!pc.is_group(Delim::Brace)) {
    err = pc.error("expected curly braces");
    return std::nullopt;
  }
  f.brace = pc.tok();
  f.body = pc.inner().rest();
  pc.bump();
  if (invisible) pc = after;
  if (!pc.eof()) {
    err = ParseError(pc.here(), "unexpected token");
    return std::nullopt;
  }
  return f;
}

}  // namespace vi
