#include "os/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/scratch_folder.h"

namespace quwei::os {
namespace {

// Another handle's lock (another copy of the program saving) is waited for, not refused.
TEST(SystemFile, ALockWaitsForTheOneHeld) {
  const testing::ScratchFolder folder("quwei-file");
  const std::string path = (folder / "locked").string();
  SystemFile first, second;
  ASSERT_TRUE(first.Open(Utf8PathView(path), Opening::kUpdate));
  ASSERT_TRUE(second.Open(Utf8PathView(path), Opening::kUpdate));
  ASSERT_TRUE(first.Lock());
  std::atomic<bool> locked = false;
  std::thread waiter([&] { locked = second.Lock(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(locked) << "a second lock was granted while the first was held";
  first.Close();
  waiter.join();
  EXPECT_TRUE(locked);
}

}  // namespace
}  // namespace quwei::os
