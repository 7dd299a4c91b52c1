#pragma once
// Bringing the store back after a change of several files was killed. A
// journal left in the git directory is rolled back under the write lock,
// taken without waiting: while another process holds the lock it is still
// writing (or recovering) and its journal is left to it.

#include <string>
#include <vector>

#include "platform/error.h"
#include "store/store.h"

namespace dornic::nodestore {

// A rollback that could not finish: the journal stays for the next run.
// Its message is "cannot roll back an interrupted COMMAND of SUBJECT:
// CAUSE".
class RecoveryError : public platform::ErrorValue {
 public:
  RecoveryError(std::string journal, std::string message, platform::Error cause)
      : Journal(std::move(journal)), Text(std::move(message)), Cause(std::move(cause)) {}
  std::string Message() const override { return Text; }
  std::vector<platform::Error> Unwrap() const override { return {Cause}; }

  std::string Journal;  // the journal's path
  std::string Text;
  platform::Error Cause;
};

// Rolls back the interrupted change whose journal the store's git directory
// holds, if any, and answers its warnings: "rolled back an interrupted
// COMMAND of SUBJECT: N files restored", then one "PATH: changed since the
// interrupted COMMAND; left as it is" for each file it left (paths relative
// to the working tree). The lock is released before it returns. A store
// without a git directory has no journal.
platform::Result<std::vector<std::string>> Recover(const store::Store& st);

}  // namespace dornic::nodestore
