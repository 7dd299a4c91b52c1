#pragma once
// The clipboard writer: puts a text on the system clipboard through a
// clipboard program (wl-copy, xclip, xsel, termux-clipboard-set, clip.exe;
// pbcopy on macOS) and into tmux's paste buffer. A clipboard program is run
// only when it was found through an absolute PATH entry and its real path
// lies outside the working tree, so a repository cannot plant a program
// that the UI runs; every run is bounded by a time-out. A Writer keeps no
// state: every write looks the programs up again.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::clipboard {

inline const platform::Error ErrNoProgram = platform::New("clipboard: no clipboard program available");
inline const platform::Error ErrRefused = platform::New("clipboard: program refused");
// A program that cannot be found; WriteNative goes on to the next one.
inline const platform::Error errUnavailable = platform::New("not available");
// The answer of a lookup whose first match lies in a relative PATH entry.
inline const platform::Error ErrRelativePathEntry = platform::New("found through a relative PATH entry");
inline const platform::Error ErrNotFound = platform::New("executable file not found in $PATH");
// The answer of a run stopped at its time-out.
inline const platform::Error ErrTimedOut = platform::New("did not exit before the time-out and was killed");

inline constexpr std::chrono::milliseconds runTimeout{2000};

using Deadline = std::chrono::steady_clock::time_point;
using GetenvFunc = std::function<std::string(const std::string& name)>;
using LookPathFunc = std::function<platform::Result<std::string>(const std::string& name)>;
// Runs the program at path with args, input on its standard input, and
// stops it at the deadline.
using RunFunc = std::function<platform::Error(Deadline deadline, std::string_view input, const std::string& path,
                                              const std::vector<std::string>& args)>;
using WriteFunc = std::function<platform::Error(std::string_view text)>;

// One clipboard program and its arguments.
struct candidate {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const candidate&) const = default;
};

// Every field is optional; an empty one takes its default.
struct Writer {
  std::string OSName;      // empty: the running system ("linux", "darwin", ...)
  GetenvFunc Getenv;       // empty: the process environment
  std::string Root;        // the working-tree root; empty: no inside test
  LookPathFunc LookPath;   // empty: LookPath over the Getenv's PATH
  RunFunc Run;             // empty: runProgram
  WriteFunc WriteWindows;  // empty: fails with ErrNoProgram (no Windows clipboard here)
  std::chrono::milliseconds Timeout{0};  // 0: runTimeout

  // Writes text to the system clipboard: through WriteWindows on
  // "windows", else the first candidate program found. A program not found
  // is skipped; a refusal ends the search; the first program found is the
  // only one run. ErrNoProgram when none is found.
  platform::Error WriteNative(std::string_view text) const;
  // Loads text into tmux's paste buffer when TMUX is set; nothing to do
  // (success) otherwise.
  platform::Error WriteTmux(std::string_view text) const;

  // The path to run for name, or a refusal (answering to ErrRefused) or
  // "NAME not available: CAUSE" (answering to errUnavailable).
  platform::Result<std::string> resolve(const std::string& name) const;
  // Runs path with args and text on its standard input, bounded by the
  // time-out: "clipboard: PATH: CAUSE" on failure.
  platform::Error runBounded(const std::string& path, const std::vector<std::string>& args,
                             std::string_view text) const;
  std::vector<candidate> candidates() const;
  std::string osName() const;
  std::string getenv(const std::string& name) const;
};

// The running system's name: "linux", "android", "darwin", "freebsd", ...
std::string RunningOS();
// Whether name is one of the Unix-like systems that use the candidate
// programs.
bool IsUnixLike(std::string_view name);

// The first executable regular file named name in the entries of pathList
// (split at ":", an empty entry being the current directory). A first match
// in an entry that is not absolute fails with ErrRelativePathEntry; none
// fails with ErrNotFound. A name holding "/" is checked as it is.
platform::Result<std::string> LookPath(std::string_view pathList, const std::string& name);

// path with its symbolic links resolved; the part at its end that does not
// exist is kept as written after the resolved existing prefix. Any other
// failure to resolve a prefix is returned.
platform::Result<std::string> realPath(const std::string& path);

// Starts the program at path with input on a pipe to its standard input and
// standard output and error on the null device, and waits for that direct
// child only (a clipboard program may leave a child behind that serves the
// selection); kills it with SIGKILL at the deadline (ErrTimedOut).
platform::Error runProgram(Deadline deadline, std::string_view input, const std::string& path,
                           const std::vector<std::string>& args);

}  // namespace dornic::clipboard
