#include "common/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

long g_failAt = 0;
long g_largeRequests = 0;
std::size_t g_failedRequest = 0;

}  // namespace

void* operator new(std::size_t n) {
  if (n >= quwei::testing::kLargeRequest && g_failAt > 0 && ++g_largeRequests == g_failAt) {
    g_failedRequest = n;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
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
