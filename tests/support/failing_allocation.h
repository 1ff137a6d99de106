// Allocations that a test can make fail, as they do when memory runs out. This header replaces the
// test program's global allocation functions: include it in exactly one source file of a program,
// and define lumesse::testing::allocationFails in that file. Every allocation of the program asks
// it first; a throwing form then throws std::bad_alloc, a non-throwing one returns null.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace lumesse::testing {

enum class Allocation { kObject, kObjectNoThrow, kArray, kArrayNoThrow };

// Whether this allocation of `size` bytes fails. Called from every thread of the program.
bool allocationFails(std::size_t size, Allocation form);

namespace detail {

inline void* allocateOrNull(std::size_t size, Allocation form) {
  return allocationFails(size, form) ? nullptr : std::malloc(size == 0 ? 1 : size);
}

inline void* allocateOrThrow(std::size_t size, Allocation form) {
  void* p = allocateOrNull(size, form);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace detail
}  // namespace lumesse::testing

void* operator new(std::size_t size) {
  return lumesse::testing::detail::allocateOrThrow(size, lumesse::testing::Allocation::kObject);
}
void* operator new[](std::size_t size) {
  return lumesse::testing::detail::allocateOrThrow(size, lumesse::testing::Allocation::kArray);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return lumesse::testing::detail::allocateOrNull(size, lumesse::testing::Allocation::kObjectNoThrow);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return lumesse::testing::detail::allocateOrNull(size, lumesse::testing::Allocation::kArrayNoThrow);
}
// The replacements pair malloc with free; g++ sees operator new in the free and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
