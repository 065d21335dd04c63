// An allocator that fails on demand, for the out-of-memory paths: replaces the global operator new
// of the test executable that includes this header (in exactly one of its files). FailAllocations(n)
// makes the n-th following allocation (counted from 0) throw std::bad_alloc, once: the code under
// test then runs its failure path with memory available again, as after a large request that could
// not be met. Allocations of other threads are counted too.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_allocator {
inline std::atomic<long> gAllocationsLeft{-1};  // below 0: never fail
inline std::atomic<long> gAllocations{0};
}  // namespace failing_allocator

// Every allocation so far, for counting what an operation allocates.
inline long AllocationsSoFar() { return failing_allocator::gAllocations.load(); }

inline void FailAllocations(long after) { failing_allocator::gAllocationsLeft = after; }
inline void AllowAllocations() { failing_allocator::gAllocationsLeft = -1; }

// Allocations are allowed again when the scope ends, also when an assertion leaves it early.
struct FailingAllocations {
  explicit FailingAllocations(long after) { FailAllocations(after); }
  ~FailingAllocations() { AllowAllocations(); }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// Replacements of the global operators on malloc and free; GCC, seeing both once inlined, takes the
// pair for mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++failing_allocator::gAllocations;
  long left = failing_allocator::gAllocationsLeft.load();
  while (left >= 0) {
    if (failing_allocator::gAllocationsLeft.compare_exchange_weak(left, left - 1)) {
      if (left == 0) throw std::bad_alloc();
      break;
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The no-throw forms (std::stable_sort's buffer) come here too, so every pointer freed here came
// from the malloc above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
