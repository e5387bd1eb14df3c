// Expansion cost of the core by body size and shape: one use of the attribute with realistic
// arguments on a function whose body grows (mixed statements, nesting, long chains, long operator
// sequences, many match arms, nested closures), directly through `vi::instrument` and through the
// whole C ABI call as the shim makes it. Every family doubles its size from one run to the next,
// and Google Benchmark fits the growth: each should come out O(N) in the tokens of the item.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "platform/bridge/bridge.h"
#include "platform/lex/lexer.h"

namespace {

using namespace vi;

// A body of roughly `k` units of the given shape; every shape type-checks as Rust would need it to
// (parameters `a: u64`, `name: &str`, `items: Vec<u32>`, result `Result<u64, String>`).
std::string body(const std::string& shape, int k) {
  static const char* const kMixed[] = {
      "acc = acc.wrapping_mul(31).wrapping_add(a);",
      "let t = acc.rotate_left(7) ^ 0x5bd1e995; acc = acc.wrapping_add(t);",
      "if acc % 3 == 0 { acc += 17; } else { acc = acc.saturating_sub(5); }",
      "for i in 0..4 { acc = acc.wrapping_add(i as u64 * 3); }",
      "match acc % 4 { 0 => acc += 1, 1 => acc = acc.wrapping_mul(3), 2 => acc ^= 9, _ => {} }",
      "acc += name.len() as u64; if name.starts_with(\"x\") { acc ^= 11; }",
      "acc += items.iter().map(|&x| u64::from(x) * 3).filter(|x| x % 3 != 0).sum::<u64>();",
      "if let Some(first) = items.first() { acc = acc.max(u64::from(*first)); }",
      "let s = format!(\"{}-{}\", acc, name); acc += s.len() as u64;",
      "let v: Vec<u64> = (0..8).map(|x| x * acc).collect(); acc = v.iter().fold(acc, |s, x| s ^ "
      "x);",
  };
  std::string b = "let mut acc: u64 = 1;\n";
  if (shape == "mixed") {
    for (int i = 0; i < k; ++i) b += std::string(kMixed[i % 10]) + "\n";
  } else if (shape == "nested") {  // blocks inside blocks
    for (int i = 0; i < k; ++i) b += "{ acc += 1;\n";
    for (int i = 0; i < k; ++i) b += "}\n";
  } else if (shape == "chain") {  // one long method chain
    b += "acc = acc";
    for (int i = 0; i < k; ++i) b += ".wrapping_add(" + std::to_string(i) + ")";
    b += ";\n";
  } else if (shape == "binop") {  // one long operator sequence of mixed precedence
    b += "acc = a";
    for (int i = 0; i < k; ++i)
      b += (i % 3 == 0 ? " * " : i % 3 == 1 ? " + " : " - ") + std::to_string(i + 1);
    b += ";\n";
  } else if (shape == "arms") {  // one match with many arms
    b += "acc = match a {\n";
    for (int i = 0; i < k; ++i) b += std::to_string(i) + " => acc + " + std::to_string(i) + ",\n";
    b += "_ => acc,\n};\n";
  } else if (shape == "closures") {  // closures nested in calls
    b += "let f = |x: u64| x";
    for (int i = 0; i < k; ++i) b += " + (|y: u64| y * 2)(x)";
    b += "; acc = f(acc);\n";
  }
  b += "Ok(acc)";
  return b;
}

struct Case {
  std::string text;
  Arena arena;
  TokenBuf args{arena};
  TokenBuf item{arena};
  std::vector<uint8_t> input;  // the call as the shim encodes it

  Case(const std::string& shape, int k, bool async) {
    text =
        std::string(R"(level = "debug", skip(items), fields(n = a + 1, user = %name), ret, err)") +
        "\x01" + "pub " + (async ? "async " : "") +
        "fn work(a: u64, name: &str, items: Vec<u32>) -> Result<u64, String> {\n" + body(shape, k) +
        "\n}";
    size_t cut = text.find('\x01');
    std::string_view all(text);
    lex(all.substr(0, cut), args, arena);
    lex(all.substr(cut + 1), item, arena);
    auto bytes = bridge::encode_input(args.all(), item.all(), 0, arena);
    input.assign(bytes.begin(), bytes.end());
  }
};

// Counts what the arenas take from the heap, to report the memory one expansion uses per token.
class CountingResource final : public BlockSource {
 public:
  size_t bytes = 0;

