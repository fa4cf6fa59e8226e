// Waiting for an effect instead of for a fixed time: a loaded machine takes the time it needs,
// and an idle one does not wait longer than the effect takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quwei::testing {

// Polls `condition` every `every` until it holds or `limit` has passed; gives its last value.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20),
                    std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace quwei::testing
