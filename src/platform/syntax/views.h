// Typed views of syntax nodes: a node pointer known to be of one kind, with accessors named after
// the parts of its layout in kinds.def, so that readers of the tree ask for `sig.name()` instead of
// scanning children. Every kind has a view (`view::Sig`, `view::Param`, ...); the kinds that code
// generation reads have accessors. A view is a pointer: free to copy, empty when the node is
// absent or of another kind, and every accessor of an empty view returns null / false.
#pragma once

#include <string_view>

#include "platform/syntax/node.h"

namespace vi::ast {

template <K Kind>
class ViewBase {
 public:
  ViewBase() = default;
  explicit ViewBase(const Node* n) : n_(n && n->is(Kind) ? n : nullptr) {}

  explicit operator bool() const { return n_ != nullptr; }
  const Node* node() const { return n_; }

 protected:
  // The index of the first child from `i` on that is no attribute.
  uint32_t skip_attrs(uint32_t i = 0) const {
    while (i < n_->n && n_->kids[i]->is(K::Attr)) ++i;
    return i;
  }

  const Node* n_ = nullptr;
};

// The views with no accessors of their own only check the kind.
template <K Kind>
class View : public ViewBase<Kind> {
  using ViewBase<Kind>::ViewBase;
};

// Attr: `#` `!`? [ Meta ]
template <>
class View<K::Attr> : public ViewBase<K::Attr> {
 public:
  using ViewBase::ViewBase;
  bool is_inner() const {
    const Node* bang = n_ ? n_->child(1) : nullptr;
    return bang && bang->is_punct('!');
  }
};

// Sig: `const`? `async`? (`unsafe` | `safe`)? Abi? `fn` ident GenericParams? ( Params ) RetType?
// WhereClause?
template <>
class View<K::Sig> : public ViewBase<K::Sig> {
 public:
  using ViewBase::ViewBase;
  // Whether the qualifier `q` (`const`, `async`, `unsafe`, ...) stands in front of `fn`.
  bool has_qualifier(std::string_view q) const {
    if (!n_) return false;
    for (const Node* c : n_->children()) {
      if (c->is_ident("fn")) return false;
      if (c->is_ident(q)) return true;
    }
    return false;
  }
  bool is_async() const { return has_qualifier("async"); }
  bool is_const() const { return has_qualifier("const"); }
  // The function's identifier: the leaf after `fn`.
  const Node* name() const {
    if (!n_) return nullptr;
    for (uint32_t i = 0; i + 1 < n_->n; ++i)
      if (n_->kids[i]->is_ident("fn")) {
        const Node* id = n_->kids[i + 1];
        return id->is_leaf() && id->tok.is_ident() ? id : nullptr;
      }
    return nullptr;
  }
  // The parameter group: (SelfParam | Param | Variadic | `,`)*
  const Node* params() const { return n_ ? n_->find_group(Delim::Paren) : nullptr; }
  // The declared return type (the Type of `-> Type`), or null.
  const Node* output() const {
    const Node* ret = n_ ? n_->find(K::RetType) : nullptr;
    return ret ? ret->child(ret->n - 1) : nullptr;
  }
};

// SelfParam: Attr* ( `&` Lifetime? `mut`? `self`  |  `mut`? `self` (`:` Type)? )
template <>
class View<K::SelfParam> : public ViewBase<K::SelfParam> {
 public:
  using ViewBase::ViewBase;
  const Node* self_token() const { return n_ ? n_->find_ident("self") : nullptr; }
  bool is_mut() const { return n_ && n_->find_ident("mut"); }
  bool by_ref() const {
    if (!n_) return false;
    for (const Node* c : n_->children())
      if (c->is_punct('&')) return true;
    return false;
  }
};

// Param: Attr* Pat `:` Type  |  Attr* Type
template <>
class View<K::Param> : public ViewBase<K::Param> {
 public:
  using ViewBase::ViewBase;
  // The pattern, or null in the pattern-less form.
  const Node* pat() const {
    if (!n_) return nullptr;
    for (const Node* c : n_->children())
      if (is_pat(c->kind)) return c;
    return nullptr;
  }
  // The type: the last child, in both forms.
  const Node* ty() const {
    const Node* last = n_ && n_->n ? n_->kids[n_->n - 1] : nullptr;
    return last && is_type(last->kind) ? last : nullptr;
  }
};

// IdentPat: Attr* `ref`? `mut`? ident (`@` Pat)?
template <>
class View<K::IdentPat> : public ViewBase<K::IdentPat> {
 public:
  using ViewBase::ViewBase;
  bool by_ref() const { return n_ && word(skip_attrs()) == "ref"; }
  bool is_mut() const {
    if (!n_) return false;
    uint32_t i = skip_attrs();
    return word(i) == "mut" || (word(i) == "ref" && word(i + 1) == "mut");
  }
  // The bound identifier (a raw `r#ref` is a name, not the keyword).
  const Node* name() const {
    if (!n_) return nullptr;
    uint32_t i = skip_attrs();
    if (word(i) == "ref") ++i;
    if (word(i) == "mut") ++i;
    const Node* id = n_->child(i);
    return id && id->is_leaf() && id->tok.is_ident() ? id : nullptr;
  }

