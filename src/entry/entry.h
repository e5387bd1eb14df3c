// The attribute's entry point inside the core: one call per use of `#[instrument]`.
#pragma once

#include <cstdint>
#include <span>

#include "attr/args.h"
#include "platform/syntax/parser.h"
#include "platform/token/token.h"

namespace vi {

// Expands one use of the attribute: `args` are the attribute's argument tokens, `item` the
// annotated item's. Appends the replacement item (or the rendered compile errors) to `out`.
// `grouped`, when given, receives the origins of the received invisible groups whose grouping
// matters (`ast::grouped_fragments`), for the bridge, which writes them in parentheses wherever the
// host would not keep their grouping. `body_at_call_site`: see `InstrumentArgs`.
void instrument(Arena& arena, std::span<const Tok> args, std::span<const Tok> item, TokenBuf& out,
                ArenaVec<uint32_t>* grouped = nullptr, bool body_at_call_site = false);

// Expands one function item with arguments already parsed: the precise reading on a copy of
// `args`, then, when the item does not parse so, the fallback reading. An `impl` block or a trait
// goes through `instrument_block` (item_block.h) instead, which calls this once per method.
void instrument_fn(Arena& arena, attr::InstrumentArgs args, std::span<const Tok> item,
                   TokenBuf& out, ArenaVec<uint32_t>* grouped = nullptr);

// The precise reading: the whole function parsed, body included. On success appends the output
// (and the grouped fragments of the function to `grouped`, when given) and returns true; on a parse
// error appends nothing, sets `err` and returns false.
bool instrument_precise(Arena& arena, attr::InstrumentArgs args, std::span<const Tok> item,
                        TokenBuf& out, ParseError& err, ArenaVec<uint32_t>* grouped = nullptr);

// The rest of the precise reading, for a function already parsed completely (a K::Fn node with a
// Block) from exactly the tokens `item`: the `const fn` refusal, an async wrapper, or the function
// shell.
void instrument_parsed(Arena& arena, attr::InstrumentArgs args, const ast::Node* fn,
                       std::span<const Tok> item, TokenBuf& out,
                       ArenaVec<uint32_t>* grouped = nullptr);

// The fallback reading: the body kept as raw tokens. Appends the output, or the rendered parse
// error.
void instrument_speculative(Arena& arena, attr::InstrumentArgs args, std::span<const Tok> item,
                            TokenBuf& out);

// Whether any token of `ts` is an invisible group: only a declarative macro's fragments make them.
bool has_invisible_group(std::span<const Tok> ts);

// `::core::compile_error! { "message" }` for every message of `err`, in order: the path at the
// message's start span, the braces and the literal at its end span.
void render_error(Arena& arena, const ParseError& err, TokenBuf& out);

// `compile_error!("the `#[instrument]` attribute may not be used with `const fn`s")` at the call
// site.
void const_fn_refusal(TokenBuf& out);

// `compile_error!("the `#[instrument]` attribute may not be used with naked functions")` at the
// call site.
void naked_fn_refusal(TokenBuf& out);

}  // namespace vi
