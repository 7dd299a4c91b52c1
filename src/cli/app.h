#pragma once
// The record of one run of the command line, shared by every command
// constructor and body, and the entry of the program: Run builds the command
// tree, executes one command, closes the index, names the failing command
// and turns the outcome into the exit code.

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/op.h"
#include "cli/services.h"
#include "diagnose/finding.h"
#include "gitx/history.h"
#include "index/index.h"
#include "nodestore/writelock.h"
#include "output/render.h"
#include "output/stream.h"
#include "platform/parallel.h"
#include "seed/seed.h"
#include "store/store.h"

namespace dornic::cmdline {
class Command;
}

namespace dornic::cli {

// A check of a writer's flags and arguments that reads no node file, against
// the store's configuration where it needs one.
using valueCheck =
    std::function<platform::Result<>(const store::Store&, cmdline::Command&, const std::vector<std::string>&)>;

// The kind of node a command-line reference names.
enum idKind : int {
  issueIDs = 0,
  noteIDs = 1,
};

// git's list of the branches, taken on a pool thread.
struct branchListing {
  explicit branchListing(const std::string& worktreeRoot)
      : run([this, worktreeRoot] { listed = gitx::Branches(worktreeRoot); }) {}
  // The list once git has answered.
  platform::Result<std::vector<gitx::Branch>> Wait() {
    run.Wait();
    return listed;
  }

 private:
  platform::Result<std::vector<gitx::Branch>> listed = std::vector<gitx::Branch>{};
  platform::Beside run;  // last, so it ends before the list it writes
};

struct app {
  output::Stream* stdOut = nullptr;
  output::Stream* stdErr = nullptr;
  bool isJSON = false;  // the persistent --json
  bool isKV = false;    // --kv of the commands that take it
  // The output form; set by preparation, else chosen from the raw arguments
  // at the end of the run.
  std::shared_ptr<output::Renderer> renderer;
  bool isCompleting = false;  // a shell-completion request
  std::optional<store::Store> store;
  std::unique_ptr<index::Index> issueIndex;
  index::Report indexReport;
  std::vector<diagnose::Finding> indexWarnings;
  // The other branches, listed by git while the index refreshes, for a
  // command that reports the changes on other branches.
  std::unique_ptr<branchListing> branches;
  std::vector<std::string> writeWarnings;
  // What the rollback of an interrupted change did, printed first.
  std::vector<std::string> recoveryWarnings;
  // The store's write lock, held by a command that writes node files from
  // before its index is opened to its output.
  std::optional<nodestore::writeLock> heldWrites;
  // The value checks of the writers, by command: run before the input is
  // read and the write lock taken.
  std::map<const cmdline::Command*, valueCheck> valueChecks;
  // The inputs read before the write lock was taken, by flag, until the
  // command asks for them.
  std::map<std::string, platform::Result<std::string>> inputs;
  // The operations of a batch argument, read and parsed before the write
  // lock was taken, until the command asks for them.
  std::optional<std::vector<batch::Op>> batch;
  // One group of ids per successful write of the run.
  std::vector<std::vector<std::string>> writes;
  // Whether a write of the run changed a file's bytes or a path: a write
  // recorded in writes may have changed nothing (a move to where the node
  // is), and whether the change was made decides what a failed output says.
  bool isChanged = false;
  bool isLockExempt = false;  // finish releases the lock itself
  std::vector<Process> ancestry;
  bool isAncestryRead = false;
  // Loads the seed Notes in place of the embedded set when present.
  std::function<platform::Result<seed::Set>()> loadSeed;
};

// The arguments after the program name, standard input and the two output
// streams; answers the exit code. SIGPIPE is ignored from the start, so a
// closed pipe is a failed write.
int Run(const std::vector<std::string>& args, std::istream& in, output::Stream& out, output::Stream& err);
// The same for the dornic program, whose process ends with the run: the
// index is closed, but nothing the run built is freed.
int RunProgram(const std::vector<std::string>& args, std::istream& in, output::Stream& out, output::Stream& err);

// Whether the first argument is exactly one of the completion requests.
bool isCompletionRequest(const std::vector<std::string>& args);
// Executes the root command and answers the exit code; unless isFreed, the
// command tree and the index handle are kept to the process's end.
int run(app& a, const std::vector<std::string>& args, std::istream& in, bool isFreed = true);
// The output form of the raw arguments: "--json" or "--json=true" selects
// JSON (and ends the scan), "--kv" or "--kv=true" selects KV, "--" ends the
// scan; nothing selected is text.
output::OutputFormat scanFormat(const std::vector<std::string>& args);

}  // namespace dornic::cli
