// Instrumented bodies: the span expression, the synchronous and asynchronous body forms, and the
// return-value and error events.
#pragma once

#include <span>
#include <string_view>

#include "attr/args.h"
#include "platform/quote/quote.h"
#include "platform/syntax/node.h"
#include "platform/token/token.h"

namespace vi::expand {

// Appends the instrumented body for `block` (the token form of one brace group) to `out`:
// statements and a final expression, without enclosing braces. `params` is the signature's
// parameter group (a Paren Group node of SelfParam / Param / Variadic / `,` children; a Variadic is
// not recorded). `impl_self_type` is a K::Path node or null.
void gen_block(Arena& a, std::span<const Tok> block, const ast::Node* params, bool is_async,
               attr::InstrumentArgs args, std::string_view function_name,
               const ast::Node* impl_self_type, TokenBuf& out);
// The same with the body given as a piece that appends it (one brace group whose span is
// `body_span`), so that a body built around the user's tokens is written once, into `out`.
void gen_block(Arena& a, SpanId body_span, const Piece& block, const ast::Node* params,
               bool is_async, attr::InstrumentArgs args, std::string_view function_name,
               const ast::Node* impl_self_type, TokenBuf& out);

}  // namespace vi::expand
