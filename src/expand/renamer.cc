// Path rendering and the identifier and type renamer.
#include "expand/renamer.h"

namespace vi::expand {

using ast::K;
using ast::Node;

namespace {

void append_segments(const Node* path, std::string& s, size_t& count) {
  for (const Node* c : path->children()) {
    if (c->is(K::QSelf)) {
      // `<T as Trait>::rest`: the trait's segments come first; `T` is not rendered.
      bool after_as = false;
      for (const Node* q : c->children()) {
        if (q->is_ident("as"))
          after_as = true;
        else if (after_as && q->is(K::PathType) && q->n && q->kids[0]->is(K::Path))
          append_segments(q->kids[0], s, count);
      }
      continue;
    }
    if (!c->is(K::PathSegment) || c->n == 0 || !c->kids[0]->is_leaf()) continue;
    if (count++) s += "::";
    s += c->kids[0]->tok.text();
  }
}

}  // namespace

std::string path_to_string(const ast::Node* path) {
  std::string s;
  s.reserve(path->n * 5);
  size_t count = 0;
  append_segments(path, s, count);
  return s;
}

void IdentAndTypesRenamer::visit_ident(ast::Node*& leaf) {
  for (const IdentPair& p : ident_pairs_) {
    if (leaf->tok.text() != p.find.text()) continue;
    // A new leaf: the old one may be shared with the tree the expression was copied from.
    leaf = ast::make_leaf(arena_, p.replace);
  }
}

void IdentAndTypesRenamer::visit_type(ast::Node*& n) {
  for (const TypeRule& r : type_rules_) {
    if (!n->is(K::PathType) || n->n == 0 || !n->kids[0]->is(K::Path)) continue;
    if (path_to_string(n->kids[0]) != r.text) continue;
    n = ast::make_node(arena_, K::PathType, {ast::deep_copy(arena_, r.path)});
  }
}

}  // namespace vi::expand
