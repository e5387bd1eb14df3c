// The arena block cache: a released block comes back for the next request of its size, and no more
// than the limit is ever kept.
#include "platform/token/block_cache.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/token/token.h"

namespace vi {
namespace {

// Counts what reaches the heap.
class Counting final : public BlockSource {
 public:
  size_t allocations = 0;
  size_t live_bytes = 0;

  void* allocate(size_t n, size_t align) override {
    ++allocations;
    live_bytes += n;
    return heap_blocks()->allocate(n, align);
  }
  void deallocate(void* p, size_t n, size_t align) override {
    live_bytes -= n;
    heap_blocks()->deallocate(p, n, align);
  }
};

TEST(BlockCache, ReusesReleasedBlocksOfTheSameSizeAndAlignment) {
  Counting heap;
  BlockCache cache(1 << 20, &heap);
  void* a = cache.allocate(4096, 16);
  cache.deallocate(a, 4096, 16);
  EXPECT_EQ(cache.kept_bytes(), 4096u);
  EXPECT_EQ(cache.allocate(4096, 16), a);
  EXPECT_EQ(cache.kept_bytes(), 0u);
  void* other_size = cache.allocate(8192, 16);
  void* other_align = cache.allocate(4096, 64);
  EXPECT_EQ(heap.allocations, 3u);
  cache.deallocate(a, 4096, 16);
  cache.deallocate(other_size, 8192, 16);
  cache.deallocate(other_align, 4096, 64);
}

TEST(BlockCache, KeepsNoMoreThanItsLimit) {
  Counting heap;
  {
    BlockCache cache(10000, &heap);
    void* big = cache.allocate(20000, 16);
    void* a = cache.allocate(6000, 16);
    void* b = cache.allocate(6000, 16);
    cache.deallocate(big, 20000, 16);  // over the limit on its own
    cache.deallocate(a, 6000, 16);
    cache.deallocate(b, 6000, 16);  // would pass the limit
    EXPECT_EQ(cache.kept_bytes(), 6000u);
    EXPECT_EQ(heap.live_bytes, 6000u);
  }
  EXPECT_EQ(heap.live_bytes, 0u);  // the cache frees what it kept
}

// Arenas on the cache: a second call of the same size takes nothing from the heap.
TEST(BlockCache, RepeatedArenasTakeNoNewMemory) {
  Counting heap;
  BlockCache cache(8 << 20, &heap);
  auto call = [&] {
    Arena arena(&cache);
    TokenBuf buf(arena);
    for (int i = 0; i < 20000; ++i) buf.push(Tok::punct(';', kCallSite));
  };
  call();
  size_t after_first = heap.allocations;
  EXPECT_GT(after_first, 0u);
  call();
  call();
  EXPECT_EQ(heap.allocations, after_first);
}

// Threads taking and giving back blocks of a few sizes at once: no block is ever handed to two of
// them, and everything kept is still there for the cache to free.
TEST(BlockCache, HandsNoBlockToTwoThreads) {
  BlockCache cache(1 << 20);
  std::mutex mu;
  std::set<void*> out;
  bool twice = false;
  auto worker = [&](size_t seed) {
    for (size_t i = 0; i < 20000; ++i) {
      size_t size = 4096 << ((i + seed) % 3);
      void* p = cache.allocate(size, 16);
      {
        std::lock_guard<std::mutex> lock(mu);
        twice |= !out.insert(p).second;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        out.erase(p);
      }
      cache.deallocate(p, size, 16);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(twice);
  EXPECT_LE(cache.kept_bytes(), size_t(1) << 20);
}

}  // namespace
}  // namespace vi
