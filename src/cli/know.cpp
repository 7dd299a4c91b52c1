// The know group: Knowledge Notes read, searched, added, changed, moved,
// removed, verified and seeded.

#include "cli/know.h"

#include "cli/commands.h"
#include "cli/failures.h"
#include "cli/notewrite.h"
#include "cli/root.h"

namespace dornic::cli {

// Assembles the group from the constructors declared in know.h; a new subcommand must also be
// added here to be reached through it. The add command keeps a reference to a, so a must outlive
// the returned commands.
std::unique_ptr<Command> newKnowCommand(app& a) {
  auto group = newCommand("know", "Read, search, add, update, move, remove and verify Knowledge Notes");
  group->Long =
      "Knowledge Notes are markdown files under .dornic/knowledge/, each with a title, Labels, Refs and a body, "
      "nested by Parent like Issues.\n\n"
      "A Ref names a path or path#symbol the Note depends on; know verify lists the Refs that no longer resolve.\n\n"
      "A Note that no longer holds is retired rather than removed, optionally naming the Notes that supersede it, "
      "and leaves browsing with its subtree.\n\n"
      "A write that leaves the dornic block stale refreshes it, in the file agents.file names (AGENTS.md by "
      "default).";
  group->Example =
      "  dornic know tree --depth 2        # the top of the Knowledge tree\n"
      "  dornic know show release-steps    # one Note in full\n"
      "  dornic know search release        # Notes holding a word\n"
      "  dornic know verify                # the Refs that no longer resolve";
  group->AddCommand(newKnowAddCommand(a));
  group->AddCommand(newKnowMvCommand(a));
  group->AddCommand(newKnowRmCommand(a));
  group->AddCommand(newKnowSearchCommand(a));
  group->AddCommand(newKnowSeedCommand(a));
  group->AddCommand(newKnowShowCommand(a));
  group->AddCommand(newKnowTreeCommand(a));
  group->AddCommand(newKnowUpdateCommand(a));
  group->AddCommand(newKnowVerifyCommand(a));
  withSubcommandDispatch(a, *group);
  return group;
}

// For Note arguments typed by the user: resolveFailure rewords the index's error, and only the
// first part of what it returns is passed on. a.issueIndex must be set before the call.
platform::Result<index::NoteEntry> resolveNote(app& a, std::string_view arg) {
  auto e = index::ResolveNote(*a.issueIndex, arg);
  if (!e) return platform::Fail(resolveFailure(a, e.error(), noteIDs).first);
  return e;
}

// An Alias or id prefix in ref comes out as the found Note's own id and path. The error stays as
// the index gave it, whereas resolveNote rewords it.
platform::Result<nodestore::Target> noteResolver::Resolve(const std::string& ref) {
  auto e = index::ResolveNote(ix_, ref);
  if (!e) return platform::Fail(e.error());
  return nodestore::Target{e->ID, e->Path};
}

nodestore::NoteKind notes(app& a, std::shared_ptr<nodestore::Resolver> resolver) {
  // The sync hook holds a by reference, so the returned kind must not be used after a is gone.
  // a.store must be set before the call.
  return nodestore::Notes(*a.store, std::move(resolver)).WithSync([&a] { return syncAgents(a); });
}

}  // namespace dornic::cli
