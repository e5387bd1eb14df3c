// A block source that keeps the blocks released into it for the next request of the same size:
// the upstream of the per-call arenas of the C ABI entry. The compiler calls the attribute
// thousands of times in one process, and each call's arena asks for the same series of block
// sizes; kept blocks spare the heap work and, for blocks big enough to be mapped by the C library,
// the fresh pages (and their faults) of every call. At most `limit` bytes are kept, so one huge
// call does not hold its memory after it returns.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/token/arena.h"

namespace vi {

class BlockCache final : public BlockSource {
 public:
  explicit BlockCache(size_t limit, BlockSource* upstream = heap_blocks())
      : limit_(limit), upstream_(upstream) {}
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache();

  void* allocate(size_t bytes, size_t align) override;
  void deallocate(void* p, size_t bytes, size_t align) override;
  size_t kept_bytes() const { return kept_bytes_; }

 private:
  struct Block {
    void* p;
    size_t size;
    size_t align;
  };
  static constexpr size_t kMaxBlocks = 32;

  const size_t limit_;
  BlockSource* const upstream_;
  std::mutex mu_;  // calls may come from several threads of the compiler
  Block kept_[kMaxBlocks];
  size_t count_ = 0;
  size_t kept_bytes_ = 0;
};

}  // namespace vi
