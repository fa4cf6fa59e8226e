// The cores for a large input: a piece of whole lines is cut into parts at line ends, the parts
// are composed side by side into buffers of their own, and their results go out in order.
// Standard library only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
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
  // Runs job(0) to job(count - 1), on the threads and the caller's, and returns when all are done.
  void Run(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  void Serve();
  bool TakeOne(std::unique_lock<std::mutex>& lock);  // runs one job of the batch, if one is left

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t next_ = 0, count_ = 0, running_ = 0;
  bool stopping_ = false;
};

// The threads that a large input is worth: the machine's cores, at most 16 (QUWEI_THREADS, if set
// to a number, instead; 1 keeps everything on one thread).
unsigned ThreadsToUse();

// Cuts `lines`, whole lines, into at most `parts` parts of about equal size, each ending with a
// line feed (or at the end of `lines`); none smaller than `minimum` bytes but where `lines` is.
std::vector<std::string_view> CutAtLineEnds(std::string_view lines, std::size_t parts,
                                            std::size_t minimum);

}  // namespace quwei::cli
