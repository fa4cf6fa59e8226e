/*
 * Shares the parts of a large input among threads while the caller hands the results out in order.
 * RunInOrder sets up a run under mutex_ and wakes the threads waiting in Serve; they claim parts
 * in turn, compose them with the lock released and mark them in done_. The caller delivers the
 * part that is due and otherwise composes one itself. The members describe a single run, so one
 * call has to return before the next begins.
 */
#include "cli/workers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace quwei::cli {

Workers::Workers(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
}

Workers::~Workers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// Needs mutex_ held. The window keeps slots apart: with a window of 4 and 2 parts delivered, parts
// 2 to 5 may be claimed, in slots 2, 3, 0 and 1; part 6 would share slot 2 with part 2.
bool Workers::CanClaim() const {
  return compose_ != nullptr && next_ < count_ && next_ < delivered_ + window_;
}

void Workers::ComposeClaimed(std::unique_lock<std::mutex>& lock) {
  const std::size_t k = next_++;
  ++running_;
  lock.unlock();
  (*compose_)(k, k % window_);
  lock.lock();
  --running_;
  done_[k] = 1;
  if (callerWaits_ && (k == delivered_ || running_ == 0)) composed_.notify_one();
}

void Workers::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || CanClaim(); });
    if (stopping_) return;
    ComposeClaimed(lock);
  }
}

void Workers::RunInOrder(std::size_t count, std::size_t window, const Compose& compose,
                         const Deliver& deliver) {
  if (window == 0) window = 1;
  if (threads_.empty() || count < 2) {
    for (std::size_t k = 0; k < count; ++k) {
      compose(k, k % window);
      if (!deliver(k, k % window)) return;
    }
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  compose_ = &compose;
  done_.assign(count, 0);
  count_ = count;
  window_ = window;
  next_ = delivered_ = 0;
  work_.notify_all();
  bool stopped = false;
  while (delivered_ < count_) {
    if (done_[delivered_]) {
      const std::size_t k = delivered_;
      lock.unlock();
      const bool more = deliver(k, k % window);
      lock.lock();
      // Counted only after deliver has returned, since this is what lets another part write to the
      // same slot.
      ++delivered_;
      if (!more) {
        stopped = true;
        break;
      }
      if (CanClaim()) work_.notify_one();  // the slot just delivered is free again
    } else if (CanClaim()) {
      ComposeClaimed(lock);  // the caller's share, while the next part to deliver is not ready
    } else {
      callerWaits_ = true;
      composed_.wait(lock, [this] { return done_[delivered_] != 0; });
      callerWaits_ = false;
    }
  }
  if (stopped) {
    count_ = next_;  // nothing more is claimed; what is begun still writes to its slot
    callerWaits_ = true;
    // The threads still use the caller's compose and buffers, so returning before running_ is 0
    // would leave them with dangling references.
    composed_.wait(lock, [this] { return running_ == 0; });
    callerWaits_ = false;
  }
  compose_ = nullptr;
}

PartRooms::PartRooms(std::size_t slots, std::size_t room)
    : room_(room), block_(new char[slots * room]), large_(slots) {}

char* PartRooms::At(std::size_t slot, std::size_t need) {
  if (need <= room_) return block_.get() + slot * room_;
  large_[slot].reset(new char[need]);
  return large_[slot].get();
}

unsigned ThreadsToUse() {
  if (const char* set = std::getenv("QUWEI_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    // The whole value has to be a number of at least 1: "8x" or "0" falls through to the cores,
    // and 500 becomes 64.
    if (end != set && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 64L));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1.
  return std::clamp(cores, 1u, 16u);
}

std::vector<std::string_view> CutAtLineEnds(std::string_view lines, std::size_t parts,
                                            std::size_t minimum) {
  std::vector<std::string_view> cut;
  const std::size_t size = std::max(minimum, lines.size() / std::max<std::size_t>(parts, 1));
  while (!lines.empty()) {
    std::size_t end = lines.size();
    // The half on top avoids a tiny last part: with a size of 250, a rest of 375 bytes goes out
    // whole, while 376 is cut at the first line feed from byte 249 on.
    if (lines.size() > size + size / 2) {
      const std::size_t lineFeed = lines.find('\n', size - 1);
      if (lineFeed != std::string_view::npos) end = lineFeed + 1;
    }
    cut.push_back(lines.substr(0, end));
    lines.remove_prefix(end);
  }
  return cut;
}

}  // namespace quwei::cli
