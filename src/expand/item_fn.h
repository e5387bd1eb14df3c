// The function item as code generation sees it: attributes, visibility, `default` and signature
// parsed, the body as tokens.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/syntax/node.h"
#include "platform/syntax/parser.h"
#include "platform/token/token.h"

namespace vi {

struct MaybeItemFnView;

struct MaybeItemFn {
  std::vector<const ast::Node*> outer_attributes;  // Attr nodes, in source order
  std::vector<const ast::Node*> inner_attributes;  // Attr nodes (`#![...]`), in source order
  const ast::Node* visibility = nullptr;           // Vis node, or null when empty
  const Tok* defaultness = nullptr;                // the `default` of a specializable item, or null
  const ast::Node* signature = nullptr;            // Sig node
  Tok brace;                                       // the body's brace group token (spans)
  std::span<const Tok> body;  // the body's content, without the braces (in place, or `printed`)
  TokenBuf printed;           // the body printed from the tree, when it was not taken in place

  // Converts a completely parsed function (a K::Fn node with a Block). `source_brace`, when given,
  // is the body's brace group in the token stream the function was parsed from: the body is then
  // taken from there in place instead of printed from the tree (the tree prints exactly the tokens
  // it was parsed from, so both give the same tokens).
  static MaybeItemFn from(Arena& a, const ast::Node* fn, const Tok* source_brace = nullptr);
  // The raw-body parse: attributes, visibility and signature parsed, the body kept as tokens.
  // `edition_2015` reads it as edition 2015 does (Parser::read_as_edition_2015_item).
  static std::optional<MaybeItemFn> parse(Arena& a, Cursor c, ParseError& err,
                                          bool edition_2015 = false);
  MaybeItemFnView as_ref() const;
};

struct MaybeItemFnView {
  std::span<const ast::Node* const> outer_attributes;
  std::span<const ast::Node* const> inner_attributes;
  const ast::Node* visibility;
  const Tok* defaultness;
  const ast::Node* signature;
  const Tok& brace;
  std::span<const Tok> body;
};

inline MaybeItemFnView MaybeItemFn::as_ref() const {
  return {outer_attributes, inner_attributes, visibility, defaultness, signature, brace, body};
}

}  // namespace vi
