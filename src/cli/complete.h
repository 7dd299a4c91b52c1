#pragma once
// Shell completion of the commands: the completers of ids and Aliases,
// statuses, types, categories and UI tabs, how they reach the store and the
// index outside the normal preparation, and their registration. Every
// completer answers with completionDirective (no file names, keep the order)
// and never fails a completion run: when the store or the index cannot be
// read it offers nothing, and the failure goes only to the framework's
// completion debug log.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "config/config.h"
#include "index/index.h"
#include "store/store.h"

namespace dornic::cli {

inline constexpr int completionDirective = cmdline::DirectiveNoFileComp | cmdline::DirectiveKeepOrder;

using candidates = platform::Result<std::vector<std::string>>;

// The store opened from the current directory, then read; a failure of
// either step is returned.
candidates readCompletionStore(const std::function<candidates(const store::Store&)>& read);
// The index of st opened in refresh mode (built when absent), read, then
// always closed; a failed close drops the candidates when nothing failed
// before.
candidates readCompletionIndex(const store::Store& st, const std::function<candidates(index::Index&)>& read);
// readCompletionStore with the directive; a failure goes to cmd's debug log
// and offers nothing.
cmdline::Completion withCompletionStore(cmdline::Command& cmd, const std::function<candidates(const store::Store&)>& read);
// withCompletionStore over readCompletionIndex.
cmdline::Completion withCompletionIndex(cmdline::Command& cmd, const std::function<candidates(index::Index&)>& read);

// Every Issue, closed ones included, open ones first, each group by id in
// byte order; for each its id, then its Aliases in index order, that start
// with prefix (byte-wise, case-sensitive), as "name\ttitle".
candidates issueCandidates(index::Index& ix, std::string_view prefix);
// The same for Notes, by id in byte order; retired Notes only when asked.
candidates noteCandidates(index::Index& ix, std::string_view prefix, bool isRetiredIncluded);
// Notes without retired ones, or Issues.
candidates idCandidates(index::Index& ix, idKind kind, std::string_view prefix);

// Ids of kind for the positional arguments while fewer than count are
// given (-1: any number).
cmdline::Completer completeIDs(idKind kind, int count);
cmdline::Completer completeIssueIDs(int count);
cmdline::Completer completeNoteIDs(int count);
// Ids of kind for a flag value.
cmdline::Completer completeIDValue(idKind kind);

// Category tests choosing the statuses offered.
bool isOpenCategory(config::Category c);
bool isAnyCategory(config::Category c);
// The configured statuses whose category passes test, as "name\tcategory",
// in configuration order.
cmdline::Completer completeStatuses(std::function<bool(config::Category)> test);
// The configured Issue types in configuration order.
cmdline::Completer completeTypes();
// The five status categories; opens nothing.
cmdline::Completer completeCategories();
// The two arguments of ui: a tab name (without opening anything), then the
// ids of that tab: Notes with retired ones after knowledge, else every
// Issue.
cmdline::Completer completeUITarget();
// The ids of the seed Notes the program carries (the run's loadSeed when
// set), in the set's order, as "id\ttitle"; opens nothing.
cmdline::Completer completeSeedNoteIDs(const app& a);
// A completer for a comma-separated list: the wrapped one completes the part
// after the last comma, and the part up to it is put in front of each
// candidate.
cmdline::Completer commaSeparated(cmdline::Completer inner);

// Registers completer for the flag of cmd only in a completion request, so a
// normal run sets up nothing for flag values.
void completeFlag(const app& a, cmdline::Command& cmd, std::string_view flag, cmdline::Completer completer);

// The completion of the generic mv and rm, of Issues or of Notes: the node
// to move or remove, and for mv the --parent value.
void registerMvCompletion(const app& a, cmdline::Command& cmd, idKind kind);
void registerRmCompletion(cmdline::Command& cmd, idKind kind);

}  // namespace dornic::cli
