// The attribute's entry point inside the core: one call per use of `#[instrument]`.
#pragma once

#include <span>

#include "platform/token/token.h"

namespace vi {

// Expands one use of the attribute: `args` are the attribute's argument tokens, `item` the annotated
// item's. Appends the replacement item (or the rendered compile errors) to `out`.
void instrument(Arena& arena, std::span<const Tok> args, std::span<const Tok> item, TokenBuf& out);

}  // namespace vi
