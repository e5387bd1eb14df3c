// `vi_parse_throughput`: parse-and-print throughput of the syntax parser on whole files.
// Files are read and lexed first; only parsing into a tree and printing it back to tokens is timed,
// so the figures compare with a program that does the same with another parser (bench/parse/).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"
#include "tools/source_files.h"

namespace vi {

namespace {

struct Lexed {
  std::string path;
  uint16_t edition = 2021;
  std::string text;
  std::unique_ptr<TokenBuf> toks;
  double best_ns = 0;  // fastest parse + print of the file over the rounds
};

// One parse and print of `f`; false when the file does not parse.
bool parse_and_print(const Lexed& f, size_t* printed) {
  Arena arena;
  Parser p(arena, Cursor(f.toks->all()));
  p.set_edition(f.edition);
  ast::Node* n = p.parse_file();
  if (!n) return false;
  TokenBuf out(arena);
  out.reserve(f.toks->size());
  ast::print(n, out);
  *printed = out.size();
  return true;
}

int bench_parse_main(int argc, char** argv) {
  uint16_t edition = kDefaultEdition;
  double min_seconds = 2.0;
  bool print_ok = false;
  std::vector<std::string> paths;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--edition" && i + 1 < argc) {
      edition = parse_edition(argv[++i]);
    } else if (a == "--min-seconds" && i + 1 < argc) {
      min_seconds = std::stod(argv[++i]);
    } else if (a == "--print-ok") {
      print_ok = true;
    } else if (a == "--files-from" && i + 1 < argc) {
      std::string list;
      if (!read_file(argv[++i], list)) {
        std::fprintf(stderr, "vi_parse_throughput: cannot read %s\n", argv[i]);
        return 2;
      }
      size_t b = 0;
      while (b < list.size()) {
        size_t e = list.find('\n', b);
        if (e == std::string::npos) e = list.size();
        if (e > b) paths.push_back(list.substr(b, e - b));
        b = e + 1;
      }
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: vi_parse_throughput [--edition E] [--min-seconds S] [--print-ok] "
                 "[--files-from LIST] PATH...\n");
    return 2;
  }

  // Untimed: read and lex every file; keep those that parse.
  Arena lex_arena;
  std::vector<Lexed> files;
  size_t skipped = 0;
  for (const RsFile& rf : collect_rs_files(paths, edition)) {
    Lexed f;
    f.path = rf.path;
    f.edition = rf.edition;
    if (!read_file(rf.path, f.text)) {
      ++skipped;
      continue;
    }
    f.toks = std::make_unique<TokenBuf>();
    size_t printed = 0;
    if (!lex(f.text, *f.toks, lex_arena, nullptr, 0, f.edition) || !parse_and_print(f, &printed)) {
      ++skipped;
      continue;
    }
    files.push_back(std::move(f));
  }
  if (print_ok) {
    for (const Lexed& f : files) std::printf("%s\n", f.path.c_str());
    return 0;
  }
  size_t tokens = 0;
  for (const Lexed& f : files) tokens += f.toks->size();

  // Timed: rounds over all files until `min_seconds` have passed (at least three rounds). The
  // throughput is the total over all rounds; each file also keeps its fastest time.
  using clock = std::chrono::steady_clock;
  double total_ns = 0;
  size_t rounds = 0;
  for (Lexed& f : files) f.best_ns = 1e300;
  while (rounds < 3 || total_ns < min_seconds * 1e9) {
    for (Lexed& f : files) {
      size_t printed = 0;
      auto t0 = clock::now();
      parse_and_print(f, &printed);
      double ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
      total_ns += ns;
      f.best_ns = std::min(f.best_ns, ns);
    }
    ++rounds;
  }
  double secs = total_ns / 1e9 / double(rounds);
  std::printf(
      "ours: files=%zu skipped=%zu tokens=%zu rounds=%zu seconds_per_round=%.4f "
      "tokens_per_s=%.0f\n",
      files.size(), skipped, tokens, rounds, secs, double(tokens) / secs);

  // Growth with file size: ns per token in buckets of file size (fastest time per file).
  const size_t bounds[] = {1000, 10000, 100000, SIZE_MAX};
  size_t lo = 0;
  for (size_t hi : bounds) {
    size_t n = 0, t = 0;
    double ns = 0;
    for (const Lexed& f : files) {
      size_t s = f.toks->size();
      if (s < lo || s >= hi) continue;
      ++n;
      t += s;
      ns += f.best_ns;
    }
    if (n)
      std::printf("ours-bucket: tokens=[%zu,%s) files=%zu total_tokens=%zu ns_per_token=%.2f\n", lo,
                  hi == SIZE_MAX ? "inf" : std::to_string(hi).c_str(), n, t, ns / double(t));
    lo = hi;
  }
  return 0;
}

}  // namespace
}  // namespace vi

int main(int argc, char** argv) { return vi::bench_parse_main(argc - 1, argv + 1); }
