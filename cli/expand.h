// `vesper-expand FILE`: a source file with its instrumented functions expanded.
#pragma once

#include <string>
#include <string_view>

namespace vi::cli {

int expand_main(int argc, char** argv);

// Writes to `out` the file `text` (read from `path`) with every function that carries an
// `instrument` attribute replaced by its expansion. False, with `error` set, when the file does
// not lex.
bool expand_file(std::string_view text, const std::string& path, std::string& out,
                 std::string& error);

}  // namespace vi::cli
