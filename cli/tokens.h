// Subcommands of vesper-expand that show and check what the lexer makes of source files.
#pragma once

#include <string>

namespace vi::cli {

// `tokens FILE`: the token trees of FILE, one token a line (format: top of tokens.cc).
int tokens_main(int argc, char** argv);

// `print FILE`: the tokens of FILE printed as the compiler's `TokenStream::to_string()` does.
int print_main(int argc, char** argv);

// `check-lex PATH...`: lexes every `.rs` file under the paths and checks that printing the tokens
// and lexing the print gives the same tokens.
int check_lex_main(int argc, char** argv);

// Reads a source file as the compiler does: a CRLF line end becomes LF. False when unreadable.
bool read_source(const std::string& path, std::string& text);

}  // namespace vi::cli
