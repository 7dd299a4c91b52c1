#pragma once
// The end-to-end harness: runs the built dornic in a directory with a fixed
// environment, compares what it printed and exited with byte for byte, and
// takes snapshots of a directory's files to show what a run wrote.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::testutil {

// What one run printed and exited with.
struct Outcome {
  std::string out, err;
  int code = 0;
  bool operator==(const Outcome&) const = default;
};

struct Invocation {
  std::vector<std::string> args = {};  // after the program name
  std::string dir = {};                // the working directory
  std::string input = {};              // standard input
  std::string home = {};               // HOME; XDG_CONFIG_HOME is home/.config
  std::vector<std::string> env = {};   // "KEY=VALUE" entries added last, each replacing a fixed one
};

// The environment of every run: HOME and XDG_CONFIG_HOME under home, a fixed
// git author and committer, no system or global git configuration, TZ=UTC,
// LC_ALL=C, USER=tester, NO_COLOR=1, and this process's PATH.
std::vector<std::string> FixedEnvironment(const std::string& home);

// The path of the built program (set by the build for the test programs
// that run it; empty elsewhere).
std::string DornicBinary();

// Runs dornic; fails the test when it cannot be started.
Outcome RunDornic(const Invocation& inv);
// Runs program (a build of dornic with test seams, say) as RunDornic runs
// dornic.
Outcome RunProgram(const std::string& program, const Invocation& inv);

// A run's outcome and the child's peak resident set size in KiB.
struct Measured {
  Outcome outcome;
  long peakKiB = 0;
};
// RunDornic under launcher, a program run as "launcher --peak FILE PROGRAM
// ARGS..." that runs PROGRAM as its child and writes its peak resident size
// in KiB to FILE; standard input comes from the file at inputPath (the null device
// when empty; inv.input is not used). A child started straight from the
// test program would be charged the test program's own size.
Measured RunDornicMeasured(const Invocation& inv, const std::string& launcher, const std::string& inputPath = "");

// Expects got to equal want in all three parts; a mismatch is reported with
// a line diff of each differing stream.
void ExpectOutcome(const Outcome& got, const Outcome& want, std::string_view context = "");

// A readable line diff of two texts ("-" for want, "+" for got); empty when
// they are equal.
std::string LineDiff(std::string_view want, std::string_view got);

// The files below root (paths relative to root), with their bytes and
// permission bits; directories are entries with the mode alone. Paths that
// begin with one of the excluded prefixes (".git/" for example) are left
// out.
struct FileState {
  std::string bytes;
  unsigned mode = 0;
  bool isDir = false;
  bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;
Snapshot TakeSnapshot(const std::string& root, const std::vector<std::string>& excluded = {});
// The paths added, removed or changed between two snapshots, one a line
// ("+ path", "- path", "~ path"); empty when they are equal.
std::string SnapshotDiff(const Snapshot& before, const Snapshot& after);

}  // namespace dornic::testutil
