// The completers of the commands. A completion request is a run of its own
// without the preparation step: each completer that needs the store opens it
// from the current directory, and each that needs ids opens, refreshes and
// closes the index within the call, so the refreshed index serves the next
// command.

#include "cli/complete.h"

#include <algorithm>

#include "cli/failures.h"
#include "cli/admin.h"
#include "index/entries.h"
#include "index/notes.h"
#include "seed/seed.h"
#include "ui/tab.h"

namespace dornic::cli {

namespace {

using cmdline::Command;
using cmdline::Completer;
using cmdline::Completion;

// The names of one node that start with prefix, each with the title.
template <class Entry>
void addNames(std::vector<std::string>& out, const Entry& e, std::string_view prefix) {
  // Only the name is matched against prefix, while the title travels along as the description
  // after the tab. An empty prefix matches every name.
  auto add = [&](const std::string& name) {
    if (name.starts_with(prefix)) out.push_back(name + "\t" + e.Title);
  };
  // The id and each alias are separate candidates: with id login-race, alias login-old and prefix
  // login, one entry adds two rows with the same title, the id first.
  add(e.ID);
  for (const std::string& alias : e.Aliases) add(alias);
}

// An entry without a category counts as open. The null test must come first, as it guards the
// dereference.
bool isOpenEntry(const index::Entry& e) { return !e.Category || !config::IsClosed(*e.Category); }

// Empty answers go through here too, so that the shell gets the directive and does not fall back
// to file names.
Completion offered(std::vector<std::string> names) { return {std::move(names), completionDirective}; }

// The names of a list that start with prefix, without descriptions.
template <class Names>
std::vector<std::string> startingWith(const Names& names, std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view n : names)
    if (n.starts_with(prefix)) out.emplace_back(n);
  return out;
}

}  // namespace

candidates readCompletionStore(const std::function<candidates(const store::Store&)>& read) {
  auto dir = workingDirectory();
  if (!dir) return platform::Fail(dir.error());
  auto st = store::Open(*dir);
  if (!st) return platform::Fail(st.error());
  // The store lives only until this call returns, so read must hand back strings of its own and
  // keep no reference into it.
  return read(*st);
}

candidates readCompletionIndex(const store::Store& st, const std::function<candidates(index::Index&)>& read) {
  auto ix = index::Open(st, index::ModeRefresh);
  if (!ix) return platform::Fail(ix.error());
  // A failed read is held here and not returned at once, so that Close still runs. When both fail,
  // the read's failure is the one reported.
  candidates got = read(**ix);
  auto closed = (*ix)->Close();
  if (got && !closed) return platform::Fail(closed.error());
  return got;
}

Completion withCompletionStore(Command& cmd, const std::function<candidates(const store::Store&)>& read) {
  candidates got = readCompletionStore(read);
  if (!got) {
    cmd.CompletionDebug(got.error().Message());
    return offered({});
  }
  return offered(std::move(*got));
}

Completion withCompletionIndex(Command& cmd, const std::function<candidates(index::Index&)>& read) {
  // Capturing read by reference is enough, because the lambda runs before this call returns.
  return withCompletionStore(cmd, [&read](const store::Store& st) { return readCompletionIndex(st, read); });
}

candidates issueCandidates(index::Index& ix, std::string_view prefix) {
  index::Filter all;
  all.IsClosedIncluded = true;
  auto entries = index::List(ix, all);
  if (!entries) return platform::Fail(entries.error());
  // Open state decides first and the id only breaks ties within a group: closed a, open c and open
  // b come out as b, c, a. The shell shows this order because the directive asks it to keep it.
  std::sort(entries->begin(), entries->end(), [](const index::Entry& x, const index::Entry& y) {
    const bool xOpen = isOpenEntry(x), yOpen = isOpenEntry(y);
    if (xOpen != yOpen) return xOpen;
    return x.ID < y.ID;
  });
  std::vector<std::string> out;
  for (const index::Entry& e : *entries) addNames(out, e, prefix);
  return out;
}

candidates noteCandidates(index::Index& ix, std::string_view prefix, bool isRetiredIncluded) {
  auto notes = index::Notes(ix, isRetiredIncluded);
  if (!notes) return platform::Fail(notes.error());
  std::sort(notes->begin(), notes->end(),
            [](const index::NoteEntry& x, const index::NoteEntry& y) { return x.ID < y.ID; });
  std::vector<std::string> out;
  for (const index::NoteEntry& n : *notes) addNames(out, n, prefix);
  return out;
}

candidates idCandidates(index::Index& ix, idKind kind, std::string_view prefix) {
  // Retired Notes are left out here. Every kind other than noteIDs falls through to Issues.
  if (kind == noteIDs) return noteCandidates(ix, prefix, false);
  return issueCandidates(ix, prefix);
}

