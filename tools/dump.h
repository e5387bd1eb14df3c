// A line-per-token listing of token trees, with source positions: the output of
// `vesper-expand tokens` (its format is described at the top of cli/tokens.cc).
#pragma once

#include <span>
#include <string>

#include "platform/lex/lexer.h"
#include "platform/token/token.h"

namespace vi {

// Appends the listing of `ts` to `out`. Positions come from `map`; without one, or for a span it
// does not know (the call site), a token's position is `0:0`.
void dump(std::span<const Tok> ts, const SourceMap* map, std::string& out);

// The text of a token as the listing writes it: `\`, line breaks, tabs and other control
// characters escaped, so that every token stays on one line.
void dump_text(std::string_view text, std::string& out);

}  // namespace vi
