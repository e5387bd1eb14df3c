// Text-based rewriting of expressions: a path rendered as text, and a rewriter that replaces
// identifiers and type paths by their text. It adapts the values of custom span fields to the names
// the generated function binds (in an async wrapper's inner function, `self` is `_self` and `Self`
// is the concrete self type).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/syntax/node.h"
#include "platform/token/token.h"

namespace vi::expand {

// The identifiers of a path's segments joined by `::`: no leading `::`, no generic arguments, no
// qualified self type (`<Vec<u8> as IntoIterator>::into_iter` is "IntoIterator::into_iter").
std::string path_to_string(const ast::Node* path);

// Rewrites expressions in place. Every identifier the walk reaches outside paths, and the
// identifier of every path of one segment (a variable, `self`, a function), is compared by text
// with each identifier pair in turn (all pairs are tried, each on the result of the previous one)
// and replaced by a copy of the pair's replacement, text and span. Every type node reached is
// replaced by a copy of a rule's path when its whole path renders as the rule's text; nothing
// inside a type is looked at. Macro arguments are raw tokens and stay untouched.
class IdentAndTypesRenamer : public ast::VisitorMut {
 public:
  struct TypeRule {
    std::string_view text;  // e.g. "Self"
    const ast::Node* path;  // the replacement, a K::Path (copied at each replacement)
  };
  struct IdentPair {
    Tok find;
    Tok replace;
  };

  IdentAndTypesRenamer(Arena& a, ArenaVec<TypeRule> type_rules, ArenaVec<IdentPair> ident_pairs)
      : arena_(a), type_rules_(std::move(type_rules)), ident_pairs_(std::move(ident_pairs)) {}

  // Rewrites the expression held in `slot` (the slot itself may be replaced).
  void apply(ast::Node*& slot) { visit(slot); }

  void visit_ident(ast::Node*& leaf) override;
  void visit_type(ast::Node*& n) override;
  void visit_other(ast::Node*& n) override;

 private:
  void visit_path(ast::Node*& n);
  ast::Node* rename_tokens(const ast::Node* group);
  uint32_t in_type_ = 0;  // inside a type node
  Arena& arena_;
  ArenaVec<TypeRule> type_rules_;
  ArenaVec<IdentPair> ident_pairs_;
};

}  // namespace vi::expand
