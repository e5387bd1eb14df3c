// `#[instrument]` on an `impl` block or a trait: every method with a body is expanded exactly as
// if it carried the attribute, with the block's arguments, itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "attr/args.h"
#include "platform/token/token.h"

namespace vi {

// True when `item` is an `impl` block or a trait definition with a body: outer attributes and a
// visibility, then `unsafe`, `default`, `auto` or `const` in any number, then `impl` or `trait`,
// and a brace group last.
bool is_block_item(std::span<const Tok> item);

// Expands the block `item` (see is_block_item):
// - each associated function with a body, but a `const fn` or one that carries `#[instrument]`
//   itself, goes through `instrument_fn` with a copy of `args` whose `skip(...)` list keeps the
//   names that function has as parameters and whose unrecognised input is left to the block;
// - everything else (declarations, consts, types, macro calls, inner attributes) is copied;
// - after the block come, as items of their own: an error at every `skip(...)` name that no
//   instrumented function has, and one warning for the unrecognised input.
// `name` on a block is refused: the output is then the error alone.
void instrument_block(Arena& arena, attr::InstrumentArgs args, std::span<const Tok> item,
                      TokenBuf& out, ArenaVec<uint32_t>* grouped = nullptr);

// Reads the path of an attribute that starts at `ts[i]` (before `end`): identifiers joined by
// `::`, with an optional leading `::`, as text (`::a::b`). Moves `i` past it.
std::string read_path(std::span<const Tok> ts, size_t& i, size_t end);

// Whether an outer attribute (`#` and a bracket group) starts at `ts[i]`.
bool is_outer_attr(std::span<const Tok> ts, size_t i);

// Whether `item` (the tokens of an item, from its start) carries this attribute among its outer
// attributes: `#[instrument]`, `#[vesper_instrument::instrument]` or
// `#[::vesper_instrument::instrument]`, each with or without arguments.
bool has_instrument_attribute(std::span<const Tok> item);

// Whether `item` carries `#[naked]` or `#[unsafe(naked)]` among its outer attributes: a naked
// function's body is one `naked_asm!` and nothing else, so there is nowhere to open a span.
bool is_naked(std::span<const Tok> item);

}  // namespace vi
