// `vesper-expand FILE`.
#include "expand.h"

#include <cstdio>

#include "platform/lex/lexer.h"
#include "platform/token/token.h"
#include "tokens.h"

namespace vi::cli {

bool expand_file(std::string_view text, const std::string& path, std::string& out,
                 std::string& error) {
  Arena arena;
  SourceMap map;
  uint32_t file = map.add_file(path);
  TokenBuf toks(arena.mr());
  LexResult r = lex(text, toks, arena, &map, file);
  if (!r) {
    error = r.error.format(path);
    return false;
  }
  // The file's tokens come back unchanged for now; expanding the instrumented functions among
  // them is the next step.
  out = to_string(toks.all());
  out += '\n';
  return true;
}

int expand_main(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: vesper-expand FILE\n");
    return 2;
  }
  std::string path = argv[0], text;
  if (!read_source(path, text)) {
    std::fprintf(stderr, "vesper-expand: cannot read %s\n", path.c_str());
    return 2;
  }
  std::string out, error;
  if (!expand_file(text, path, out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace vi::cli
