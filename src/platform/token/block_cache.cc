// The arena block cache: exact-size reuse of released blocks, bounded in bytes.
#include "platform/token/block_cache.h"

namespace vi {

// Released blocks wait in a small table for a request of equal size and alignment, and what does
// not fit goes upstream. The mutex guards the table but is released before upstream is called.
BlockCache::~BlockCache() {
  for (size_t i = 0; i < count_; ++i)
    upstream_->deallocate(kept_[i].p, kept_[i].size, kept_[i].align);
}

void* BlockCache::allocate(size_t bytes, size_t align) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < count_; ++i) {
      if (kept_[i].size != bytes || kept_[i].align != align) continue;
      void* p = kept_[i].p;
      // The last entry fills the gap, as order does not matter.
      kept_[i] = kept_[--count_];
      kept_bytes_ -= bytes;
      return p;
    }
  }
  return upstream_->allocate(bytes, align);
}

void BlockCache::deallocate(void* p, size_t bytes, size_t align) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Kept bytes never exceed the limit, so this subtraction cannot wrap.
    if (count_ < kMaxBlocks && bytes <= limit_ - kept_bytes_) {
      kept_[count_++] = {p, bytes, align};
      kept_bytes_ += bytes;
      return;
    }
  }
  upstream_->deallocate(p, bytes, align);
}

// Defined here rather than where it is used, so that the C ABI entry's unit does not parse
// `<mutex>`. 8 MiB covers the calls of bodies up to some 20k tokens; the blocks of bigger calls go
// back to the heap.
BlockSource* cached_heap_blocks() {
  static BlockCache cache(size_t(8) << 20);
  return &cache;
}

}  // namespace vi
