/*
 * Checks the replaced operator new and operator delete in two ways. The first test walks a table
 * of new and delete pairs, writes to each block and frees it, with failing left off. The second
 * arms FailLargeRequest before each group of requests and checks which one fails, how it fails and
 * what is recorded. The armed state is global to the program, so the second test switches it off
 * at its end.
 */
#include "common/failing_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

using quwei::testing::FailedRequest;
using quwei::testing::FailLargeRequest;
using quwei::testing::kLargeRequest;
using quwei::testing::LargeRequests;

// Each form of new with each delete that may free what it gave (a nothrow new is freed by the
// plain delete, as googletest does), its block written whole: under AddressSanitizer a form that
// is not ours pairs the runtime's allocation with our free, and the run aborts.
constexpr std::align_val_t kAlign{256};
// One way to allocate and free, as plain function pointers so that every form fits the same table.
// The release always gets the size, and the unsized forms ignore it. An alignment of 1 makes the
// alignment check hold for any address.
struct Pairing {
  const char* name;
  void* (*allocate)(std::size_t);
  void (*release)(void*, std::size_t);
  std::size_t alignment;
};
// The lambdas capture nothing, which lets them convert to the function pointers. The explicit ::
// calls name the exact operator, where a new expression would leave the choice of delete form to
// the compiler.
const Pairing kPairings[] = {
    {"new, delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t) { ::operator delete(p); }, 1},
    {"new, sized delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t n) { ::operator delete(p, n); }, 1},
    {"nothrow new, delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p); }, 1},
    {"nothrow new, sized delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t n) { ::operator delete(p, n); }, 1},
    {"nothrow new, nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }, 1},
    {"new[], delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t) { ::operator delete[](p); }, 1},
    {"new[], sized delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t n) { ::operator delete[](p, n); }, 1},
    {"nothrow new[], delete[]", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p); }, 1},
    {"nothrow new[], nothrow delete[]",
     [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }, 1},
    {"aligned new, delete", [](std::size_t n) { return ::operator new(n, kAlign); },
     [](void* p, std::size_t) { ::operator delete(p, kAlign); }, 256},
    {"aligned new, sized delete", [](std::size_t n) { return ::operator new(n, kAlign); },
     [](void* p, std::size_t n) { ::operator delete(p, n, kAlign); }, 256},
    {"aligned nothrow new, delete",
     [](std::size_t n) { return ::operator new(n, kAlign, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, kAlign); }, 256},
    {"aligned nothrow new, nothrow delete",
     [](std::size_t n) { return ::operator new(n, kAlign, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, kAlign, std::nothrow); }, 256},
    {"aligned new[], delete[]", [](std::size_t n) { return ::operator new[](n, kAlign); },
     [](void* p, std::size_t) { ::operator delete[](p, kAlign); }, 256},
    {"aligned new[], sized delete[]", [](std::size_t n) { return ::operator new[](n, kAlign); },
     [](void* p, std::size_t n) { ::operator delete[](p, n, kAlign); }, 256},
    {"aligned nothrow new[], delete[]",
     [](std::size_t n) { return ::operator new[](n, kAlign, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, kAlign); }, 256},
    {"aligned nothrow new[], nothrow delete[]",
     [](std::size_t n) { return ::operator new[](n, kAlign, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, kAlign, std::nothrow); }, 256},
};

TEST(FailingAllocator, EveryFormPairsWithEachDeleteOfIt) {
  for (const Pairing& f : kPairings) {
    // Size 0 must give a real pointer as well. Both sizes lie far below kLargeRequest, so neither
    // can be made to fail.
    for (std::size_t n : {std::size_t{0}, std::size_t{100}}) {
      SCOPED_TRACE(f.name);
      void* p = f.allocate(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % f.alignment, 0u);
      // Writing through volatile keeps the compiler from dropping stores to a block that is freed
      // right after.
      for (std::size_t i = 0; i < n; ++i) static_cast<volatile unsigned char*>(p)[i] = 1;
      f.release(p, n);
    }
  }
}

// The failure reaches every form: the throwing ones throw, the nothrow ones return nullptr, and
// each counts as one large request of the size asked for.
TEST(FailingAllocator, TheChosenLargeRequestFailsInEveryForm) {
  constexpr std::align_val_t a{64};
  // This is 65539 bytes; the odd excess shows that FailedRequest gives the size asked for, not the
  // bound or a padded size.
  const std::size_t n = kLargeRequest + 3;
  // The first large request passes and the second fails, which shows that requests are counted and
  // not simply all refused.
  FailLargeRequest(2);
  void* first = ::operator new[](n, std::nothrow);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(::operator new(n, std::nothrow), nullptr);
  EXPECT_EQ(FailedRequest(), n);
  ::operator delete[](first, std::nothrow);

  FailLargeRequest(1);
  EXPECT_THROW(static_cast<void>(::operator new[](n)), std::bad_alloc);
  // Arming again sets the count and the recorded size back to 0, so the next large request is the
  // first once more and the size checked below comes from it alone.
  FailLargeRequest(1);
  EXPECT_THROW(static_cast<void>(::operator new(n, a)), std::bad_alloc);
  EXPECT_EQ(FailedRequest(), n);
  FailLargeRequest(1);
  EXPECT_EQ(::operator new[](n, a, std::nothrow), nullptr);
  void* small = ::operator new(kLargeRequest - 1);  // below the bound: never failed, not counted
  EXPECT_EQ(LargeRequests(), 1);
  ::operator delete(small);
  // Leaves failing off for whatever runs later in this program.
  FailLargeRequest(0);
}

}  // namespace
