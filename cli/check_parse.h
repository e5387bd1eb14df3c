// The subcommand of vesper-expand that checks the syntax parser on source files.
#pragma once

namespace vi::cli {

// `check-parse [--edition E] PATH...`: parses every `.rs` file under the paths, checks that every
// function item prints back to its source tokens and that its deep copy equals it. A file is read
// in its crate's edition, or in E (2021 unless given) outside any crate, with the checks of that
// edition that a proc macro's reading leaves out (Parser::set_edition_checks).
int check_parse_main(int argc, char** argv);

}  // namespace vi::cli
