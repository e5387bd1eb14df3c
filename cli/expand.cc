// `vesper-expand [--spans] FILE`.
#include "expand.h"

#include <cstdio>
#include <cstring>

#include "tokens.h"
#include "tools/expand_source.h"
#include "tools/source_files.h"

namespace vi::cli {

// On failure only `error` is filled by this function: `out`, `diagnostics` and `has_errors` keep
// the caller's values. On success `out` is replaced, but `diagnostics` is appended to.
bool expand_file(std::string_view text, const std::string& path, bool spans, std::string& out,
                 std::string& diagnostics, bool& has_errors, std::string& error) {
  // Declared before `ex`, which is built on it, so it is destroyed after it; the results leave as
  // strings of their own.
  Arena arena;
  SourceMap map;
  uint32_t file = map.add_file(path);
  SourceExpansion ex(arena);
  // In its crate's edition, as the compiler reads it (`impl#g` lexes before 2021, not after).
  std::vector<RsFile> found = collect_rs_files({path}, kDefaultEdition);
  uint16_t edition = found.empty() ? kDefaultEdition : found[0].edition;
  if (!expand_source(arena, text, map, file, ex, error, edition)) return false;
  out = format_layout(ex.tokens.all(), spans ? &map : nullptr);
  has_errors = false;
  for (const Diagnostic& d : ex.diagnostics) {
    diagnostics += format_diagnostic(d, map) + "\n";
    // A warning is listed too but leaves the flag alone, so it does not change the exit status.
    has_errors |= d.severity == Diagnostic::Severity::Error;
  }
  return true;
}

int expand_main(int argc, char** argv) {
  bool spans = argc == 2 && !std::strcmp(argv[0], "--spans");
  if (argc != 1 && !spans) {
    std::fprintf(stderr, "usage: vesper-expand [--spans] FILE\n");
    return 2;
  }
  // FILE is last in both accepted forms: index 0 alone, index 1 after `--spans`.
  std::string path = argv[argc - 1], text;
  if (!read_source(path, text)) {
    std::fprintf(stderr, "vesper-expand: cannot read %s\n", path.c_str());
    return 2;
  }
  std::string out, diagnostics, error;
  bool has_errors = false;
  if (!expand_file(text, path, spans, out, diagnostics, has_errors, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed first so that the diagnostics follow the expansion when both streams share a terminal
  // or file.
  std::fflush(stdout);
  std::fwrite(diagnostics.data(), 1, diagnostics.size(), stderr);
  return has_errors ? 1 : 0;
}

}  // namespace vi::cli
