#pragma once
// The know group: the constructors of its subcommands, one a file, and what
// they share: the resolution of a Note argument, the node store's Resolver
// over the run's index, and the Notes kind that Note writes go through.

#include <memory>
#include <string>
#include <string_view>

#include "cli/app.h"
#include "cmdline/command.h"
#include "index/index.h"
#include "index/notes.h"
#include "nodestore/kind.h"
#include "platform/error.h"

namespace dornic::cli {

std::unique_ptr<cmdline::Command> newKnowAddCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowMvCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowRmCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowSearchCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowSeedCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowShowCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowTreeCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowUpdateCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowVerifyCommand(app& a);

// The Note arg names by id, Alias or unique id prefix (retired Notes
// included); a miss is not_found with the know search hint and near ids, an
// ambiguous prefix invalid.
platform::Result<index::NoteEntry> resolveNote(app& a, std::string_view arg);

// The node store's Resolver of Note references over one index: id, Alias or
// unique id prefix, each in one read snapshot; failures pass unchanged.
class noteResolver final : public nodestore::Resolver {
 public:
  explicit noteResolver(index::Index& ix) : ix_(ix) {}
  platform::Result<nodestore::Target> Resolve(const std::string& ref) override;

 private:
  index::Index& ix_;
};

// A Note update's failure in the superseded-by words: a Note naming itself
// becomes "<id> cannot be superseded by itself" at the changed file; an
// entry that names no Note, or several, is a resolution failure of a Note
// argument; any other failure passes unchanged.
platform::Error successorFailure(app& a, const platform::Error& err);

// The Notes kind over the run's store, resolving through resolver (may be
// none), with the agents-block sync as its hook.
nodestore::NoteKind notes(app& a, std::shared_ptr<nodestore::Resolver> resolver);

}  // namespace dornic::cli