Completer completeIDs(idKind kind, int count) {
  // kind and count are captured by value, since the completer is called after completeIDs has
  // returned.
  return [kind, count](Command& cmd, const std::vector<std::string>& args, std::string_view word) {
    // args holds the arguments before the word being completed. With count 1, no earlier argument
    // offers ids and one earlier argument offers nothing, and the index is then not opened at all.
    if (count != -1 && std::ssize(args) >= count) return offered({});
    const std::string prefix(word);
    return withCompletionIndex(cmd, [&](index::Index& ix) { return idCandidates(ix, kind, prefix); });
  };
}

Completer completeIssueIDs(int count) { return completeIDs(issueIDs, count); }
Completer completeNoteIDs(int count) { return completeIDs(noteIDs, count); }
// The -1 matters for flags: positional arguments already on the line must not stop the completion
// of a flag value.
Completer completeIDValue(idKind kind) { return completeIDs(kind, -1); }

bool isOpenCategory(config::Category c) { return !config::IsClosed(c); }
bool isAnyCategory(config::Category) { return true; }

Completer completeStatuses(std::function<bool(config::Category)> test) {
  // The completer owns test, so a caller may pass a temporary function.
  return [test = std::move(test)](Command& cmd, const std::vector<std::string>&, std::string_view word) {
    return withCompletionStore(cmd, [&](const store::Store& st) -> candidates {
      std::vector<std::string> out;
      for (const config::Status& s : st.Config.Statuses)
        if (test(s.Category) && s.Name.starts_with(word))
          out.push_back(s.Name + "\t" + std::string(config::CategoryName(s.Category)));
      return out;
    });
  };
}

Completer completeTypes() {
  return [](Command& cmd, const std::vector<std::string>&, std::string_view word) {
    return withCompletionStore(cmd, [&](const store::Store& st) -> candidates { return startingWith(st.Config.Types, word); });
  };
}

Completer completeCategories() {
  return [](Command&, const std::vector<std::string>&, std::string_view word) {
    return offered(startingWith(statusCategories(), word));
  };
}

Completer completeUITarget() {
  return [](Command& cmd, const std::vector<std::string>& args, std::string_view word) {
    if (args.empty()) return offered(startingWith(ui::TabNames, word));
    if (args.size() > 1) return offered({});
    // The first argument decides which ids fit, so a word that names no tab ends the completion
    // before the index is opened.
    auto tab = ui::ParseTab(args[0]);
    if (!tab) return offered({});
    const std::string prefix(word);
    return withCompletionIndex(cmd, [&](index::Index& ix) {
      // idCandidates would not do for the knowledge tab, because it drops retired Notes.
      return *tab == ui::TabKnowledge ? noteCandidates(ix, prefix, true) : issueCandidates(ix, prefix);
    });
  };
}

Completer completeSeedNoteIDs(const app& a) {
  // The run's record is held by reference and must outlive the completer. loadSeed is looked up at
  // each call, so one set after registration still counts.
  return [&a](Command& cmd, const std::vector<std::string>&, std::string_view word) {
    auto set = a.loadSeed ? a.loadSeed() : seed::Load();
    if (!set) {
      cmd.CompletionDebug(set.error().Message());
      return offered({});
    }
    std::vector<std::string> out;
    for (const seed::Note& n : set->Notes())
      if (n.ID.starts_with(word)) out.push_back(n.ID + "\t" + n.Title);
    return offered(std::move(out));
  };
}

Completer commaSeparated(Completer inner) {
  return [inner = std::move(inner)](Command& cmd, const std::vector<std::string>& args, std::string_view word) {
    // The last comma splits the word: for a,b,lo the wrapped completer sees only lo. A word that
    // ends in a comma passes an empty word on, and one without a comma goes through unchanged.
    const std::size_t comma = word.rfind(',');
    if (comma == std::string_view::npos) return inner(cmd, args, word);
    const std::string head(word.substr(0, comma + 1));
    Completion got = inner(cmd, args, word.substr(comma + 1));
    // The shell replaces the whole word, so each candidate must repeat the finished items: login
    // becomes a,b,login. Inserting at the front leaves a description after the tab untouched.
    for (std::string& c : got.Candidates) c.insert(0, head);
    return got;
  };
}

void completeFlag(const app& a, Command& cmd, std::string_view flag, Completer completer) {
  // isCompleting must be set before the commands are built, because the check is made at
  // registration and not when a value is completed.
  if (!a.isCompleting) return;
  cmd.RegisterFlagCompletion(std::string(flag), std::move(completer));
}

void registerMvCompletion(const app& a, Command& cmd, idKind kind) {
  // One node is moved, so a second positional argument gets no ids. The new parent comes from the
  // flag below and is of the same kind as the node.
  cmd.ValidArgs = completeIDs(kind, 1);
  completeFlag(a, cmd, "parent", completeIDValue(kind));
}

void registerRmCompletion(Command& cmd, idKind kind) { cmd.ValidArgs = completeIDs(kind, 1); }

}  // namespace dornic::cli
