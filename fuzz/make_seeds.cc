// Writes the seed corpora of the fuzz targets: `fuzz_seeds OUT_DIR SOURCE_DIR CORPUS_DIR`.
//
// - lex, parse: the golden test inputs, the lexer's test data, and a sample of the small files of
//   the real-code corpus;
// - expand: the golden test inputs (each a `#[instrument(...)]` use), and functions taken out of
//   the corpus, each under one of a rotating list of argument lists;
// - wire: the expand seeds encoded as the shim encodes them, a few with the test-hook flags set.
//
// Files are named after a hash of their content, so writing the seeds again changes nothing when
// the sources did not change. The choice of corpus files is deterministic.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/checks.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFileSeed = 6000;  // bytes of a whole-file seed
constexpr size_t kMaxFnSeed = 3000;    // bytes of a function seed
constexpr size_t kFileSeeds = 250;     // whole corpus files for lex and parse
constexpr size_t kFnSeeds = 400;       // corpus functions for expand

// Argument lists the expand seeds rotate through: every kind of argument, some malformed.
const char* const kArgs[] = {
    "",
    "(level = \"debug\")",
    "(skip(self), fields(id = %self.id, n = 1), ret, err)",
    "(name = \"span\", target = \"t\", level = Level::TRACE)",
    "(skip_all, ret(Debug), err(level = \"warn\", Display))",
    "(parent = None, follows_from = [a, b], fields(x.y = ?z))",
    "(skip(a, a))",
    "(level = 7, foo, bar(x))",
};

bool read(const fs::path& p, std::string& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

struct Out {
  fs::path dir;
  size_t written = 0;

  void put(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    std::ofstream f(dir / name, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    ++written;
  }
};

std::vector<fs::path> rs_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every sample-th element, at most `n`.
template <class T>
std::vector<T> sample(const std::vector<T>& all, size_t n) {
  std::vector<T> out;
  size_t step = std::max<size_t>(1, all.size() / std::max<size_t>(1, n));
  for (size_t i = 0; i < all.size() && out.size() < n; i += step) out.push_back(all[i]);
  return out;
}

// The source text of every function with a body in `text`.
void functions(const std::string& text, std::vector<std::string>& out) {
  vi::Arena arena;
  vi::SourceMap map;
  map.add_file("f.rs");
  vi::TokenBuf toks(arena);
  if (!vi::lex(text, toks, arena, &map, 0)) return;
  vi::Parser p(arena, vi::Cursor(toks.all()));
  const vi::ast::Node* file = p.parse_file();
  if (!file) return;
  std::vector<const vi::ast::Node*> stack{file};
  while (!stack.empty()) {
    const vi::ast::Node* n = stack.back();
    stack.pop_back();
    if (n->is(vi::ast::K::Fn) && n->find(vi::ast::K::Block)) {
      vi::TokenBuf printed;
      vi::ast::print(n, printed);
      uint32_t begin = UINT32_MAX, end = 0;
      for (const vi::Tok& t : printed.all())
        for (vi::SpanId sp : {t.span, t.open, t.close})
          if (map.has(sp))
            begin = std::min(begin, map.loc(sp).begin), end = std::max(end, map.loc(sp).end);
      if (end > begin && end - begin <= kMaxFnSeed) out.push_back(text.substr(begin, end - begin));
      continue;
    }
    for (const vi::ast::Node* c : n->children()) stack.push_back(c);
  }
}

void put_wire(Out& wire, std::string_view source, uint32_t flags) {
  vi::Arena arena;
  vi::TokenBuf toks(arena);
  if (!vi::lex(source, toks, arena)) return;
  std::span<const vi::Tok> args, item;
  vi::fuzz::split_attribute(toks.all(), args, item);
  auto bytes = vi::bridge::encode_input(args, item, flags, arena);
  wire.put({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR SOURCE_DIR CORPUS_DIR\n");
    return 2;
  }
  fs::path out_dir = argv[1], source = argv[2], corpus = argv[3];
  Out lex{out_dir / "lex"}, parse{out_dir / "parse"}, expand{out_dir / "expand"},
      wire{out_dir / "wire"};
  for (Out* o : {&lex, &parse, &expand, &wire}) {
    fs::remove_all(o->dir);
    fs::create_directories(o->dir);
  }

  std::vector<std::string> expand_inputs;
  std::string text;
  for (const fs::path& p : rs_files(source / "tests/golden")) {
    if (!read(p, text)) continue;
    lex.put(text);
    parse.put(text);
    expand_inputs.push_back(text);
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(source / "tests/cpp/lex/testdata", ec))
    if (e.is_regular_file() && read(e.path(), text) && text.size() <= kMaxFileSeed) lex.put(text);

  std::vector<fs::path> small;
  for (const fs::path& p : rs_files(corpus))
    if (fs::file_size(p, ec) <= kMaxFileSeed) small.push_back(p);
  for (const fs::path& p : sample(small, kFileSeeds)) {
    if (!read(p, text)) continue;
    lex.put(text);
    parse.put(text);
  }

  std::vector<std::string> fns;
  for (const fs::path& p : rs_files(corpus))
    if (read(p, text)) functions(text, fns);
  size_t k = 0;
  for (const std::string& f : sample(fns, kFnSeeds)) {
    const char* args = kArgs[k++ % std::size(kArgs)];
    expand_inputs.push_back(std::string("#[instrument") + args + "]\n" + f);
  }
  for (const std::string& s : expand_inputs) {
    expand.put(s);
    put_wire(wire, s, 0);
  }
  for (uint32_t flags : {1u, 2u, 4u}) put_wire(wire, expand_inputs.front(), flags);

  for (Out* o : {&lex, &parse, &expand, &wire})
    std::printf("%s: %zu seeds\n", o->dir.c_str(), o->written);
  return 0;
}
