// Per-call memory: a bump allocator whose blocks are all released at once when it goes, and the
// allocator type that puts standard containers in it.
//
// An arena serves its first 16 KiB from storage of its own (most calls need no more), then takes
// blocks of growing size from a `BlockSource`: by default the process's (the heap, unless a test
// installed one that counts or fails), in the C ABI entry a cache that keeps blocks between calls.
// Nothing is freed one by one: a container that grows leaves its old storage behind until the end
// of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace vi {

// Where an arena's blocks come from, and where they go back.
class BlockSource {
 public:
  virtual void* allocate(size_t bytes, size_t align) = 0;
  virtual void deallocate(void* p, size_t bytes, size_t align) = 0;

 protected:
  ~BlockSource() = default;
};

// The heap (`operator new` and `operator delete`).
BlockSource* heap_blocks();
// The process's one `BlockCache` in front of the heap (block_cache.cc), where the C ABI entry's
// arenas take their blocks.
BlockSource* cached_heap_blocks();
// The source of arenas made without one: the heap, unless replaced.
BlockSource* default_blocks();
// Replaces the default source (a test that counts or fails the core's allocations); returns the
// previous one. Not synchronised: replace it only while no other thread makes an arena.
BlockSource* set_default_blocks(BlockSource* s);

class Arena {
 public:
  Arena() : Arena(default_blocks()) {}
  // An arena whose blocks beyond the first come from `upstream` (e.g. a BlockCache).
  explicit Arena(BlockSource* upstream)
      : cur_(initial_), end_(initial_ + sizeof(initial_)), upstream_(upstream) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  void* allocate(size_t bytes, size_t align) {
    size_t pad = size_t(-reinterpret_cast<uintptr_t>(cur_)) & (align - 1);
    size_t room = size_t(end_ - cur_);
    if (pad > room || bytes > room - pad) return allocate_in_new_block(bytes, align);
    char* p = cur_ + pad;
    cur_ = p + bytes;
    return p;
  }
  template <class T, class... A>
  T* make(A&&... a) {
    return new (allocate(sizeof(T), alignof(T))) T(static_cast<A&&>(a)...);
  }
  template <class T>
  T* array(size_t n) {
    return n ? static_cast<T*>(allocate(n * sizeof(T), alignof(T))) : nullptr;
  }
  // Copies `s` into the arena.
  std::string_view str(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

 private:
  struct Block {
    Block* prev;
    size_t size;
  };
  void* allocate_in_new_block(size_t bytes, size_t align);

  char* cur_;
  char* end_;
  Block* blocks_ = nullptr;  // the latest block taken from upstream, which links to the earlier
  size_t next_size_ = 2 * sizeof(initial_);
  BlockSource* const upstream_;
  alignas(std::max_align_t) char initial_[16384];
};

// A standard allocator over an arena, or over the heap when it has none. Like the arena itself it
// never frees into the arena; containers keep the arena they were made with (a move takes it
// along, assignment between arenas copies the elements).
template <class T>
class ArenaAlloc {
 public:
  using value_type = T;

  ArenaAlloc() = default;
  // Implicit, so that a container is made in an arena by naming it: `ArenaVec<T> v(arena)`.
  ArenaAlloc(Arena& a) : arena_(&a) {}
  template <class U>
  ArenaAlloc(const ArenaAlloc<U>& o) : arena_(o.arena()) {}

  T* allocate(size_t n) {
    if (arena_) return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    else
      return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) {
    if (arena_) return;
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete(p, std::align_val_t(alignof(T)));
    else
      ::operator delete(p);
  }

  // A copy of a container goes to the heap, where it is freed when it goes: a copy is usually a
  // value that leaves the call, or a scratch one, and the arena would keep it to the end.
  ArenaAlloc select_on_container_copy_construction() const { return {}; }

  Arena* arena() const { return arena_; }
  template <class U>
  bool operator==(const ArenaAlloc<U>& o) const {
    return arena_ == o.arena();
  }

 private:
  Arena* arena_ = nullptr;
};

// A vector in an arena.
template <class T>
using ArenaVec = std::vector<T, ArenaAlloc<T>>;

}  // namespace vi
