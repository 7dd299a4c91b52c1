#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace dornic::platform {

void ForEachIndex(std::size_t n, std::size_t workers, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  };
  std::vector<std::jthread> threads;
  try {
    for (std::size_t w = 1; w < std::min(workers, n); ++w) threads.emplace_back(take);
  } catch (const std::system_error&) {
    // Fewer threads: the started ones and this one take the rest.
  }
  take();
}

}  // namespace dornic::platform
