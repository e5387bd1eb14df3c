// The lossless syntax tree: every node keeps the tokens it was parsed from, as leaves, in order, so
// printing a parsed node gives back exactly its tokens (texts, spacing, delimiters, span handles).
//
// A node is a kind and a list of children. Leaves (`K::Token`) hold one token; `K::Group` nodes
// hold a delimited group's token and their content as children. The layout of every syntax kind's
// children is given in kinds.def. Nodes live in the per-call Arena and are never freed one by one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/token/token.h"

namespace vi::ast {

enum class K : uint16_t {
#define VI_KIND(name) name,
#include "platform/syntax/kinds.def"
#undef VI_KIND
};

std::string_view kind_name(K k);

inline bool is_item(K k) { return k > K::ITEM_BEGIN && k < K::ITEM_END; }
inline bool is_stmt(K k) { return (k > K::STMT_BEGIN && k < K::STMT_END) || is_item(k); }
inline bool is_expr(K k) { return k > K::EXPR_BEGIN && k < K::EXPR_END; }
inline bool is_pat(K k) { return k > K::PAT_BEGIN && k < K::PAT_END; }
inline bool is_type(K k) { return k > K::TYPE_BEGIN && k < K::TYPE_END; }

struct Node {
  K kind = K::Token;
  uint8_t flags = 0;
  uint32_t n = 0;         // number of children
  Node** kids = nullptr;  // children, in source order
  Tok tok;                // Token: the token; Group: the group token (delimiter, spans, origin)

  static constexpr uint8_t kRaw = 1;  // a Group whose children are unparsed token trees

  std::span<Node*> children() const { return {kids, n}; }
  Node* child(uint32_t i) const { return i < n ? kids[i] : nullptr; }
  bool is(K k) const { return kind == k; }
  bool raw() const { return flags & kRaw; }

  bool is_leaf() const { return kind == K::Token; }
  bool is_ident(std::string_view s) const { return kind == K::Token && tok.is_ident(s); }
  bool is_punct(char c) const { return kind == K::Token && tok.is_punct(c); }
  bool is_group(Delim d) const { return kind == K::Group && tok.delim() == d; }

  // The first child of kind `k`, or null.
  Node* find(K k) const;
  // The first leaf child that is the identifier `s` (a keyword, usually), or null.
  Node* find_ident(std::string_view s) const;
  // The first Group child with delimiter `d`, or null.
  Node* find_group(Delim d) const;
};

// The span of a node: its first token's span (a group's whole span when the first token is a
// group); the call-site span for a node without tokens.
SpanId span_of(const Node* n);
// The first leaf or group token of `n`, or null.
const Tok* first_token(const Node* n);

// Building nodes ----------------------------------------------------------------------------------

// Builds nodes bottom-up on one scratch stack: `mark()`, push the children, `finish(kind, mark)`.
// The finished node replaces its children on the stack, so it becomes a child of whatever encloses
// it.
class Builder {
 public:
  explicit Builder(Arena& a) : arena_(a) { stack_.reserve(256); }

  Arena& arena() { return arena_; }
  size_t mark() const { return stack_.size(); }
  void push(Node* n) { stack_.push_back(n); }
  Node* leaf(const Tok& t);  // pushes a new leaf
  Node* finish(K kind, size_t mark, uint8_t flags = 0);
  // A group node over the children pushed since `mark`.
  Node* finish_group(const Tok& group_tok, size_t mark, uint8_t flags = 0);
  Node* pop() {
    Node* n = stack_.back();
    stack_.pop_back();
    return n;
  }
  Node* top() const { return stack_.back(); }
  void truncate(size_t mark) { stack_.resize(mark); }

 private:
  Arena& arena_;
  std::vector<Node*> stack_;
};

// Node construction outside the parser (code generation, rewriters).
Node* make_leaf(Arena& a, const Tok& t);
Node* make_node(Arena& a, K kind, std::initializer_list<Node*> kids);
Node* make_node(Arena& a, K kind, std::span<Node* const> kids);

// Printing, copying, comparing
// ---------------------------------------------------------------------

// Appends the tokens of `n` to `out`. A parsed node prints exactly the tokens it was parsed from.
void print(const Node* n, TokenBuf& out);
// The number of tokens `print(n, ..)` appends.
size_t token_count(const Node* n);
// Prints the children of `n` from index `from` on (e.g. a Block's statements without its braces).
void print_children(const Node* n, TokenBuf& out, uint32_t from = 0);

// A deep copy (leaf tokens are copied by value, so copies keep their spans and origins).
Node* deep_copy(Arena& a, const Node* n);
// Syntactic equality: same kinds, same structure, same token texts and delimiters; spans
// disregarded.
bool syntax_equal(const Node* a, const Node* b);

// The origins of the invisible groups of `n` whose grouping can matter: expressions (GroupExpr)
// but those that hold a literal, a path, a macro call or one delimited group other than a block,
// and types (GroupType) behind `&` or a raw pointer made of bounds joined by `+`. Appended to
// `out` in source order. Only groups with an origin (received tokens) count.
void grouped_fragments(const Node* n, ArenaVec<uint32_t>& out);

// A compact s-expression of the tree, e.g. `(BinaryExpr (PathExpr (Path (PathSegment a))) + ...)`,
// with leaves as their text; for tests and debugging.
std::string dump(const Node* n);

// The mutable walk
// -----------------------------------------------------------------------------------

// Visits a tree in source order. Every operation's default descends into all children; override the
// ones to change. Operations receive the slot holding the node, so they may replace it. The walk
// never descends into raw groups (macro and attribute arguments stay tokens), so identifiers there
// are not visited; a type operation decides itself whether to descend (call `walk_children`).
class VisitorMut {
 public:
  virtual ~VisitorMut() = default;
  virtual void visit_ident(Node*& /*leaf*/) {}  // every identifier leaf reached, keywords included
  virtual void visit_type(Node*& n) { walk_children(n); }
  virtual void visit_expr(Node*& n) { walk_children(n); }
  virtual void visit_pat(Node*& n) { walk_children(n); }
  virtual void visit_stmt(Node*& n) { walk_children(n); }
  virtual void visit_other(Node*& n) { walk_children(n); }

  // Dispatches `slot` to the operation of its category.
  void visit(Node*& slot);
  void walk_children(Node* n);

 protected:
  uint32_t depth_ = 0;
};

}  // namespace vi::ast
