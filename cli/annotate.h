// `vesper-expand annotate`: puts an attribute on every function with a body in a source file.
#pragma once

namespace vi::cli {

// `annotate [--edition E] [--attr TEXT] [--plain-attr TEXT] [--plain OFFSET]... [--crate-root TEXT]
// [--no-attr] [--blocks | --macros] SRC DEST` (options: top of annotate.cc).
int annotate_main(int argc, char** argv);

}  // namespace vi::cli