  void* allocate(size_t n, size_t align) override {
    bytes += n;
    return heap_blocks()->allocate(n, align);
  }
  void deallocate(void* p, size_t n, size_t align) override {
    heap_blocks()->deallocate(p, n, align);
  }
};

// Heap bytes taken by one run of `f`, beyond the arena's own first block.
template <class F>
size_t heap_bytes(F&& f) {
  static CountingResource counter;
  BlockSource* old = set_default_blocks(&counter);
  counter.bytes = 0;
  f();
  set_default_blocks(old);
  return counter.bytes;
}

void finish(benchmark::State& state, const Case& c) {
  state.SetComplexityN(int64_t(c.item.size()));
  state.counters["tokens"] = double(c.item.size());
  size_t bytes = heap_bytes([&] {
    Arena arena;
    TokenBuf out(arena);
    instrument(arena, c.args.all(), c.item.all(), out);
  });
  state.counters["heap B/token"] = double(bytes) / double(c.item.size());
  state.counters["ns/token"] = benchmark::Counter(
      double(c.item.size()) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The core alone: arguments and item in, the expanded token stream out.
void BM_Instrument(benchmark::State& state, std::string shape, bool async) {
  Case c(shape, int(state.range(0)), async);
  for (auto _ : state) {
    Arena arena;
    TokenBuf out(arena);
    instrument(arena, c.args.all(), c.item.all(), out);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, c);
}

uint8_t* grow(void* ctx, size_t len) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  v->resize(len);
  return v->data();
}

// The whole call as the shim makes it: decoding the input, expanding, encoding the output.
void BM_AbiCall(benchmark::State& state, std::string shape, bool async) {
  Case c(shape, int(state.range(0)), async);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    uint32_t status = vesper_instrument_expand(c.input.data(), c.input.size(), &out, &grow);
    if (status != 0) state.SkipWithError("the expansion failed");
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, c);
}

// The uses of `#[instrument]` in a source file written by bench/expand/gen.py, each encoded as the
// shim encodes the compiler's call: the attribute's arguments and the item without the attribute.
struct FileCalls {
  std::string text;
  Arena arena;
  std::vector<std::vector<uint8_t>> inputs;
  size_t tokens = 0;  // item tokens of all calls

  explicit FileCalls(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    TokenBuf toks(arena);
    if (!f || !lex(text, toks, arena)) return;
    collect(toks.all());
  }

  // The generated items are functions: everything from after the attribute to the first brace
  // group at the same level (the body). Items inside braces (`mod`, `impl`) are found too.
  void collect(std::span<const Tok> ts) {
    for (size_t i = 0; i < ts.size();) {
      if (ts[i].is_punct('#') && i + 2 < ts.size() && ts[i + 1].is_group(Delim::Bracket) &&
          ts[i + 2].is_ident("instrument")) {
        std::span<const Tok> args;
        if (ts[i + 1].group_size() > 1 && ts[i + 3].is_group(Delim::Paren))
          args = ts.subspan(i + 4, ts[i + 3].group_size());
        size_t start = tree_end(ts, i + 1), end = start;
        while (end < ts.size() && !ts[end].is_group(Delim::Brace)) end = tree_end(ts, end);
        end = end < ts.size() ? tree_end(ts, end) : end;
        std::span<const Tok> item = ts.subspan(start, end - start);
        auto bytes = bridge::encode_input(args, item, 0, arena);
        inputs.emplace_back(bytes.begin(), bytes.end());
        tokens += item.size();
        i = end;
        continue;
      }
      if (ts[i].is_group(Delim::Brace)) collect(ts.subspan(i + 1, ts[i].group_size()));
      i = tree_end(ts, i);
    }
  }
};

// Every call of a generated file in turn, as the compiler makes them in one process. The file is
// VI_BENCH_EXPAND_FILE (default: the 1000 functions of bench/expand's last run).
void BM_AbiCallFile(benchmark::State& state) {
  const char* env = std::getenv("VI_BENCH_EXPAND_FILE");
  static FileCalls calls(env ? env : VI_SOURCE_DIR "/bench/out/expand/ws/src-1000.rs");
  if (calls.inputs.empty()) return state.SkipWithError("no calls (set VI_BENCH_EXPAND_FILE)");
  std::vector<uint8_t> out;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& in : calls.inputs) {
      uint32_t status = vesper_instrument_expand(in.data(), in.size(), &out, &grow);
      if (status != 0) state.SkipWithError("the expansion failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  auto per = [&](size_t n) {
    return benchmark::Counter(double(n) * double(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                              benchmark::Counter::kIs1000);
  };
  state.counters["calls"] = double(calls.inputs.size());
  state.counters["tokens"] = double(calls.tokens);
  state.counters["time/call"] = per(calls.inputs.size());
  state.counters["ns/token"] = per(calls.tokens);
}

#define VI_FAMILY(fn, shape, async, lo, hi)             \
  BENCHMARK_CAPTURE(fn, shape##_##async, #shape, async) \
      ->RangeMultiplier(2)                              \
      ->Range(lo, hi)                                   \
      ->Complexity(benchmark::oN)                       \
      ->Unit(benchmark::kMicrosecond)

VI_FAMILY(BM_Instrument, mixed, false, 1, 1024);
VI_FAMILY(BM_Instrument, mixed, true, 1, 1024);
VI_FAMILY(BM_Instrument, nested, false, 1, 512);
VI_FAMILY(BM_Instrument, chain, false, 1, 1024);
VI_FAMILY(BM_Instrument, binop, false, 1, 1024);
VI_FAMILY(BM_Instrument, arms, false, 1, 1024);
VI_FAMILY(BM_Instrument, closures, false, 1, 256);
VI_FAMILY(BM_AbiCall, mixed, false, 1, 1024);
VI_FAMILY(BM_AbiCall, mixed, true, 1, 1024);
BENCHMARK(BM_AbiCallFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
