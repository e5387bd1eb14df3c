// Test helpers for hostile inputs: a use of the attribute run through the C ABI entry exactly as
// the shim runs it (with the output read back under the shim's checks), inputs built by repetition,
// and runs on a thread with a small stack whose peak use is measured.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/lex/lexer.h"
#include "tests/support/checks.h"

namespace vi::hostile {

inline std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One use of the attribute, `#[instrument(args)]` on `item`, through the entry.
struct Use {
  Use(std::string_view args_text, std::string_view item_text, uint32_t flags = 0)
      : args(args_text), item(item_text), tokens(arena) {
    TokenBuf a(arena), i(arena);
    LexResult ra = lex(args, a, arena), ri = lex(item, i, arena);
    if (!ra || !ri) {
      failure = "the test input does not lex: " + (ra ? ri : ra).error.message;
      return;
    }
    input_tokens = a.size() + i.size();
    auto input = bridge::encode_input(a.all(), i.all(), flags, arena);
    failure = fuzz::check_call(arena, input, true, tokens, message);
  }
  // The output's compile errors, "message" each, joined by " | ".
  std::string errors() const {
    std::string r;
    auto ts = tokens.all();
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
      if (!ts[i].is_ident("compile_error") || !ts[i + 1].is_punct('!')) continue;
      size_t lit = i + 3;
      if (lit >= ts.size() || !ts[lit].is_literal()) continue;
      if (!r.empty()) r += " | ";
      r += ts[lit].text();
    }
    return r;
  }
  bool instrumented() const {
    for (const Tok& t : tokens.all())
      if (t.is_ident("__vesper_attr_span") || t.is_ident("__vesper_instrument_future")) return true;
    return false;
  }

  std::string args, item;
  Arena arena;
  size_t input_tokens = 0;
  TokenBuf tokens;      // what the host would hold
  std::string message;  // an internal error's message
  std::string failure;  // a broken check of the entry's answer
};

// Runs `f` on a thread with a stack of `bytes` (below a guard page, so an overflow crashes) and
// returns how much of that stack it used at most.
inline size_t peak_stack(size_t bytes, const std::function<void()>& f) {
  const size_t page = 4096;
  char* base = static_cast<char*>(
      mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (base == MAP_FAILED) return SIZE_MAX;
  mprotect(base, page, PROT_NONE);
  char* stack = base + page;
  std::memset(stack, 0x5A, bytes);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, bytes);
  pthread_t th;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  size_t used = SIZE_MAX;
  if (pthread_create(&th, &attr, run, const_cast<std::function<void()>*>(&f)) == 0) {
    pthread_join(th, nullptr);
    size_t untouched = 0;
    while (untouched < bytes && stack[untouched] == 0x5A) ++untouched;
    used = bytes - untouched;
  }
  pthread_attr_destroy(&attr);
  munmap(base, bytes + page);
  return used;
}

}  // namespace vi::hostile
