// The arena's blocks: taken from its source as the arena fills, all given back when it goes.
#include "platform/token/arena.h"

#include <bit>

namespace vi {
namespace {

class Heap final : public BlockSource {
 public:
  // The plain forms where they align enough: the aligned ones go through `aligned_alloc`.
  void* allocate(size_t bytes, size_t align) override {
    if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(bytes);
    return ::operator new(bytes, std::align_val_t(align));
  }
  void deallocate(void* p, size_t, size_t align) override {
    if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator delete(p);
    ::operator delete(p, std::align_val_t(align));
  }
};

Heap heap;
BlockSource* default_source = &heap;

// A block starts with its link, padded so that what follows is aligned for any type.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = (sizeof(void*) + sizeof(size_t) + kAlign - 1) / kAlign * kAlign;
// Blocks stop growing here: beyond it, a bigger block only saves a call to the source.
constexpr size_t kMaxGrowth = size_t(64) << 20;

}  // namespace

BlockSource* heap_blocks() { return &heap; }
BlockSource* default_blocks() { return default_source; }
BlockSource* set_default_blocks(BlockSource* s) {
  BlockSource* old = default_source;
  default_source = s ? s : &heap;
  return old;
}

Arena::~Arena() {
  while (blocks_) {
    Block* prev = blocks_->prev;
    upstream_->deallocate(blocks_, blocks_->size, kAlign);
    blocks_ = prev;
  }
}

// A request bigger than the next block gets a block of the next power of two, so that what follows
// it (a grown buffer is mostly followed by small requests) fits in its rest. Blocks grow by half:
// doubling them wasted more fresh pages than it saved calls to the source.
void* Arena::allocate_in_new_block(size_t bytes, size_t align) {
  size_t extra = align > kAlign ? align - kAlign : 0;
  if (bytes > SIZE_MAX / 2 - kHeader - extra) throw std::bad_alloc();
  size_t size = std::bit_ceil(kHeader + bytes + extra);
  if (size < next_size_) size = next_size_;
  char* base = static_cast<char*>(upstream_->allocate(size, kAlign));
  blocks_ = ::new (base) Block{blocks_, size};
  if (next_size_ < kMaxGrowth) next_size_ += next_size_ / 2;
  cur_ = base + kHeader;
  end_ = base + size;
  return allocate(bytes, align);
}

}  // namespace vi
