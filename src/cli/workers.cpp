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

bool Workers::TakeOne(std::unique_lock<std::mutex>& lock) {
  if (job_ == nullptr || next_ == count_) return false;
  const std::size_t k = next_++;
  const std::function<void(std::size_t)>& job = *job_;
  ++running_;
  lock.unlock();
  job(k);
  lock.lock();
  --running_;
  if (next_ == count_ && running_ == 0) done_.notify_all();
  return true;
}

void Workers::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || (job_ != nullptr && next_ < count_); });
    if (stopping_) return;
    TakeOne(lock);
  }
}

void Workers::Run(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (threads_.empty() || count < 2) {
    for (std::size_t k = 0; k < count; ++k) job(k);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  next_ = 0;
  count_ = count;
  work_.notify_all();
  while (TakeOne(lock)) {
  }
  done_.wait(lock, [this] { return next_ == count_ && running_ == 0; });
  job_ = nullptr;
}

unsigned ThreadsToUse() {
  if (const char* set = std::getenv("QUWEI_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    if (end != set && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 64L));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 16u);
}

std::vector<std::string_view> CutAtLineEnds(std::string_view lines, std::size_t parts,
                                            std::size_t minimum) {
  std::vector<std::string_view> cut;
  const std::size_t size = std::max(minimum, lines.size() / std::max<std::size_t>(parts, 1));
  while (!lines.empty()) {
    std::size_t end = lines.size();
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
