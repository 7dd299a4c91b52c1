#pragma once
// The model-update-view loop over a terminal. Program takes the terminal
// (raw mode, the alternate screen, the cursor hidden, mouse reporting with
// cell motion in SGR form, bracketed paste), asks for the modes 2026 and
// 2027 without waiting for the answers, runs the model's Init, then hands
// every message to Update and draws View once the waiting messages are
// handled. Only the loop thread calls Update and View; commands run on
// worker threads, any number at once. The terminal is given back in reverse
// order on every way out, also when SIGTERM, SIGHUP, SIGINT or SIGQUIT ends
// the process. After Quit nothing reaches Update, pending timers are
// dropped, and Run returns only once the running commands have finished.
//
// The runtime acts on one answer itself: when mode 2027 (grapheme
// clustering) is reported with 1, 2 or 3, lines are cut by grapheme widths
// from then on (and the mode is set when it was reset, and reset at exit).

#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "tui/msg.h"

namespace dornic::tui {

class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() { return {}; }
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() = 0;
};

// The timers of a program and the clock they read, a seam so tests fire
// timers by hand at the times they choose.
class Timers {
 public:
  virtual ~Timers() = default;
  // Calls fire (on any thread) with the firing time once after has passed.
  virtual void Start(Duration after, std::function<void(Clock::time_point)> fire) = 0;
  // Drops the timers that have not fired; no fire runs after Stop returns.
  virtual void Stop() = 0;
};

// Timers on the system clock, fired by one thread of their own.
std::unique_ptr<Timers> NewSystemTimers();

struct Options {
  int input = 0;   // the descriptor keys are read from; -1 for none
  int output = 1;  // where frames are written
  Timers* timers = nullptr;  // nullptr: the system clock
  // Whether the termination signals give the terminal back (and SIGWINCH
  // reports new sizes). Only one program at a time may catch them.
  bool catchSignals = true;
};

class Program {
 public:
  Program(Model& model, const Options& options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs the model until a command quits; the model is then in its final
  // state. Failures are those of taking the terminal and writing to it (the
  // terminal is given back all the same).
  platform::Result<> Run();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

// Runs a model kept by value and returns its final state.
template <class M>
platform::Result<M> RunValue(M model, const Options& options = {}) {
  auto r = Program(model, options).Run();
  if (!r) return std::unexpected(r.error());
  return model;
}

}  // namespace dornic::tui
