#include "platform/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace dornic::platform {

namespace {

// The process's worker threads. A ticket is one unit of work for one
// thread; a thread that finds no ticket waits for the next. Threads are
// started when tickets outnumber the idle threads, up to the limit, and are
// never ended: the pool lives as long as the process.
class workerPool {
 public:
  static workerPool& get() {
    // Never destroyed: a waiting thread may still hold the lock at exit.
    static std::once_flag once;
    std::call_once(once, [] {
      current = new workerPool(nullptr);
      // The child of a fork has none of the pool's threads, and its copy of
      // the lock and the condition may be held or waited on by threads that
      // are not there: it starts a pool of its own. The old one stays
      // reachable from the new one, never used.
      ::pthread_atfork(nullptr, nullptr, [] { current = new workerPool(current); });
    });
    return *current;
  }

  // Queues count tickets of fn; answers how many threads may take them
  // (those idle and those started now).
  void offer(const std::function<void()>& fn, std::size_t count) {
    std::unique_lock lock(mu_);
    for (std::size_t k = 0; k < count; ++k) tickets_.push_back(fn);
    while (tickets_.size() > idle_ + starting_ && threads_ < limit_) {
      try {
        std::thread(&workerPool::loop, this).detach();
      } catch (const std::system_error&) {
        break;  // fewer threads: the callers do the rest
      }
      ++threads_;
      ++starting_;
    }
    lock.unlock();
    if (count == 1)
      wake_.notify_one();
    else
      wake_.notify_all();
  }

 private:
  explicit workerPool(workerPool* before)
      : before_(before), limit_(std::max(2u, std::thread::hardware_concurrency())) {}

  static inline workerPool* current = nullptr;

  void loop() {
    std::unique_lock lock(mu_);
    --starting_;
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !tickets_.empty(); });
      --idle_;
      std::function<void()> fn = std::move(tickets_.front());
      tickets_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;  // its state goes before the thread waits again
      lock.lock();
    }
  }

  workerPool* before_;  // the pool of the process this one was forked from
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tickets_;
  std::size_t idle_ = 0, starting_ = 0, threads_ = 0;
  const std::size_t limit_;
};

// One call of ForEachIndex. The tickets hold it, so one taken after the
// call returned finds every index handed out and does nothing.
struct job {
  std::size_t n;
  const std::function<void(std::size_t)>* work;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};

  void take() {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
      (*work)(i);
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == n) done.notify_all();
    }
  }
};

}  // namespace

void ForEachIndex(std::size_t n, std::size_t workers, const std::function<void(std::size_t)>& work) {
  const std::size_t helpers = std::min(workers, n);
  if (helpers <= 1) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    return;
  }
  auto j = std::make_shared<job>();
  j->n = n;
  j->work = &work;
  workerPool::get().offer([j] { j->take(); }, helpers - 1);
  j->take();
  // Every index is handed out; wait for those still being worked.
  for (std::size_t d; (d = j->done.load(std::memory_order_acquire)) < n;) j->done.wait(d, std::memory_order_acquire);
}

Beside::Beside(std::function<void()> fn) : s_(std::make_shared<state>()) {
  s_->fn = std::move(fn);
  workerPool::get().offer([s = s_] { runOnce(*s); }, 1);
}

void Beside::runOnce(state& s) {
  int waiting = 0;
  if (!s.phase.compare_exchange_strong(waiting, 1, std::memory_order_acq_rel)) return;
  s.fn();
  s.phase.store(2, std::memory_order_release);
  s.phase.notify_all();
}

void Beside::Wait() {
  if (!s_) return;
  runOnce(*s_);
  for (int p; (p = s_->phase.load(std::memory_order_acquire)) != 2;) s_->phase.wait(p, std::memory_order_acquire);
}

}  // namespace dornic::platform
