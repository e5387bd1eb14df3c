// The function shell: the instrumented function item around the body that gen_block builds.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "entry/item_fn.h"

namespace vi::expand {

// Emits the instrumented function item for `view`. `impl_self_type` (a K::Path node or null) is handed
// on to gen_block unchanged.
void gen_function(Arena& a, MaybeItemFnView view, attr::InstrumentArgs args,
                  std::string_view function_name, const ast::Node* impl_self_type, TokenBuf& out);

// A copy of `type` in which every `impl Trait` type is replaced by `_`.
ast::Node* erase_impl_trait(Arena& a, const ast::Node* type);

}  // namespace vi::expand
