// The related group: add and remove the undirected link between two Issues.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/dep.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "index/resolve.h"
#include "ops/errors.h"
#include "reflist/reflist.h"

namespace dornic::cli {

namespace {

// The link commands' one flag.
void withIfMatch(Command& cmd, std::string* target, std::string usage) {
  // Binds the flag to the caller's string by address, so the string has to live until the command
  // has run. Both callers keep it in a shared_ptr that their Run captures.
  cmd.Flags().String("if-match", target, "", std::move(usage));
}

}  // namespace

// Chooses the wording for a link that does not exist, then leaves it to depWritten to turn the
// edit into a written Issue or an error. In every other case words stays at its defaults.
platform::Result<nodestore::Written> relatedRmWritten(app& a, const nodestore::Edited& edited, std::string_view firstArg,
                                                      std::string_view otherArg) {
  refusalWords words;
  auto* refusal = platform::As<reflist::Refusal>(edited.Err);
  // Only a plain not-found refusal is reworded. If the refusal carries an underlying error of its
  // own, that error must not be hidden behind "not related".
  if (refusal && refusal->Reason == reflist::ReasonNotFound && !refusal->Err) {
    // With a ChangeError in the chain the message is built from the arguments; without one, the
    // ids come from the edit and from the refusal's Holder.
    if (platform::As<ops::ChangeError>(edited.Err)) {
      // The first argument may be an alias or a prefix, so it is resolved to a full id for the
      // message and the hint. If "login" resolves to login-timeout-race, the text reads
      // "login-timeout-race is not related to x", with x as typed. If resolving fails, the id
      // recorded in the edit is used.
      auto first = index::Resolve(*a.issueIndex, firstArg);
      std::string id = first ? first->ID : edited.Written.ID;
      words.notFound = fmt::format("{} is not related to {}", id, otherArg);
      words.notFoundHint = "dornic show " + id;
    } else {
      words.notFound = fmt::format("{} and {} are not related", edited.Written.ID, refusal->Holder);
      words.notFoundHint = "dornic show " + edited.Written.ID;
    }
  }
  return depWritten(a, edited, words);
}

std::unique_ptr<Command> newRelatedCommand(app& a) {
  auto add = newCommand("add <id|alias|prefix> <related-id|alias|prefix>", "Link an issue to a related one");
  add->Long =
      "Link the first Issue to the second: the second Issue's id is written into the first's related list, and show "
      "lists the link on both. It blocks neither Issue.\n\n"
      "Either argument may be an id, an Alias or a unique id prefix.\n\n"
      "Linking an Issue to itself is refused; a link already there, on either Issue, is left as it is.\n\n"
      "--if-match writes only when the first Issue's etag still matches.\n\n"
      "In a store below format 2 the link fails, writes nothing and names dornic upgrade --format 2; raising the "
      "format is the user's decision.\n\n"
      "It prints the id, path and etag of the first Issue.";
  add->Example =
      "  dornic related add login-timeout-race session-refresh-bug   # shown on both; blocks neither\n"
      "  dornic related add login-timeout-race session-refresh-bug --if-match <etag>   # etag from show";
  // An up-to-date index is asked for because the arguments can be aliases or id prefixes, which
  // are looked up there.
  add->Annotations[std::string(indexAnnotation)] = "refresh";
  // Marks the command as a writer, which makes the pre-run step take the store's write lock before
  // Run. Dropping the annotation would let the edit run without that lock.
  add->Annotations[std::string(writesAnnotation)] = "";
  add->Args = cmdline::ExactArgs(2);
  auto addMatch = std::make_shared<std::string>();
  withIfMatch(*add, addMatch.get(), "only write when the first issue's etag is this one (see show)");
  // The same words go to the early argument check and to depWritten in Run, so linking an Issue to
  // itself reads the same wherever it is refused.
  const refusalWords addWords{"%s cannot be related to itself", "", "", ""};
  refuseSameArgumentsFirst(a, *add, addWords);
  // addMatch and addWords are captured by value because this function has long returned when Run
  // is called; only the app is held by reference and must outlive the command.
  add->Run = runE([&a, addMatch, addWords](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    auto w = depWritten(a, opsOf(a).AddRelated(args[0], *addMatch, args[1]), addWords);
    if (!w) return platform::Fail(w.error());
    return emit(a, c, writeResult(w->ID, w->Path, w->ETag));
  });
  add->ValidArgs = completeIssueIDs(2);
  withKV(a, *add);

  auto rm = newCommand("rm <id|alias|prefix> <related-id|alias|prefix>", "Remove the related link between two issues");
  rm->Long =
      "Remove the Related link between two Issues from whichever of them holds it, so the arguments may come in "
      "either order.\n\n"
      "An argument that names no Issue removes the first Issue's entry with that text, so a link that names no Issue "
      "any more can still be removed.\n\n"
      "--if-match writes only when the etag of the Issue holding the link still matches.\n\n"
      "It prints the id, path and etag of that Issue, and fails not_found, exit code 3, when the two are not linked.";
  rm->Example =
      "  dornic related rm login-timeout-race session-refresh-bug\n"
      "  dornic related rm session-refresh-bug login-timeout-race   # either order removes the same link";
  rm->Annotations[std::string(indexAnnotation)] = "refresh";
  rm->Annotations[std::string(writesAnnotation)] = "";
  rm->Args = cmdline::ExactArgs(2);
  // A string of its own, so that the --if-match of rm and that of add never share a target.
  auto rmMatch = std::make_shared<std::string>();
  withIfMatch(*rm, rmMatch.get(), "only write when the etag of the issue holding the link is this one (see show)");
  rm->Run = runE([&a, rmMatch](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // The raw arguments are passed a second time because the edit alone does not hold what the
    // user typed, which the not-related message may need.
    auto w = relatedRmWritten(a, opsOf(a).RemoveRelated(args[0], *rmMatch, args[1]), args[0], args[1]);
    if (!w) return platform::Fail(w.error());
    // Reports the Issue that was actually written. As the link may sit in either file, this can be
    // the second argument's Issue, and the etag belongs to that file.
    return emit(a, c, writeResult(w->ID, w->Path, w->ETag));
  });
  rm->ValidArgs = completeIssueIDs(2);
  withKV(a, *rm);

  auto cmd = newCommand("related", "Manage related links between issues");
  cmd->Long =
      "Manage Related links: an undirected tie between two Issues that blocks neither of them.\n\n"
      "A link is stored in one Issue's file, under the canonical id of the other, and show lists it on both.\n\n"
      "Use a Dependency instead when one Issue has to wait for the other.";
  cmd->Example =
      "  dornic related add login-timeout-race session-refresh-bug   # shown on both; blocks neither\n"
      "  dornic related rm login-timeout-race session-refresh-bug";
  // Ownership of both subcommands moves to the group here, leaving add and rm null, so all their
  // setup has to stand above this line.
  cmd->AddCommand(std::move(add));
  cmd->AddCommand(std::move(rm));
  withSubcommandDispatch(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
