// Expansion of a whole Rust source file, for tools and tests: every item that carries
// `#[instrument]` is replaced by what the attribute makes of it, and the result can be printed in a
// readable layout, with the origin of each token's span, and with the diagnostics the compiler
// would report for it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lex/lexer.h"
#include "platform/token/token.h"

namespace vi {

struct Diagnostic {
  enum class Severity : uint8_t { Error, Warning };
  Severity severity = Severity::Error;
  SpanId span = kCallSite;  // call-site spans are already replaced by the attribute's location
  std::string message;
};

struct SourceExpansion {
  explicit SourceExpansion(Arena& a) : tokens(a) {}
  TokenBuf tokens;  // the whole file, each instrumented item replaced by its expansion
  std::vector<Diagnostic> diagnostics;  // in output order
  size_t expansions = 0;                // number of `#[instrument]` uses expanded
};

// Lexes `text` as file `file` of `map`, written for `edition`, and expands every `#[instrument]`
// (also `#[a::instrument]`) on an item at the top level or inside braces (`impl`, `mod`, `trait`
// blocks; an instrumented block's methods that carry the attribute themselves are expanded after
// it). Returns false with `error` set ("file:line:col: error: ...") when the text does not lex.
bool expand_source(Arena& a, std::string_view text, SourceMap& map, uint32_t file,
                   SourceExpansion& out, std::string& error, uint16_t edition = kDefaultEdition);

// The tokens in a readable layout: a line break after `;` and around blocks, four spaces of
// indentation per brace level. With `map`, every token is followed by where its span comes from:
// `@line:col` of a source token, `@call` for the call site (a group's delimiters are annotated with
// their own spans).
std::string format_layout(std::span<const Tok> ts, const SourceMap* map = nullptr);

// "file:line:col: error: message" (or "warning: ").
std::string format_diagnostic(const Diagnostic& d, const SourceMap& map);

}  // namespace vi
