// Instrumented bodies.
#include "expand/gen_block.h"

namespace vi::expand {

void gen_block(Arena&, std::span<const Tok> block, const ast::Node*, bool, attr::InstrumentArgs,
               std::string_view, const ast::Node*, TokenBuf& out) {
  out.append(block);
}

}  // namespace vi::expand
