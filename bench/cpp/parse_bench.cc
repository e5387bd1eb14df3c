// The lexer and the parser on real code: every `.rs` file under the folders named by VI_BENCH_FILES
// (colon-separated; default: the corpus) that lexes and parses. Measured: lexing all files, parsing
// all lexed files, and both on one file made of the same sample repeated 1 to 64 times (as
// modules), whose growth Google Benchmark fits: it should be O(N) in the tokens.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../corpus_files.h"
#include "platform/lex/lexer.h"
#include "platform/syntax/parser.h"

namespace {

using namespace vi;

bool parses(std::string_view text, size_t* tokens = nullptr) {
  Arena arena;
  TokenBuf toks(arena);
  if (!lex(text, toks, arena)) return false;
  if (tokens) *tokens = toks.size();
  Parser p(arena, Cursor(toks.all()));
  return p.parse_file() != nullptr && p.cursor().eof();
}

struct Corpus {
  std::vector<std::string> texts;  // files that lex and parse
  size_t tokens = 0;
  std::string sample;  // the first files, up to about 20000 tokens, as modules
};

Corpus& corpus() {
  static Corpus c = [] {
    Corpus r;
    const std::vector<std::filesystem::path> files = vi::bench::corpus_files();
    size_t sample_tokens = 0;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      size_t n = 0;
      if (!parses(text, &n)) continue;
      r.tokens += n;
      if (sample_tokens < 20000 && n < 5000) {
        std::string m = "mod m" + std::to_string(r.texts.size()) + " {\n" + text + "\n}\n";
        if (parses(m)) {
          r.sample += m;
          sample_tokens += n;
        }
      }
      r.texts.push_back(std::move(text));
    }
    return r;
  }();
  return c;
}

void per_token(benchmark::State& state, size_t tokens) {
  state.counters["tokens"] = double(tokens);
  state.counters["ns/token"] = benchmark::Counter(
      double(tokens) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_LexCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (const std::string& text : c.texts) {
      Arena arena;
      TokenBuf toks(arena);
      benchmark::DoNotOptimize(lex(text, toks, arena).ok);
    }
  }
  per_token(state, c.tokens);
}

void BM_ParseCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  // Lexing is done once, outside the measure.
  std::vector<std::unique_ptr<Arena>> arenas;
  std::vector<TokenBuf> lexed;
  for (const std::string& text : c.texts) {
    arenas.push_back(std::make_unique<Arena>());
    lexed.emplace_back(*arenas.back());
    lex(text, lexed.back(), *arenas.back());
  }
  for (auto _ : state) {
    for (const TokenBuf& toks : lexed) {
      Arena arena;
      Parser p(arena, Cursor(toks.all()));
      benchmark::DoNotOptimize(p.parse_file());
    }
  }
  per_token(state, c.tokens);
}

// The sample repeated `range(0)` times: lexed and parsed as one file.
void BM_LexParseScaled(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "mod copy" + std::to_string(i) + " {\n" + corpus().sample + "}\n";
  size_t tokens = 0;
  if (!parses(text, &tokens)) state.SkipWithError("the sample does not parse");
  for (auto _ : state) {
    Arena arena;
    TokenBuf toks(arena);
    lex(text, toks, arena);
    Parser p(arena, Cursor(toks.all()));
    benchmark::DoNotOptimize(p.parse_file());
  }
  state.SetComplexityN(int64_t(tokens));
  per_token(state, tokens);
}

BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexParseScaled)
    ->RangeMultiplier(2)
    ->Range(1, 64)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