 private:
  // The text of child `i` when it is an identifier leaf, else empty.
  std::string_view word(uint32_t i) const {
    const Node* c = n_->child(i);
    return c && c->is_leaf() && c->tok.is_ident() ? c->tok.text() : std::string_view();
  }
};

// Block: { Attr(inner)* Stmt* }
template <>
class View<K::Block> : public ViewBase<K::Block> {
 public:
  using ViewBase::ViewBase;
  // The brace group: inner attributes, then the statements.
  const Node* group() const {
    const Node* g = n_ ? n_->child(0) : nullptr;
    return g && g->is_group(Delim::Brace) ? g : nullptr;
  }
  // The number of inner attributes at the head of the group.
  uint32_t inner_attr_count() const {
    const Node* g = group();
    uint32_t i = 0;
    while (g && i < g->n && View<K::Attr>(g->kids[i]).is_inner()) ++i;
    return i;
  }
};

// BlockExpr: Attr* Label? (`unsafe` | `const` | `async` `move`? | `async` `gen` ...)? Block
template <>
class View<K::BlockExpr> : public ViewBase<K::BlockExpr> {
 public:
  using ViewBase::ViewBase;
  // The keyword in front of the block past the attributes (`async`, `gen`, `unsafe`, `const`), or
  // null (a plain or labelled block).
  const Node* flavor() const {
    if (!n_) return nullptr;
    const Node* k = n_->child(skip_attrs());
    return k && k->is_leaf() && k->tok.is_ident() ? k : nullptr;
  }
  // `async { ... }` or `async move { ... }`, with or without outer attributes: the future that an
  // async wrapper returns (an `async gen` block is no such future).
  bool is_async_block() const {
    if (!n_) return false;
    uint32_t i = skip_attrs();
    if (i >= n_->n || !n_->kids[i]->is_ident("async")) return false;
    ++i;
    if (i < n_->n && n_->kids[i]->is_ident("move")) ++i;
    return i + 1 == n_->n && n_->kids[i]->is(K::Block);
  }
  View<K::Block> block() const { return View<K::Block>(n_ ? n_->find(K::Block) : nullptr); }
};

// Fn: Attr* Vis? `default`? Sig (Block | `;`)
template <>
class View<K::Fn> : public ViewBase<K::Fn> {
 public:
  using ViewBase::ViewBase;
  View<K::Sig> sig() const { return View<K::Sig>(n_ ? n_->find(K::Sig) : nullptr); }
  View<K::Block> body() const { return View<K::Block>(n_ ? n_->find(K::Block) : nullptr); }
};

// One view name for every kind of kinds.def: `view::Sig`, `view::IdentPat`, ...
namespace view {
#define VI_KIND(name) using name = View<K::name>;
#include "platform/syntax/kinds.def"
#undef VI_KIND
}  // namespace view

}  // namespace vi::ast
