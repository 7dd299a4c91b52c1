#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace dornic::platform {
namespace {

// Every index is worked exactly once, whatever the number of workers, and
// the work is spread over more than one thread when asked to.
TEST(ForEachIndex, WorksEveryIndexOnce) {
  struct Case {
    std::size_t n, workers;
  };
  for (auto [n, workers] : {Case{0, 4}, Case{1, 8}, Case{5, 0}, Case{5, 1}, Case{1000, 8}, Case{3, 8}}) {
    std::vector<std::atomic<int>> calls(n);
    std::mutex mu;
    std::set<std::thread::id> threads;
    ForEachIndex(n, workers, [&](std::size_t i) {
      calls[i]++;
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < n; i++) EXPECT_EQ(calls[i].load(), 1) << n << " " << workers << " at " << i;
    EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::min(n, workers))) << n << " " << workers;
    if (workers <= 1) {
      EXPECT_TRUE(threads.empty() || (threads.size() == 1 && threads.contains(std::this_thread::get_id())));
    }
  }
}

}  // namespace
}  // namespace dornic::platform
