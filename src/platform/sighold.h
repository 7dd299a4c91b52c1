#pragma once
// Holding the signals that end the program (SIGINT, SIGTERM, SIGHUP) while
// a change of several files runs, so that it finishes or rolls back before
// the process goes. The hold is process-wide: a signal any thread takes
// while a hold lives is kept and raised again once the last hold ends,
// ending the program as it would have. A signal whose handler the program
// set itself is left to that handler, which waits for the hold with
// WaitForSignalHold before it ends the program.

namespace dornic::platform {

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

// Returns once no SignalHold lives in the process.
void WaitForSignalHold();

}  // namespace dornic::platform
