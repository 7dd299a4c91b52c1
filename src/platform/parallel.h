#pragma once
// Work spread over a few threads. Each index is handed out once, to
// whichever thread asks next, so items of uneven cost balance out. The
// caller's thread works too; when no further thread can be started, the
// threads that did start and the caller do the rest.
//
// The threads belong to one pool for the whole process: each is started on
// the first call that wants it and then waits for the next call, so a run
// that spreads work many times (a refresh walks directories, takes file
// statuses and builds paths, each on several threads) starts each thread
// once, and a run that spreads nothing starts none.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace dornic::platform {

// Runs work(i) for every i in [0, n) on up to workers threads, the caller's
// included, and returns when every call has returned. work must be safe to
// call from several threads at once. It may itself call ForEachIndex.
void ForEachIndex(std::size_t n, std::size_t workers, const std::function<void(std::size_t)>& work);

// Runs fn once, on a pool thread while the caller goes on. Wait (and the
// destructor) returns once fn has returned; when no pool thread has taken
// fn by then, the caller runs it itself, so waiting never depends on a free
// thread.
class Beside {
 public:
  explicit Beside(std::function<void()> fn);
  ~Beside() { Wait(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  void Wait();

 private:
  struct state {
    std::function<void()> fn;
    std::atomic<int> phase{0};  // 0 waiting, 1 running, 2 done
  };
  static void runOnce(state& s);

  std::shared_ptr<state> s_;
};

}  // namespace dornic::platform
