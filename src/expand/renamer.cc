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

namespace {

// A copy of a type path written as an expression path: `Foo<T>` becomes `Foo::<T>`, so that it can
// stand before `::CONST`, `::new()` or a struct literal's braces.
Node* expression_path(Arena& a, const Node* type_path) {
  Node* copy = ast::deep_copy(a, type_path);
  for (uint32_t i = 0; i < copy->n; ++i) {
    Node* seg = copy->kids[i];
    if (!seg->is(K::PathSegment) || seg->n != 2 || !seg->kids[1]->is(K::GenericArgs)) continue;
    const Tok* lt = ast::first_token(seg->kids[1]);
    SpanId sp = lt ? lt->span : kCallSite;
    copy->kids[i] = ast::make_node(a, K::PathSegment,
                                   {seg->kids[0], ast::make_leaf(a, Tok::punct(':', sp, true)),
                                    ast::make_leaf(a, Tok::punct(':', sp, true)), seg->kids[1]});
  }
  return copy;
}

}  // namespace

// Paths in expressions and patterns. A variable, `self` included, is always a path of one segment,
// so only such a path has its identifier renamed: in `self::helper()` or `E::x`, `self` and `x` are
// names of modules and items. A path that starts with a type the rules replace (`Self::new()`,
// `Self { .. }`, `Self::CONST` in a pattern) gets the replacement as its first segments.
void IdentAndTypesRenamer::visit_other(ast::Node*& n) {
  if (!n->is(K::Path)) return walk_children(n);
  uint32_t segments = 0, first = n->n;
  bool plain = true;  // no qualified self type, no leading `::`
  for (uint32_t i = 0; i < n->n; ++i) {
    const Node* c = n->kids[i];
    if (c->is(K::PathSegment)) {
      if (segments++ == 0) first = i;
    } else if (segments == 0) {
      plain = false;
    }
  }
  if (segments == 0) return walk_children(n);
  const Node* head = n->kids[first];
  if (plain && head->n > 0 && head->kids[0]->is_leaf() && !head->kids[0]->tok.raw()) {
    for (const TypeRule& r : type_rules_) {
      if (head->kids[0]->tok.text() != r.text) continue;
      const Node* replacement = expression_path(arena_, r.path);
      std::pmr::vector<Node*> kids(replacement->children().begin(),
                                   replacement->children().end(), arena_.mr());
      for (uint32_t i = first + 1; i < n->n; ++i) kids.push_back(n->kids[i]);
      n = ast::make_node(arena_, K::Path, kids);
      // Only the original segments' generic arguments are left to look at.
      for (uint32_t i = replacement->n; i < n->n; ++i)
        if (n->kids[i]->is(K::PathSegment))
          for (uint32_t k = 1; k < n->kids[i]->n; ++k) visit(n->kids[i]->kids[k]);
      return;
    }
  }
  if (plain && segments == 1) return walk_children(n);
  for (uint32_t i = 0; i < n->n; ++i) {
    Node* c = n->kids[i];
    if (!c->is(K::PathSegment)) {
      visit(n->kids[i]);
      continue;
    }
    for (uint32_t k = 1; k < c->n; ++k) visit(c->kids[k]);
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
