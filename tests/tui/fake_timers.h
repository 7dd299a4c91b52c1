#pragma once
// Timers fired by the test: Start records, Fire runs the recorded ones.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "tui/program.h"

namespace dornic::tui {

class FakeTimers : public Timers {
 public:
  void Start(Duration after, std::function<void(Clock::time_point)> fire) override {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    pending_.push_back({after, std::move(fire)});
    cv_.notify_all();
  }

  void Stop() override {
    std::lock_guard lock(mu_);
    stopped_ = true;
    pending_.clear();
    cv_.notify_all();
  }

  // Blocks until n timers are pending (or the timers stopped).
  void WaitPending(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stopped_ || pending_.size() >= n; });
  }

  void WaitStopped() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stopped_; });
  }

  // Fires every pending timer with the time t; returns how many fired.
  std::size_t FireAll(Clock::time_point t) {
    std::vector<Entry> due;
    {
      std::lock_guard lock(mu_);
      due.swap(pending_);
    }
    for (auto& e : due) e.fire(t);
    return due.size();
  }

  std::vector<Duration> PendingDurations() {
    std::lock_guard lock(mu_);
    std::vector<Duration> out;
    for (auto& e : pending_) out.push_back(e.after);
    return out;
  }

  bool Stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

 private:
  struct Entry {
    Duration after;
    std::function<void(Clock::time_point)> fire;
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Entry> pending_;
  bool stopped_ = false;
};

}  // namespace dornic::tui
