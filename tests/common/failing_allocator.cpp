#include "common/failing_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

// Every form of operator new and operator delete is replaced, so that any two that pair are ours:
// under AddressSanitizer a form left to the runtime (googletest allocates with the nothrow one)
// would be freed here with free and reported as a mismatch.

namespace {

long g_failAt = 0;
long g_largeRequests = 0;
std::size_t g_failedRequest = 0;

bool FailsNow(std::size_t n) {
  if (n >= quwei::testing::kLargeRequest && g_failAt > 0 && ++g_largeRequests == g_failAt) {
    g_failedRequest = n;
    return true;
  }
  return false;
}

// nullptr for a failed request: the nothrow forms return it, the others throw.
void* Allocate(std::size_t n) noexcept {
  return FailsNow(n) ? nullptr : std::malloc(n ? n : 1);
}
// Over-aligned blocks come from malloc too (Windows' C runtime has no aligned_alloc): a larger
// block, the aligned address within it, and malloc's address just below that one for the delete.
void* Allocate(std::size_t n, std::align_val_t alignment) noexcept {
  const std::size_t a = static_cast<std::size_t>(alignment);
  if (FailsNow(n) || n > static_cast<std::size_t>(-1) - a - sizeof(void*)) return nullptr;
  void* block = std::malloc(n + a + sizeof(void*));
  if (!block) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
  void* p = reinterpret_cast<void*>((start + a - 1) / a * a);
  static_cast<void**>(p)[-1] = block;
  return p;
}
void FreeAligned(void* p) noexcept {
  if (p) std::free(static_cast<void**>(p)[-1]);
}
template <typename... Alignment>
void* AllocateOrThrow(std::size_t n, Alignment... alignment) {
  if (void* p = Allocate(n, alignment...)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return AllocateOrThrow(n);
}
void* operator new[](std::size_t n) {
  return AllocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, a);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(p);
}

namespace quwei::testing {

void FailLargeRequest(long k) {
  g_failAt = k;
  g_largeRequests = 0;
  g_failedRequest = 0;
}

long LargeRequests() {
  return g_largeRequests;
}

std::size_t FailedRequest() {
  return g_failedRequest;
}

}  // namespace quwei::testing
