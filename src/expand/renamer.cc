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
  // Names inside a type are type, trait and lifetime names, never a variable.
  if (in_type_) return;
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
void IdentAndTypesRenamer::visit_path(ast::Node*& n) {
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
      ArenaVec<Node*> kids(replacement->children().begin(), replacement->children().end(), arena_);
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
  if (n->is(K::PathType) && n->n > 0 && n->kids[0]->is(K::Path)) {
    for (const TypeRule& r : type_rules_) {
      if (path_to_string(n->kids[0]) != r.text) continue;
      n = ast::make_node(arena_, K::PathType, {ast::deep_copy(arena_, r.path)});
      return;  // the replacement is not looked into
    }
  }
  // The types nested inside (`&Self`, `Option<Self>`, `[Self; 2]`, `fn(Self)`), and paths that
  // start with a rule's text (`Self::Item`).
  ++in_type_;
  walk_children(n);
  --in_type_;
}

void IdentAndTypesRenamer::visit_other(ast::Node*& n) {
  if (n->is(K::MacroCall)) {
    // The path as any path; the arguments as tokens.
    for (uint32_t i = 0; i < n->n; ++i) {
      if (n->kids[i]->is(K::Group) && n->kids[i]->raw())
        n->kids[i] = rename_tokens(n->kids[i]);
      else
        visit(n->kids[i]);
    }
    return;
  }
  if (!n->is(K::Path)) return walk_children(n);
  visit_path(n);
}

// A macro's arguments are tokens, with no tree to say what is a variable: an identifier counts as a
// variable (and a rule's text as the type) when it stands alone, neither after `.` or `::` nor
// before `::` or `!`. `self.0`, `Self::CONST` and `x + 1` are renamed; `a::self`, `self::f` and
// `x.self` are not.
ast::Node* IdentAndTypesRenamer::rename_tokens(const ast::Node* group) {
  ArenaVec<Node*> kids(arena_);
  kids.reserve(group->n);
  for (uint32_t i = 0; i < group->n; ++i) {
    Node* c = group->kids[i];
    if (c->is(K::Group) && c->raw()) {
      kids.push_back(rename_tokens(c));
      continue;
    }
    const Node* prev = i > 0 ? group->kids[i - 1] : nullptr;
    const Node* next = i + 1 < group->n ? group->kids[i + 1] : nullptr;
    bool alone =
        c->is_leaf() && c->tok.is_ident() && !c->tok.raw() &&
        !(prev && (prev->is_punct('.') || prev->is_punct(':'))) &&
        !(next && ((next->is_punct(':') && c->tok.text() != "Self") || next->is_punct('!')));
    if (!alone) {
      kids.push_back(c);
      continue;
    }
    const TypeRule* rule = nullptr;
    for (const TypeRule& r : type_rules_)
      if (c->tok.text() == r.text) rule = &r;
    if (rule) {
      // In expression form, which reads the same as a type. The path's nodes stand among the
      // tokens as they are: a group in its generic arguments (`Foo<(u8, u8)>`) stays whole.
      for (Node* k : expression_path(arena_, rule->path)->children()) kids.push_back(k);
      continue;
    }
    Node* leaf = c;
    for (const IdentPair& p : ident_pairs_)
      if (leaf->tok.text() == p.find.text()) leaf = ast::make_leaf(arena_, p.replace);
    kids.push_back(leaf);
  }
  Node* copy = ast::make_node(arena_, K::Group, kids);
  copy->tok = group->tok;
  copy->flags = group->flags;
  return copy;
}

}  // namespace vi::expand
