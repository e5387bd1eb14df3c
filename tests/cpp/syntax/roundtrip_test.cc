// Properties over every function of the real-code corpus: a parsed function prints back to exactly
// its source tokens (texts, spacing, delimiters, spans), its deep copy is syntactically equal to it
// and prints the same, and syntactic equality between two functions agrees with the equality of
// their token texts. The corpus is the one `tests/corpus/fetch` caches (`VI_CORPUS` names another
// folder); without it the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parse_util.h"

namespace vi::test {
namespace {

namespace fs = std::filesystem;

// Files the host compiler's parser refuses too (checked with
// `RUSTC_BOOTSTRAP=1 rustc -Zparse-crate-root-only --edition 2018 FILE`).
constexpr std::string_view kRejected[] = {
    "pin-project-1.0.10/tests/ui/pinned_drop/invalid-self.rs",  // `ref self`: a compile-fail
                                                                // fixture
    "serde_json-1.0.87/src/features_check/error.rs",  // a lone string literal, for `include!`
    "syn-1.0.107/tests/test_item.rs",                 // `impl !Trait {}` under `#[cfg(any())]`
};

fs::path corpus_dir() {
  if (const char* d = std::getenv("VI_CORPUS")) return d;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/root") / ".cache/rust-corpus/crates";
}

uint16_t edition_of(const fs::path& file, const fs::path& root) {
  fs::path crate = root / fs::relative(file, root).begin()->string();
  std::ifstream in(crate / "Cargo.toml");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("edition", 0) != 0) continue;
    for (uint16_t e : {2018, 2021, 2024})
      if (line.find(std::to_string(e)) != std::string::npos) return e;
  }
  return 2015;
}

std::vector<std::string> texts(const TokenBuf& b) {
  std::vector<std::string> v;
  for (const Tok& t : b.all())
    v.emplace_back(t.is_group() ? "(" + std::to_string(int(t.delim())) : std::string(t.text()));
  return v;
}

struct Stats {
  size_t files = 0, functions = 0, pairs_equal = 0;
};

// Checks every function under `n`; `at` is the index of `n`'s first token in the file's tokens.
size_t walk(const ast::Node* n, size_t at, std::span<const Tok> src, Arena& arena, Stats& st,
            const ast::Node*& prev, const std::string& where) {
  if (n->kind == ast::K::Token) return at + 1;
  if (n->kind == ast::K::Fn) {
    ++st.functions;
    TokenBuf out;
    ast::print(n, out);
    EXPECT_TRUE(at + out.size() <= src.size() &&
                same_tokens(out.all(), src.subspan(at, out.size())))
        << where << ": function at token " << at << " does not print back";
    ast::Node* copy = ast::deep_copy(arena, n);
    EXPECT_TRUE(ast::syntax_equal(copy, n)) << where;
    TokenBuf again;
    ast::print(copy, again);
    EXPECT_TRUE(same_tokens(again.all(), out.all())) << where;
    if (prev) {
      TokenBuf p;
      ast::print(prev, p);
      bool same_text = texts(p) == texts(out);
      EXPECT_EQ(ast::syntax_equal(prev, n), same_text) << where;
      st.pairs_equal += same_text;
    }
    prev = n;
  }
  size_t p = at + (n->kind == ast::K::Group ? 1 : 0);
  for (const ast::Node* c : n->children()) p = walk(c, p, src, arena, st, prev, where);
  return p;
}

TEST(RoundTripTest, CorpusFunctions) {
  fs::path root = corpus_dir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".rs") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Stats st;
  for (const fs::path& f : files) {
    std::string rel = fs::relative(f, root).string();
    bool rejected =
        std::find(std::begin(kRejected), std::end(kRejected), rel) != std::end(kRejected);
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Arena arena;
    TokenBuf toks(arena);
    SourceMap map;
    map.add_file(rel);
    if (!lex(text, toks, arena, &map, 0)) continue;  // the lexer's own corpus test covers these
    Parser p(arena, Cursor(toks.all()));
    p.set_edition(edition_of(f, root));
    ast::Node* file = p.parse_file();
    if (rejected) {
      EXPECT_EQ(file, nullptr) << rel << " parses, but the compiler refuses it";
      continue;
    }
    if (!file) {
      const ErrorMsg& m = p.error().msgs.front();
      const SourceLoc& l = map.loc(m.start);
      ADD_FAILURE() << rel << ":" << l.line << ":" << l.col << ": " << m.text;
      continue;
    }
    ++st.files;
    const ast::Node* prev = nullptr;
    size_t n = walk(file, 0, toks.all(), arena, st, prev, rel);
    EXPECT_EQ(n, toks.size()) << rel;
    TokenBuf whole;
    ast::print(file, whole);
    EXPECT_TRUE(same_tokens(whole.all(), toks.all())) << rel;
  }
  EXPECT_GT(st.functions, 10000u);
  EXPECT_GT(st.pairs_equal,
            0u);  // identical neighbours exist, so both answers of equality are seen
}

}  // namespace
}  // namespace vi::test
