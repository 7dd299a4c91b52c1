/*
 * Defers the signals in heldSignals while a hold lives. The first hold puts keepSignal in place of
 * each default disposition, and nested holds only raise depth. The last one restores what was
 * saved, wakes the waiters and raises the kept signal. The mutex guards depth and the saved
 * dispositions; the pending signal is atomic because a handler writes it.
 */
#include "platform/sighold.h"

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace dornic::platform {

namespace {

constexpr int heldSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct holdState {
  std::mutex mu;
  std::condition_variable released;
  int depth = 0;
  // The dispositions the first hold replaced, by index of heldSignals.
  struct sigaction saved[3] = {};
  bool isReplaced[3] = {};
};

holdState& state() {
  static holdState s;
  return s;
}

std::atomic<int> pendingSignal{0};

extern "C" void keepSignal(int sig) { pendingSignal.store(sig); }

}  // namespace

SignalHold::SignalHold() {
  holdState& s = state();
  std::lock_guard lock(s.mu);
  if (s.depth++ > 0) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction old {};
    s.isReplaced[i] = false;
    if (::sigaction(heldSignals[i], nullptr, &old) != 0) continue;
    // An ignored signal, or one with its own handler, stays as it is.
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction keep {};
    keep.sa_handler = keepSignal;
    sigemptyset(&keep.sa_mask);
    if (::sigaction(heldSignals[i], &keep, &s.saved[i]) == 0) s.isReplaced[i] = true;
  }
}

SignalHold::~SignalHold() {
  holdState& s = state();
  int sig = 0;
  {
    std::lock_guard lock(s.mu);
    if (--s.depth > 0) return;
    for (int i = 0; i < 3; ++i)
      if (s.isReplaced[i]) ::sigaction(heldSignals[i], &s.saved[i], nullptr);
    sig = pendingSignal.exchange(0);
  }
  s.released.notify_all();
  // Raised once the default disposition is back, and outside the lock.
  if (sig != 0) ::raise(sig);
}

void WaitForSignalHold() {
  holdState& s = state();
  std::unique_lock lock(s.mu);
  s.released.wait(lock, [&] { return s.depth == 0; });
}

}  // namespace dornic::platform
