// The arena: aligned, non-overlapping allocations across its own storage and the blocks it takes,
// every block given back when it goes, and containers on it or on the heap.
#include "platform/token/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace vi {
namespace {

// Hands out heap blocks and keeps those still out.
class Tracking final : public BlockSource {
 public:
  std::map<void*, size_t> live;
  size_t taken = 0;

  void* allocate(size_t n, size_t align) override {
    void* p = heap_blocks()->allocate(n, align);
    live[p] = n;
    ++taken;
    return p;
  }
  void deallocate(void* p, size_t n, size_t align) override {
    EXPECT_EQ(live.at(p), n);
    live.erase(p);
    heap_blocks()->deallocate(p, n, align);
  }
};

TEST(Arena, AllocationsAreAlignedDisjointAndAllGoBack) {
  Tracking source;
  {
    Arena arena(&source);
    struct Piece {
      char* p;
      size_t n;
    };
    std::vector<Piece> pieces;
    // Sizes and alignments that leave odd remainders, an over-aligned request, and requests bigger
    // than the arena's own storage and than the next block.
    const size_t kSizes[] = {1, 3, 8, 17, 100, 4000, 20000, 200000};
    const size_t kAligns[] = {1, 2, 8, 16, 64, 4096};
    unsigned char fill = 0;
    for (int round = 0; round < 40; ++round)
      for (size_t size : kSizes)
        for (size_t align : kAligns) {
          if (size > 4000 && round % 10) continue;
          char* p = static_cast<char*>(arena.allocate(size, align));
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << size << " " << align;
          std::memset(p, ++fill, size);
          pieces.push_back({p, size});
        }
    // Every piece still holds its own fill: none overlaps another.
    fill = 0;
    for (const Piece& piece : pieces) {
      ++fill;
      for (size_t i = 0; i < piece.n; ++i) ASSERT_EQ(static_cast<unsigned char>(piece.p[i]), fill);
    }
    EXPECT_GT(source.taken, 2u);
  }
  EXPECT_TRUE(source.live.empty());
}

// A size no block can hold is an exhausted heap, never a wrapped-around size.
TEST(Arena, ImpossibleSizesAreOutOfMemory) {
  Tracking source;
  Arena arena(&source);
  arena.allocate(10, 1);
  for (size_t bytes : {SIZE_MAX, SIZE_MAX - 20, SIZE_MAX / 2})
    EXPECT_THROW(arena.allocate(bytes, 16), std::bad_alloc) << bytes;
  EXPECT_EQ(source.taken, 0u);
}

TEST(Arena, SmallCallsStayInTheArenasOwnStorage) {
  Tracking source;
  Arena arena(&source);
  for (int i = 0; i < 100; ++i) arena.str("some identifier");
  ArenaVec<uint32_t> v(arena);
  for (uint32_t i = 0; i < 1000; ++i) v.push_back(i);
  EXPECT_EQ(source.taken, 0u);
}

TEST(Arena, DefaultSourceIsReplaceable) {
  Tracking source;
  BlockSource* saved = set_default_blocks(&source);
  {
    Arena arena;
    arena.allocate(100000, 8);
    EXPECT_EQ(source.taken, 1u);
  }
  EXPECT_EQ(set_default_blocks(saved), &source);
  EXPECT_TRUE(source.live.empty());
}

// Vectors keep their arena when moved, and a copy goes to the heap; assignment between arenas, or
// from the heap, copies the elements into the target's own memory.
TEST(ArenaVec, KeepsItsArena) {
  Arena a, b;
  ArenaVec<int> in_a(a), on_heap;
  for (int i = 0; i < 100; ++i) in_a.push_back(i), on_heap.push_back(-i);
  ArenaVec<int> copy = in_a, moved = std::move(in_a);
  EXPECT_EQ(copy.get_allocator().arena(), nullptr);
  EXPECT_EQ(moved.get_allocator().arena(), &a);
  ArenaVec<int> in_b(b);
  in_b = on_heap;
  EXPECT_EQ(in_b.get_allocator().arena(), &b);
  on_heap = std::move(moved);
  EXPECT_EQ(on_heap.get_allocator().arena(), nullptr);
  EXPECT_EQ(on_heap.size(), 100u);
  EXPECT_EQ(on_heap[99], 99);
  EXPECT_EQ(in_b[99], -99);
}

}  // namespace
}  // namespace vi
