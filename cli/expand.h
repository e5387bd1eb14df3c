// `vesper-expand [--spans] FILE`: a source file with its instrumented functions expanded.
#pragma once

#include <string>
#include <string_view>

namespace vi::cli {

int expand_main(int argc, char** argv);

// Writes to `out` the file `text` (read from `path`, in its crate's edition) with every item that
// carries an `instrument` attribute replaced by its expansion, in a readable layout; with `spans`,
// every token is followed by the origin of its span (`@line:col`, `@call`). The diagnostics that
// the compiler would report for the expansion (`compile_error!` invocations, deprecation warnings)
// go to `diagnostics`, one "file:line:col: error: message" line each. False, with `error` set, when
// the file does not lex.
bool expand_file(std::string_view text, const std::string& path, bool spans, std::string& out,
                 std::string& diagnostics, bool& has_errors, std::string& error);

}  // namespace vi::cli
