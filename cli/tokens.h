// Subcommands of vesper-expand that show and check what the lexer makes of source files.
#pragma once

#include <string>

namespace vi::cli {

// Each command lexes a file in its crate's edition (see collect_rs_files), or in the one of
// `--edition E` (2021 unless given) outside any crate.

// `tokens [--edition E] [--count] FILE`: the token trees of FILE, one token a line (format: top of
// tokens.cc); with `--count`, only the number of token trees at the top level, counted as the
// compiler's macro matcher counts `tt`s (a lifetime, an operator, a group: one each).
int tokens_main(int argc, char** argv);

// `print [--edition E] FILE`: the tokens of FILE printed as the compiler's
// `TokenStream::to_string()` does.
int print_main(int argc, char** argv);

// `check-lex [--edition E] PATH...`: lexes every `.rs` file under the paths and checks that
// printing the tokens and lexing the print gives the same tokens.
int check_lex_main(int argc, char** argv);

// Reads a source file as the compiler does: a CRLF line end becomes LF. False when unreadable.
bool read_source(const std::string& path, std::string& text);

}  // namespace vi::cli
