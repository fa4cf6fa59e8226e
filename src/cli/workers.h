// The cores for a large input: a piece of whole lines is cut into parts at line ends, the parts
// are composed side by side in a window of rooms, and their results go out in order, each as
// soon as it and those before it are composed, while the threads go on. Standard library only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quwei::cli {

class Workers {
 public:
  // `threads` in all, the caller's own among them; 1 or 0 runs everything on the caller's.
  explicit Workers(unsigned threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Runs compose(k, slot) for parts 0 to count - 1 on the threads and the caller's, and
  // deliver(k, slot) on the caller's thread in the order of k, each as soon as part k is
  // composed. At most `window` parts are composed or waiting ahead of the next one delivered; a
  // part has slot k % window, whose buffer is free again once deliver has returned. deliver
  // returning false ends the run: the parts begun are finished, no other one is.
  using Compose = std::function<void(std::size_t k, std::size_t slot)>;
  using Deliver = std::function<bool(std::size_t k, std::size_t slot)>;
  void RunInOrder(std::size_t count, std::size_t window, const Compose& compose,
                  const Deliver& deliver);

 private:
  void Serve();
  bool CanClaim() const;
  void ComposeClaimed(std::unique_lock<std::mutex>& lock);  // the next part, begun and finished

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;      // a part can be claimed, or the threads stop
  std::condition_variable composed_;  // the part to deliver next is composed, or all begun are
  const Compose* compose_ = nullptr;
  std::vector<char> done_;  // of each part of the run
  std::size_t count_ = 0, window_ = 0;
  std::size_t next_ = 0;       // the next part to claim
  std::size_t delivered_ = 0;  // the parts delivered
  std::size_t running_ = 0;    // parts being composed
  bool callerWaits_ = false;
  bool stopping_ = false;
};

// Where the parts in flight are composed: one block of `slots` rooms of `room` bytes, made at
// once before the threads start (an allocation while they run holds up their page faults), and
// for a larger part (a long line) a buffer of its own, given back once that part has gone out.
class PartRooms {
 public:
  PartRooms(std::size_t slots, std::size_t room);
  std::size_t Slots() const { return large_.size(); }
  // Room for `need` bytes in `slot`; a slot is used by one thread at a time.
  char* At(std::size_t slot, std::size_t need);
  void Done(std::size_t slot) { large_[slot].reset(); }

 private:
  std::size_t room_;
  std::unique_ptr<char[]> block_;  // not zero-filled: its pages are touched as parts are written
  std::vector<std::unique_ptr<char[]>> large_;
};

// The threads that a large input is worth: the machine's cores, at most 16 (QUWEI_THREADS, if set
// to a number, instead; 1 keeps everything on one thread).
unsigned ThreadsToUse();

// Cuts `lines`, whole lines, into at most `parts` parts of about equal size, each ending with a
// line feed (or at the end of `lines`); none smaller than `minimum` bytes but where `lines` is.
std::vector<std::string_view> CutAtLineEnds(std::string_view lines, std::size_t parts,
                                            std::size_t minimum);

}  // namespace quwei::cli
