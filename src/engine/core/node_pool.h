#pragma once
// Fixed-size blocks kept for reuse. Things made and freed every step (shots in flight, the liveness tokens of
// nodes) take their memory from here, so a battle in steady state does not go to the heap for them. A freed
// block waits on a free list; nothing is ever given back to the heap (the pool holds at most the peak).
#include <cstddef>
#include <mutex>
#include <new>

namespace pw {

class BlockPool {
 public:
  explicit BlockPool(std::size_t size) : _size(size < sizeof(Free) ? sizeof(Free) : size) {}
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  std::size_t block_size() const { return _size; }
  void* take() {
    {
      std::lock_guard<std::mutex> g(_mu);
      if (Free* f = _head) {
        _head = f->next;
        _free--;
        return f;
      }
    }
    return ::operator new(_size);
  }
  void give(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> g(_mu);
    Free* f = static_cast<Free*>(p);
    f->next = _head;
    _head = f;
    _free++;
  }
  // Blocks waiting for reuse.
  std::size_t free_count() {
    std::lock_guard<std::mutex> g(_mu);
    return _free;
  }

  // The pool for blocks of S bytes. Never destroyed: nodes may still die while statics are torn down.
  template <std::size_t S>
  static BlockPool& of() {
    static BlockPool* p = new BlockPool(S);
    return *p;
  }

 private:
  struct Free {
    Free* next;
  };
  std::size_t _size;
  Free* _head = nullptr;
  std::size_t _free = 0;
  std::mutex _mu;
};

// Blocks of any size up to SMALL_MAX bytes, from a pool per 16 bytes of size; larger ones come from the heap.
// For the small things a step makes and frees (tweens and their steps).
constexpr std::size_t SMALL_MAX = 256;
void* small_take(std::size_t n);
void small_give(void* p, std::size_t n);

// A container allocator over small_take: a vector that grows and dies every step keeps its memory in the pools.
template <class T>
struct SmallAlloc {
  using value_type = T;
  SmallAlloc() = default;
  template <class U>
  SmallAlloc(const SmallAlloc<U>&) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return static_cast<T*>(small_take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) { small_give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SmallAlloc<U>&) const {
    return true;
  }
};

// An allocator for std::allocate_shared whose single objects (the shared block of a handle) come from a pool.
template <class T>
struct PoolAlloc {
  using value_type = T;
  PoolAlloc() = default;
  template <class U>
  PoolAlloc(const PoolAlloc<U>&) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n == 1) return static_cast<T*>(BlockPool::of<sizeof(T)>().take());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1)
      BlockPool::of<sizeof(T)>().give(p);
    else
      ::operator delete(p);
  }
  template <class U>
  bool operator==(const PoolAlloc<U>&) const {
    return true;
  }
};

}  // namespace pw
