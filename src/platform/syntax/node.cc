// Syntax tree nodes: construction, printing, copies, equality, the s-expression dump and the walk.
#include "platform/syntax/node.h"

#include <cstring>

namespace vi::ast {

namespace {
// Builds syntax trees in an arena and provides the operations on them. The parser pushes leaves on
// the Builder's stack and `finish` folds them into parents, while `make_leaf` and `make_node`
// build nodes directly; both ways copy the child list into the arena but share the child nodes.
// Printing, counting, comparing, copying and dumping recurse over the children, whereas
// `grouped_fragments` keeps its own stack. `VisitorMut` hands out slots of the child arrays, so an
// override can replace a node in place. This table is generated from the same list as `K`, so a
// kind's value is its index here.
constexpr std::string_view kKindNames[] = {
#define VI_KIND(name) #name,
#include "platform/syntax/kinds.def"
#undef VI_KIND
};

Node** copy_kids(Arena& a, std::span<Node* const> kids) {
  Node** out = a.array<Node*>(kids.size());
  // `kids.data()` may be null for an empty list, and `memcpy` must not get a null pointer even for
  // zero bytes.
  if (!kids.empty()) std::memcpy(out, kids.data(), kids.size() * sizeof(Node*));
  return out;
}
}  // namespace

std::string_view kind_name(K k) { return kKindNames[static_cast<size_t>(k)]; }

// Looks at direct children only, as do the two lookups below: a keyword inside a nested group is
// not found from the outer node.
Node* Node::find(K k) const {
  for (Node* c : children())
    if (c->kind == k) return c;
  return nullptr;
}

Node* Node::find_ident(std::string_view s) const {
  for (Node* c : children())
    if (c->is_ident(s)) return c;
  return nullptr;
}

Node* Node::find_group(Delim d) const {
  for (Node* c : children())
    if (c->is_group(d)) return c;
  return nullptr;
}

const Tok* first_token(const Node* n) {
  // Iterative: trees can be deep.
  while (n) {
    // A group answers with its own token, not with the first token of its content.
    if (n->kind == K::Token || n->kind == K::Group) return &n->tok;
    if (n->n == 0) return nullptr;
    n = n->kids[0];
  }
  return nullptr;
}

SpanId span_of(const Node* n) {
  const Tok* t = first_token(n);
  return t ? t->span : kCallSite;
}

Node* Builder::leaf(const Tok& t) {
  Node* n = make_leaf(arena_, t);
  stack_.push_back(n);
  return n;
}

Node* Builder::finish(K kind, size_t mark, uint8_t flags) {
  Node* n = arena_.make<Node>();
  n->kind = kind;
  n->flags = flags;
  // `mark` must not be above the current stack size, or the subtraction wraps. With 5 entries and
  // a mark of 3, the node takes 2 children and the stack ends with 4 entries.
  n->n = uint32_t(stack_.size() - mark);
  // The children must be copied out before the stack is cut back, because later pushes reuse those
  // slots.
  n->kids = copy_kids(arena_, {stack_.data() + mark, n->n});
  stack_.resize(mark);
  stack_.push_back(n);
  return n;
}

Node* Builder::finish_group(const Tok& group_tok, size_t mark, uint8_t flags) {
  Node* n = finish(K::Group, mark, flags);
  n->tok = group_tok;
  return n;
}

Node* make_leaf(Arena& a, const Tok& t) {
  Node* n = a.make<Node>();
  n->kind = K::Token;
  n->tok = t;
  return n;
}

// The children are not cloned. A node placed under two parents is shared, and a change inside it
// shows in both; use `deep_copy` to keep them apart.
Node* make_node(Arena& a, K kind, std::span<Node* const> kids) {
  Node* n = a.make<Node>();
  n->kind = kind;
  n->n = uint32_t(kids.size());
  n->kids = copy_kids(a, kids);
  return n;
}

Node* make_node(Arena& a, K kind, std::initializer_list<Node*> kids) {
  return make_node(a, kind, std::span<Node* const>(kids.begin(), kids.size()));
}

void print_children(const Node* n, TokenBuf& out, uint32_t from) {
  for (uint32_t i = from; i < n->n; ++i) print(n->kids[i], out);
}

void print(const Node* n, TokenBuf& out) {
  switch (n->kind) {
    case K::Token:
      out.push(n->tok);
      return;
    case K::Group: {
      // The index of the group token about to be pushed. The group is closed only after its
      // children are printed, since a rewrite may have changed how many tokens it holds.
      size_t at = out.size();
      out.push(n->tok);
      print_children(n, out);
      out.close_group(at);
      return;
    }
    default:
      print_children(n, out);
  }
}

size_t token_count(const Node* n) {
  // A group counts once for both delimiters: `f(a, b)` gives `f`, the group, `a`, `,` and `b`, so
  // 5.
  size_t count = n->kind == K::Token || n->kind == K::Group ? 1 : 0;
  for (uint32_t i = 0; i < n->n; ++i) count += token_count(n->kids[i]);
  return count;
}

Node* deep_copy(Arena& a, const Node* n) {
  // This also copies the `kids` pointer, so the next line must replace it, or writing the copied
  // children would overwrite the original's array.
  Node* c = a.make<Node>(*n);
  c->kids = a.array<Node*>(n->n);
  for (uint32_t i = 0; i < n->n; ++i) c->kids[i] = deep_copy(a, n->kids[i]);
  return c;
}

// Flags and origins are not compared either, so a received fragment can equal code written by
// hand.
bool syntax_equal(const Node* a, const Node* b) {
  if (a->kind != b->kind || a->n != b->n) return false;
  if (a->kind == K::Token) {
    return a->tok.kind == b->tok.kind && a->tok.text() == b->tok.text();
  }
  if (a->kind == K::Group && a->tok.delim() != b->tok.delim()) return false;
  for (uint32_t i = 0; i < a->n; ++i)
    if (!syntax_equal(a->kids[i], b->kids[i])) return false;
  return true;
}

namespace {
// Whether an expression reads the same without the invisible group around it, wherever it stands:
// one token tree that no operator around it can split, and no block that could end a statement.
bool self_contained(const Node* e) {
  switch (e->kind) {
    case K::LitExpr:
    case K::PathExpr:
    case K::MacroExpr:
    case K::ParenExpr:
    case K::TupleExpr:
    case K::ArrayExpr:
    case K::RepeatExpr:
    case K::GroupExpr:
      return true;
    // Anything not listed keeps its group, including calls and field accesses as well as operators
    // such as `a + b`.
    default:
      return false;
  }
}

// Whether a type is bounds joined by `+` (`dyn A + Send`), which `&` or another `+` in front would
// split; no other type reads differently without its group.
bool joined_bounds(const Node* t) {
  if (!t->is(K::DynTraitType) && !t->is(K::ImplTraitType) && !t->is(K::TraitObjectType))
    return false;
  const Node* bounds = t->find(K::Bounds);
  if (!bounds) return false;
  for (const Node* c : bounds->children())
    if (c->is_punct('+')) return true;
  return false;
}

// Notes `n` when it is a grouped fragment. A type fragment only counts behind `&` or a raw pointer:
// elsewhere the parentheses are needless, and the compiler warns about needless ones around a type.
void note_fragment(const Node* n, bool behind_pointer, ArenaVec<uint32_t>& out) {
  if (!n->is(K::GroupExpr) && !(behind_pointer && n->is(K::GroupType))) return;
  const Node* g = n->find(K::Group);
  // An empty group has no inner node and is not noted.
  const Node* inner = g ? g->child(0) : nullptr;
  if (g && inner && g->tok.origin != kNoOrigin &&
      (n->is(K::GroupExpr) ? !self_contained(inner) : joined_bounds(inner)))
    out.push_back(g->tok.origin);
}
}  // namespace

void grouped_fragments(const Node* n, ArenaVec<uint32_t>& out) {
  // In pre-order with an explicit stack: trees can be deep.
  struct Visit {
    const Node* n;
    bool behind_pointer;
  };
  // The scratch stack takes its memory from the same allocator as `out`.
  ArenaVec<Visit> stack(out.get_allocator());
  stack.push_back({n, false});
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    note_fragment(v.n, v.behind_pointer, out);
    // Holds for direct children only; a type nested deeper, say in a path's generic arguments,
    // starts again from its own parent.
    bool pointer = v.n->is(K::RefType) || v.n->is(K::PtrType);
    // Pushed last to first so that the first child is popped first: with 3 children the pushes are
    // 2, 1, 0, which keeps `out` in source order.
    for (uint32_t i = v.n->n; i-- > 0;) stack.push_back({v.n->kids[i], pointer});
  }
}

