#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// Calls from several threads at once, and calls inside the work of
// another call, each work every one of their own indexes exactly once.
TEST(ForEachIndex, NestedAndConcurrentCallsKeepTheirIndexes) {
  constexpr std::size_t outer = 16, inner = 200, callers = 4;
  std::vector<std::vector<std::atomic<int>>> calls(callers);
  for (auto& c : calls) c = std::vector<std::atomic<int>>(outer * inner);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < callers; t++)
    threads.emplace_back([&, t] {
      ForEachIndex(outer, 8, [&](std::size_t i) {
        ForEachIndex(inner, 8, [&](std::size_t k) { calls[t][i * inner + k]++; });
      });
    });
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < callers; t++)
    for (std::size_t i = 0; i < outer * inner; i++) ASSERT_EQ(calls[t][i].load(), 1) << t << " at " << i;
}

// A child forked while the pool's threads wait has none of them, and its
// copy of their lock and condition is stale; spreading work there still
// completes.
TEST(ForEachIndex, WorksInAForkedChild) {
  ForEachIndex(64, 8, [](std::size_t) {});
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::atomic<std::size_t> sum = 0;
    ForEachIndex(100, 8, [&](std::size_t i) { sum += i; });
    {
      Beside b([&] { sum += 1; });
    }
    ::_exit(sum.load() == 4951 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Beside, RunsOnceAndWaitSeesItsWork) {
  for (int round = 0; round < 50; round++) {
    std::atomic<int> runs = 0;
    int value = 0;
    {
      Beside b([&] {
        value = round + 1;
        runs++;
      });
      b.Wait();
      EXPECT_EQ(value, round + 1);
      b.Wait();
    }
    EXPECT_EQ(runs.load(), 1);
  }
}

// With every pool thread held up, a further Beside still completes: its
// Wait runs it on the caller's thread.
TEST(Beside, WaitRunsItWhenNoThreadIsFree) {
  const std::size_t held = std::max(2u, std::thread::hardware_concurrency());
  std::atomic<bool> gate = false;
  std::atomic<std::size_t> blocked = 0;
  std::vector<std::unique_ptr<Beside>> holders;
  for (std::size_t k = 0; k < held; k++)
    holders.push_back(std::make_unique<Beside>([&] {
      blocked++;
      gate.wait(false);
    }));
  // The pool starts at most held threads, so each holder gets one.
  while (blocked.load() < held) std::this_thread::yield();
  std::thread::id ranOn;
  Beside extra([&] { ranOn = std::this_thread::get_id(); });
  extra.Wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  gate = true;
  gate.notify_all();
  holders.clear();
  EXPECT_EQ(blocked.load(), held);
}

}  // namespace
}  // namespace dornic::platform
