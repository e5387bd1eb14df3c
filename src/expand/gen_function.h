// The function shell: the instrumented function item around the body that gen_block builds.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "expand/item_fn.h"

namespace vi::expand {

// Emits the instrumented function item for `view`. `impl_self_type` (a K::Path node or null) is
// handed on to gen_block unchanged.
void gen_function(Arena& a, MaybeItemFnView view, attr::InstrumentArgs args,
                  std::string_view function_name, const ast::Node* impl_self_type, TokenBuf& out);

// The walk of erase_impl_trait: replaces each `impl Trait` type it reaches, and each type that a
// macro call writes (it may be one), by `_`, carrying the span of the replaced type, parentheses
// and invisible groups around it included; it descends into every other type.
class ImplTraitEraser : public ast::VisitorMut {
 public:
  explicit ImplTraitEraser(Arena& a) : arena_(a) {}
  void visit_type(ast::Node*& n) override;

 private:
  Arena& arena_;
};

// A copy of `type` in which every `impl Trait` type and every type macro is replaced by `_`.
ast::Node* erase_impl_trait(Arena& a, const ast::Node* type);

}  // namespace vi::expand