namespace {
void dump_into(const Node* n, std::string& s) {
  switch (n->kind) {
    case K::Token:
      s += n->tok.text();
      return;
    case K::Group: {
      // Indexed by the value of `Delim`, so both tables must follow the enum's order: parenthesis,
      // brace, bracket, none.
      static constexpr const char* kOpen[] = {"(", "{", "[", "<none>("};
      static constexpr const char* kClose[] = {")", "}", "]", ")"};
      auto d = static_cast<size_t>(n->tok.delim());
      s += kOpen[d];
      for (uint32_t i = 0; i < n->n; ++i) {
        if (i) s += ' ';
        dump_into(n->kids[i], s);
      }
      s += kClose[d];
      return;
    }
    default:
      s += '(';
      s += kind_name(n->kind);
      for (Node* c : n->children()) {
        s += ' ';
        dump_into(c, s);
      }
      s += ')';
  }
}
}  // namespace

std::string dump(const Node* n) {
  std::string s;
  dump_into(n, s);
  return s;
}

// Leaves that are not identifiers are passed over. A node that an operation puts in the slot is
// not dispatched again, so an override that wants its replacement walked must do that itself.
void VisitorMut::visit(Node*& slot) {
  Node* n = slot;
  K k = n->kind;
  if (k == K::Token) {
    if (n->tok.is_ident()) visit_ident(slot);
    return;
  }
  // Must come before the dispatch below, or the walk would reach unparsed macro and attribute
  // tokens.
  if (k == K::Group && n->raw()) return;
  if (is_type(k)) return visit_type(slot);
  if (is_expr(k)) return visit_expr(slot);
  if (is_pat(k)) return visit_pat(slot);
  if (is_stmt(k)) return visit_stmt(slot);
  visit_other(slot);
}

// Passes the array element itself, so replacing the slot updates the parent. Called directly on a
// raw group, it does visit the tokens inside, because the raw check is made in `visit` on the
// group itself.
void VisitorMut::walk_children(Node* n) {
  for (uint32_t i = 0; i < n->n; ++i) visit(n->kids[i]);
}

}  // namespace vi::ast
