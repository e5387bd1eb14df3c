// vesper-expand: the core on the command line. Expands the instrumented functions of a file, and
// runs the lexer and the parser over source files for inspection and corpus checks.
//
// Exit status: 0 when all went well, 1 for findings (a file that does not lex or parse, a failed
// check), 2 for a usage or I/O error.
#include <cstdio>
#include <cstring>

#include "annotate.h"
#include "check_parse.h"
#include "expand.h"
#include "tokens.h"

namespace {

// clang-format off
constexpr const char* kUsage =
    "usage: vesper-expand FILE                 print FILE with its #[instrument] functions expanded\n"
    "       vesper-expand --spans FILE         the same, each token followed by its span's origin\n"
    "       vesper-expand tokens [--edition E] [--count] FILE\n"
    "                                          list the token trees of FILE, one token a line\n"
    "       vesper-expand print [--edition E] FILE\n"
    "                                          the tokens of FILE as the compiler prints them\n"
    "       vesper-expand check-lex [--edition E] PATH...\n"
    "                                          lex every .rs file under PATH, check round trips\n"
    "       vesper-expand check-parse [--edition E] PATH...\n"
    "                                          parse every .rs file under PATH and check printing\n"
    "       vesper-expand annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] [--plain N]...\n"
    "                              [--crate-root TEXT] [--no-attr] [--blocks | --macros] SRC DEST\n"
    "                                          put #[TEXT] on every function with a body of SRC\n"
    "                                          (with --blocks: on every impl block and trait;\n"
    "                                          with --macros: on those of macro_rules bodies)\n"
    "       vesper-expand --help\n"
    "A file is read in its crate's edition (its manifest's, or its workspace's); E (default 2021)\n"
    "is the edition of files outside any crate.\n";
// clang-format on

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"tokens", vi::cli::tokens_main},       {"print", vi::cli::print_main},
    {"check-lex", vi::cli::check_lex_main}, {"check-parse", vi::cli::check_parse_main},
    {"annotate", vi::cli::annotate_main},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  if (!std::strcmp(argv[1], "--spans")) return vi::cli::expand_main(argc - 1, argv + 1);
  if (argv[1][0] == '-') {
    std::fprintf(stderr, "vesper-expand: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  return vi::cli::expand_main(argc - 1, argv + 1);
}
