// `vesper-expand check-parse`: parses whole source files and checks, for every function item found
// anywhere in them, that printing gives back exactly its source tokens and that a deep copy is
// syntactically equal to it. The parser's acceptance test on a real corpus.
#include "check_parse.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"
#include "tools/source_files.h"

namespace vi::cli {

namespace {

// Reads source files one by one, lexes and parses each, and tests the tree against the flat token
// list it was built from. Each file gets its own arena, source map and FileCheck, whose walk
// counts tokens as it goes down the tree, so that check_fn knows where in that list a function has
// to start. Tokens are compared with their spans, so the right text taken from another place is
// still a difference. A file that cannot be read, lexed or parsed is counted as failed, and the
// run goes on to the totals.
bool same_tok(const Tok& a, const Tok& b) {
  if (a.kind != b.kind || a.bits != b.bits || a.span != b.span || a.len != b.len) return false;
  if (a.is_group()) return a.open == b.open && a.close == b.close;
  return a.text() == b.text();
}

bool same_toks(std::span<const Tok> a, std::span<const Tok> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_tok(a[i], b[i])) return false;
  return true;
}

std::string where(const SourceMap& map, SpanId sp) {
  if (!map.has(sp)) return "end";
  const SourceLoc& l = map.loc(sp);
  return std::to_string(l.line) + ":" + std::to_string(l.col);
}

struct FileCheck {
  const SourceMap& map;
  std::span<const Tok> src;
  Arena& arena;
  size_t functions = 0;
  size_t mismatches = 0;
  std::string first_problem;

  // Counts each failed check but keeps the text of the first one only, so a file reports one
  // problem however many it has.
  void problem(const ast::Node* fn, const char* what) {
    ++mismatches;
    if (first_problem.empty()) first_problem = where(map, ast::span_of(fn)) + ": " + what;
  }

  void check_fn(const ast::Node* fn, size_t at) {
    ++functions;
    TokenBuf out;
    ast::print(fn, out);
    // The size test has to come first, because subspan past the end is undefined. With `at` 10 and
    // four printed tokens, source tokens 10 to 13 are compared.
    if (at + out.size() > src.size() || !same_toks(out.all(), src.subspan(at, out.size())))
      return problem(fn, "function does not print back to its tokens");
    ast::Node* copy = ast::deep_copy(arena, fn);
    if (!ast::syntax_equal(copy, fn)) return problem(fn, "copy is not equal to the function");
    TokenBuf again;
    ast::print(copy, again);
    // This comparison includes spans, so a copy has to keep the source positions of the original
    // as well as its text.
    if (!same_toks(again.all(), out.all())) problem(fn, "copy does not print like the function");
  }

  // Visits the tree in source order; `at` counts the tokens before the node, which is where the
  // node's tokens start in the source when printing is lossless.
  size_t walk(const ast::Node* n, size_t at) {
    if (n->kind == ast::K::Token) return at + 1;
    if (n->kind == ast::K::Fn) check_fn(n, at);
    // A group takes one slot in the list, ahead of its content: a Group at 2 with three Token
    // children starts them at 3 and returns 6.
    size_t p = at + (n->kind == ast::K::Group ? 1 : 0);
    // The children of a function are walked too, so a function nested in another gets its own
    // check.
    for (const ast::Node* c : n->children()) p = walk(c, p);
    return p;
  }
};

}  // namespace

int check_parse_main(int argc, char** argv) {
  uint16_t edition;
  std::vector<std::string> paths;
  if (!paths_and_edition("check-parse", argc, argv, paths, edition)) return 2;
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: vesper-expand check-parse [--edition 2015|2018|2021|2024] PATH...\n");
    return 2;
  }
  size_t total = 0, parsed = 0, failed = 0, functions = 0, mismatches = 0;
  std::string text;
  for (const RsFile& f : collect_rs_files(paths, edition)) {
    ++total;
    if (!read_file(f.path, text)) {
      ++failed;
      std::printf("%s: cannot read the file\n", f.path.c_str());
      continue;
    }
    Arena arena;
    SourceMap map;
    map.add_file(f.path);
    TokenBuf toks(arena);
    LexResult lr = lex(text, toks, arena, &map, 0, f.edition);
    if (!lr) {
      ++failed;
      std::printf("%s\n", lr.error.format(f.path).c_str());
      continue;
    }
    Parser p(arena, Cursor(toks.all()));
    p.set_edition(f.edition);
    p.set_edition_checks(true);
    ast::Node* file = p.parse_file();
    if (!file) {
      ++failed;
      // Relies on a failed parse leaving at least one message, since front() on an empty list is
      // undefined.
      const ErrorMsg& m = p.error().msgs.front();
      std::printf("%s:%s: %s (edition %u)\n", f.path.c_str(), where(map, m.start).c_str(),
                  m.text.c_str(), unsigned(f.edition));
      continue;
    }
    ++parsed;
    FileCheck check{map, toks.all(), arena, 0, 0, {}};
    size_t printed = check.walk(file, 0);
    TokenBuf whole;
    ast::print(file, whole);
    // Covers the tokens outside functions, which check_fn does not see. It adds at most one
    // mismatch per file, and an earlier function problem stays the one reported.
    if (printed != toks.size() || !same_toks(whole.all(), toks.all())) {
      ++check.mismatches;
      if (check.first_problem.empty())
        check.first_problem = "the file does not print back to its tokens";
    }
    functions += check.functions;
    mismatches += check.mismatches;
    if (check.mismatches)
      std::printf("%s:%s (round trip)\n", f.path.c_str(), check.first_problem.c_str());
  }
  std::printf("files: %zu, parsed: %zu, failed: %zu, functions: %zu, round-trip mismatches: %zu\n",
              total, parsed, failed, functions, mismatches);
  return failed == 0 && mismatches == 0 ? 0 : 1;
}

}  // namespace vi::cli
