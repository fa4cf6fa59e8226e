// An allocator for tests of the out-of-memory path: it fails the k-th large request on demand, so
// that every copy of a text can be failed in turn, also those that a limit on the address space
// cannot reach (a small copy made after a larger one succeeded). A program that links it has its
// operator new and operator delete replaced, every form; requests below kLargeRequest are never
// failed.
#pragma once

#include <cstddef>

namespace quwei::testing {

inline constexpr std::size_t kLargeRequest = 64 * 1024;

// From now on the k-th request of at least kLargeRequest bytes fails (k counts from 1): it throws
// std::bad_alloc, or returns nullptr from a nothrow form; 0 fails none. Counting starts again with
// every call.
void FailLargeRequest(long k);

// How many large requests were made since the last FailLargeRequest, and the size of the one that
// failed (0 if none did).
long LargeRequests();
std::size_t FailedRequest();

}  // namespace quwei::testing
