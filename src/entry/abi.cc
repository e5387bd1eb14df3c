// The one C ABI entry of the core. Everything the expansion throws is caught here and returned as
// an internal error message: nothing unwinds into the shim.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "entry/entry.h"
#include "platform/bridge/bridge.h"

namespace vi::bridge {
namespace {

using AllocFn = uint8_t* (*)(void*, size_t);

uint32_t answer_error(void* ctx, AllocFn alloc, std::string_view message) noexcept {
  uint8_t* dst = alloc(ctx, error_output_size(message));
  if (!dst) return kNoBuffer;
  write_error_output(dst, message);
  return kInternalError;
}

// Encoding every token in full instead of by reference; the end-to-end tests build the core with
// this defined to run every record kind through the real compiler.
#ifdef VI_BRIDGE_FULL_TOKENS
constexpr bool kUseReferences = false;
#else
constexpr bool kUseReferences = true;
#endif

// Where the arena's blocks come from: the cache in front of the heap that keeps them from one call
// to the next. A program that installed a default block source of its own (the tests that count or
// fail allocations) gets every block from that source instead.
BlockSource* arena_upstream() {
  BlockSource* s = default_blocks();
  return s == heap_blocks() ? cached_heap_blocks() : s;
}

uint32_t expand(std::span<const uint8_t> input, void* ctx, AllocFn alloc) {
  Arena arena(arena_upstream());
  Input in(arena);
  std::string_view error;
  if (!decode_input(input, arena, in, error)) return answer_error(ctx, alloc, error);
  if (in.flags & kFlagFailInvariant) throw std::logic_error("invariant violated (test hook)");
  if (in.flags & kFlagFailAlloc) throw std::bad_alloc();

  TokenBuf out(arena);
  // The expansion holds the item's tokens once and adds a few hundred of its own for the span, the
  // events and the prelude: growing the buffer step by step would copy it and leave every
  // abandoned step in the arena.
  out.reserve(in.item.size() + in.args.size() + 384);
  ArenaVec<uint32_t> grouped(arena);
  instrument(arena, in.args.all(), in.item.all(), out, &grouped,
             (in.flags & kFlagCallSiteBody) != 0);

  OutputPlan plan;
  if (!plan.plan(arena, out.all(), in, kUseReferences, error, grouped))
    return answer_error(ctx, alloc, error);
  uint8_t* dst = alloc(ctx, plan.size());
  if (!dst) return kNoBuffer;
  plan.write(dst);
  return kOk;
}

}  // namespace
}  // namespace vi::bridge

extern "C" uint32_t vesper_instrument_expand(const uint8_t* input, size_t input_len, void* ctx,
                                             uint8_t* (*alloc)(void*, size_t)) noexcept {
  using namespace vi::bridge;
  if (!alloc) return kNoBuffer;
  if (!input && input_len > 0)
    return answer_error(ctx, alloc, "internal error: malformed input: null buffer");
  try {
    return expand({input, input_len}, ctx, alloc);
  } catch (const std::bad_alloc&) {
    return answer_error(ctx, alloc, "internal error: out of memory");
  } catch (const std::exception& e) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "internal error: %s", e.what());
    // `n` is the length the message wanted; what was written ends before the buffer's last byte.
    size_t len = n > 0 ? size_t(n) : 0;
    if (len >= sizeof buf) len = sizeof buf - 1;
    return answer_error(ctx, alloc, {buf, len});
  } catch (...) {
    return answer_error(ctx, alloc, "internal error: unexpected exception");
  }
}
