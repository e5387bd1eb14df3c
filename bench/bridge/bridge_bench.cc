// Cost per token of the core's side of the bridge, on real code: every `.rs` file under the folders
// named by VI_BENCH_FILES (colon-separated; default: the corpus) is lexed, made the body of a
// function `fn f() { ... }` and encoded the way the shim encodes a call. Measured: decoding it,
// encoding outputs with more or fewer references, and the whole C ABI call (which includes the
// expansion itself). Counters are per input token.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../corpus_files.h"
#include "platform/bridge/bridge.h"
#include "platform/lex/lexer.h"

namespace {

using namespace vi;
using namespace vi::bridge;

struct Corpus {
  std::vector<std::string> texts;
  std::vector<std::vector<uint8_t>> inputs;  // one call per file: no arguments, the file as item
  size_t tokens = 0;
};

Corpus& corpus() {
  static Corpus c = [] {
    Corpus c;
    const std::vector<std::filesystem::path> files = vi::bench::corpus_files();
    c.texts.reserve(files.size());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      Arena arena;
      TokenBuf toks(arena);
      if (!lex(text, toks, arena)) continue;
      // The file becomes the body of a function, so that the whole call expands a function item.
      TokenBuf item(arena);
      item.push(Tok::ident("fn", kCallSite));
      item.push(Tok::ident("f", kCallSite));
      item.push(Tok::group(Delim::Paren, kCallSite, kCallSite, kCallSite));
      size_t body = item.open_group(Delim::Brace);
      item.append(toks);
      item.close_group(body);
      c.tokens += item.size();
      auto bytes = encode_input({}, item.all(), 0, arena);
      c.inputs.emplace_back(bytes.begin(), bytes.end());
    }
    return c;
  }();
  return c;
}

void per_token(benchmark::State& state) {
  state.counters["ns/token"] = benchmark::Counter(
      double(corpus().tokens) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["tokens"] = double(corpus().tokens);
}

void BM_DecodeInput(benchmark::State& state) {
  corpus();  // lexing the files is not part of the measure
  for (auto _ : state) {
    for (const auto& input : corpus().inputs) {
      Arena arena;
      Input in(arena);
      std::string_view err;
      benchmark::DoNotOptimize(decode_input(input, arena, in, err));
    }
  }
  per_token(state);
}

// A decoded call and the output to encode for it.
struct Prepared {
  Arena arena;
  Input in{arena};
  TokenBuf out{arena};
};

// The output is the item with its groups changed as chosen by `mode`: 0 unchanged (every tree a
// reference), 1 every group rebuilt (only leaves referenced), 2 nothing referenced.
void BM_EncodeOutput(benchmark::State& state) {
  int mode = int(state.range(0));
  std::vector<std::unique_ptr<Prepared>> calls;
  for (const auto& input : corpus().inputs) {
    auto p = std::make_unique<Prepared>();
    std::string_view err;
    decode_input(input, p->arena, p->in, err);
    p->out.append(p->in.item);
    if (mode == 1)
      for (size_t i = 0; i < p->out.size(); ++i)
        if (p->out[i].is_group()) p->out[i].open = kCallSite;
    calls.push_back(std::move(p));
  }
  std::vector<uint8_t> buf;
  for (auto _ : state) {
    for (const auto& p : calls) {
      Arena arena;
      OutputPlan plan;
      std::string_view err;
      plan.plan(arena, p->out.all(), p->in, mode != 2, err);
      buf.resize(plan.size());
      plan.write(buf.data());
      benchmark::DoNotOptimize(buf.data());
    }
  }
  per_token(state);
}

uint8_t* grow(void* ctx, size_t len) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  v->resize(len);
  return v->data();
}

void BM_AbiCall(benchmark::State& state) {
  std::vector<uint8_t> buf;
  for (auto _ : state)
    for (const auto& input : corpus().inputs)
      benchmark::DoNotOptimize(vesper_instrument_expand(input.data(), input.size(), &buf, &grow));
  per_token(state);
}

BENCHMARK(BM_DecodeInput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOutput)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbiCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
