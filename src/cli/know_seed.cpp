// The know seed command.

#include "cli/know_seed.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/know.h"
#include "cli/noderead.h"
#include "cli/notewrite.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "nodestore/kind.h"
#include "nodestore/reader.h"
#include "version.h"

namespace dornic::cli {

namespace {

// These words are printed and also steer the run: seedNotes and writeSeedStep compare a step's
// outcome with added and updated to decide what to write. The retired one is shared by planSeed
// and seedOutcome, so a Note below a retired root reads the same as a Note retired itself.
constexpr std::string_view outcomeAdded = "added";
constexpr std::string_view outcomeUpdated = "updated";
constexpr std::string_view outcomeRetired = "skipped (retired)";

// One entry of the report. The path starts as the planned one, relative to the store, and is
// replaced by the path the write answers once the Note is written.
struct seedNoteData {
  std::string id, path, outcome;
};

// One Note of the set and what is to happen to it. The outcome inside data is the decision that
// the write loop acts on.
struct seedStep {
  seed::Note note;
  seedNoteData data;
};

// What a write of one step answers: the file, and the tree problems met.
struct seedWrite {
  nodestore::Written written;
  // Filled by an add; updateSeedNote leaves it empty.
  tree::Errors problems;
};

// A loader set on the app takes precedence; without one the set comes from seed::Load.
platform::Result<seed::Set> loadSet(app& a) { return a.loadSeed ? a.loadSeed() : seed::Load(); }

// Seeding and --show both get the set through here, so a set that cannot be loaded fails in the
// same way for both.
platform::Result<seed::Set> seedSet(app& a) {
  auto set = loadSet(a);
  if (!set) return platform::Fail(output::Retold(set.error()));
  return set;
}

// Reads the tree through the store and not through the issue index, so the plan rests on what the
// store holds. A failure is reworded for Notes before it is passed on.
platform::Result<tree::Tree> loadKnowledgeTree(app& a) {
  auto loaded = nodestore::Notes(*a.store).load();
  if (!loaded) return platform::Fail(kindFailure(a, loaded.error(), noteIDs));
  return loaded;
}

// Settles the outcome of each Note before anything is written, so a root that was not seeded or a
// Note file that cannot be parsed stops the command with no file touched. Skipped Notes get a step
// too, since the report lists them. With --dry-run these steps are the whole result.
platform::Result<std::vector<seedStep>> planSeed(app& a, const seed::Set& set, bool isUpdate) {
  auto tree = loadKnowledgeTree(a);
  if (!tree) return platform::Fail(tree.error());
  const nodestore::Reader<knowledge::Note> reader = nodestore::NoteReader();
  const std::string rootID = set.Root().ID;
  const std::string knowledgeDir = a.store->KnowledgeDir();
  std::map<std::string, std::string> planned;  // seed id → absolute path
  // Set when the loop meets the root and read for the Notes after it. This works because
  // parentFirst puts the root ahead of the Notes below it.
  bool isRootRetired = false;
  std::vector<seedStep> steps;
  for (const seed::Note& n : parentFirst(set.Notes())) {
    // The lookup may answer a Note that holds the id only as an alias. Then found->ID differs from
    // n.ID, which seedOutcome uses to tell the two cases apart.
    const std::optional<tree::Node> found = tree->Lookup(n.ID);
    // The parent's path is known here whether the parent exists already or is only planned, so a
    // child can be placed before its parent has been written, also in a dry run. A parent missing
    // from the plan gives an empty path, and the Note goes directly into the Knowledge directory.
    auto parent = planned.find(n.ParentID);
    std::string path =
        found ? found->Path : seedNotePath(knowledgeDir, parent == planned.end() ? "" : parent->second, n);
    knowledge::Note existing;
    if (found) {
      // The outcome depends on the Labels, the retirement and the text, so the file itself is
      // parsed. One file that cannot be read ends the planning instead of being counted as
      // missing.
      auto reading = parseNodeFile(a, reader, a.store->Relative(path));
      if (!reading) return platform::Fail(reading.error());
      existing = std::move(reading->Node);
      // A root the set did not write is the repository's own: its subtree is
      // never filled in, also not as a dry run.
      if (n.ID == rootID) {
        if (!set.IsSeeded(existing.Labels)) return platform::Fail(unseededRootFailure(set, a.store->Relative(path)));
        // A seeded but retired root is no failure. It turns the outcome of each Note in the plan
        // into the retired one, even for Notes the store lacks, so none of them is added under it.
        isRootRetired = existing.IsRetired;
      }
    }
    // Recorded for existing Notes as well, so new children go below the place where their parent
    // really is. For an alias the key is the set's id and the path is that of the Note holding the
    // alias.
    planned[n.ID] = path;
    // A missing Note is passed with an empty Node and an empty Note. seedOutcome answers added
    // before it looks at either of them.
    std::string outcome = isRootRetired ? std::string(outcomeRetired)
                                        : seedOutcome(set, found.has_value(), isUpdate, n,
                                                      found ? *found : tree::Node{}, existing);
    // The step carries the relative path for the report, while planned keeps the full path for
    // placing children.
    steps.push_back({n, {n.ID, a.store->Relative(path), std::move(outcome)}});
  }
  return steps;
}

// Creates one Note under its parent, named by id. The steps run in parentFirst order, so the
// parent's own step has come before this one.
platform::Result<seedWrite> addSeedNote(app& a, const seed::Set& set, const seed::Note& n) {
  // The callback sets the title, Labels and body and leaves the other fields at their defaults.
  // The running version goes into the Labels, which is part of how a later run can tell seeded
  // text from edited text.
  auto created = notes(a, nullptr).Create(n.ID, n.ParentID, [&]() -> platform::Result<knowledge::Note> {
    knowledge::Note note;
    note.Title = n.Title;
    note.Labels = set.Labels(n, Version());
    note.Body = n.Body;
    return note;
  });
  if (!created) return platform::Fail(kindFailure(a, created.error(), noteIDs));
  noteKindWrite(a, noteIDs, {});
  warnEffectsAt(a, created->Written.ID, created->Written.Effects);
  // The moves come last because the line above still reads the id and the effects from created.
  return seedWrite{std::move(created->Written), std::move(created->Problems)};
}

// Brings one outdated Note to the set's text. The edit goes through editNode, which hands the
// stored Note to the callback and writes what it returns.
platform::Result<seedWrite> updateSeedNote(app& a, const seed::Set& set, const seed::Note& n) {
  const nodestore::NoteKind kind = notes(a, std::make_shared<noteResolver>(*a.issueIndex));
  auto w = editNode<knowledge::Note>(a, kind, noteIDs, n.ID, "", [&](const knowledge::Note& old) {
    // Starts from the stored Note, so its Refs, Aliases and other fields survive. Building a new
    // Note here, as addSeedNote does, would drop them.
    knowledge::Note changed = old;
    changed.Title = n.Title;
    changed.Body = n.Body;
    // Takes the old Labels as input because those the repository added itself have to be kept;
    // only the seed's own text Label changes.
    changed.Labels = set.Relabel(old.Labels, n, Version());
    return platform::Result<knowledge::Note>(std::move(changed));
  });
  if (!w) return platform::Fail(w.error());
  return seedWrite{std::move(*w), {}};
}

// Expects a step whose outcome is added or updated. Whatever is not updated is created, so
// seedNotes has to filter out the skipped steps before it calls this.
platform::Result<seedWrite> writeSeedStep(app& a, const seed::Set& set, const seedStep& step) {
  if (step.data.outcome == outcomeUpdated) return updateSeedNote(a, set, step.note);
  return addSeedNote(a, set, step.note);
}

// One line per entry given, for example "baseline  added". After a failed write the list is
// shorter than the set, and the text then shows just the Notes reached.
std::string seedText(bool isDryRun, const std::vector<seedNoteData>& listed) {
  std::string out;
  for (const seedNoteData& d : listed) out += fmt::format("{}  {}\n", d.id, d.outcome);
  if (isDryRun) out += "dry run: nothing written\n";
  return out;
}

// Plans first, then goes through the steps in order and reports them. Failures in loading or
// planning are returned directly, while a failed write is put into the result, so the report of
// the finished steps still gets printed.
platform::Result<> seedNotes(app& a, cmdline::Command& cmd, bool isUpdate, bool isDryRun) {
  auto set = seedSet(a);
  if (!set) return platform::Fail(set.error());
  auto steps = planSeed(a, *set, isUpdate);
  if (!steps) return platform::Fail(steps.error());
  output::Result r;
  r.Kind = "know-seed";
  std::vector<seedNoteData> listed;
  std::vector<nodestore::Effects> effects;
  // Several writes in one run can meet the same tree problem. A text becomes a warning only when
  // its insertion here shows that it is new; the set keeps its own copy, so the text can be moved
  // away afterwards.
  std::set<std::string> warned;
  for (seedStep& step : *steps) {
    // A dry run leaves the planned outcome as it is and only holds back the write, so it prints
    // the same outcomes as a run in which each write succeeds.
    const bool isWrite = (step.data.outcome == outcomeAdded || step.data.outcome == outcomeUpdated) && !isDryRun;
    if (isWrite) {
      auto w = writeSeedStep(a, *set, step);
      // The Notes written so far stay; a later run adds the rest.
      if (!w) {
        // Stored in the result instead of returned, so emit still prints what was done. The break
        // skips the push below, which keeps the failed Note and those after it off the list.
        r.Failure = output::AsError(w.error());
        break;
      }
      step.data.path = w->written.Path;
      // Collected during the loop and added to the result at the end, after its other parts are in
      // place.
      effects.push_back(w->written.Effects);
      for (std::string& text : unwarnedTreeProblems(a, w->problems))
        if (warned.insert(text).second) r.Warnings.push_back(std::move(text));
    }
    // Outside the write branch, so skipped Notes are listed too and a run without a failure has
    // one entry per Note of the set.
    listed.push_back(step.data);
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const seedNoteData& d : listed) list.push_back({{"id", d.id}, {"path", d.path}, {"outcome", d.outcome}});
  r.Data = nlohmann::ordered_json{{"dry_run", isDryRun}, {"notes", std::move(list)}};
  r.Text = seedText(isDryRun, listed);
  // Runs after Data and Text are assigned; earlier, anything it added to them would be
  // overwritten.
  for (const nodestore::Effects& e : effects) addSyncEffects(a, r, e);
  return emit(a, cmd, std::move(r));
}

// Answers from the set alone and does not look at the store, so a copy edited in the repository
// has no influence. The id must match exactly: aliases, prefixes and titles are not tried.
platform::Result<> showSeedNote(app& a, cmdline::Command& cmd, std::string_view id) {
  auto set = seedSet(a);
  if (!set) return platform::Fail(set.error());
  const std::vector<seed::Note> all = set->Notes();
  for (const seed::Note& n : all) {
    if (n.ID != id) continue;
    output::Result r;
    r.Kind = "know-seed-show";
    // The JSON carries the body unchanged, while the text form below is trimmed by seedShowText.
    r.Data = nlohmann::ordered_json{{"id", n.ID}, {"parent", n.ParentID}, {"title", n.Title}, {"body", n.Body}};
    r.Text = seedShowText(n);
    return emit(a, cmd, std::move(r));
  }
  // Reached only when no id matched. The failure lists the ids in the order of the set, so the
  // user can pick one without a second command.
  std::vector<std::string> ids;
  ids.reserve(all.size());
  for (const seed::Note& n : all) ids.push_back(n.ID);
  output::Error err =
      output::Errorf(output::CodeNotFound, "no Note {} in the base set: it holds {}", id, fmt::join(ids, ", "));
  err.Hint = "dornic know seed --show <id>";
  return platform::Fail(err);
}

}  // namespace

// Computes a depth for each Note, sorts positions by it and copies the Notes out in that order. A
// set listing c (parent r), r, then d (parent c) has the depths 1, 0 and 2 and comes out as r, c,
// d.
std::vector<seed::Note> parentFirst(const std::vector<seed::Note>& set) {
  std::map<std::string, const seed::Note*> byID;
  // The pointers refer into the caller's vector, which stays unchanged during the call. When an id
  // occurs twice, emplace keeps the first Note.
  for (const seed::Note& n : set) byID.emplace(n.ID, &n);
  std::map<std::string, int> depths;
  // The ids on the parent chain being followed right now. Finished Notes are in depths, so each is
  // worked out once however many children ask for it.
  std::set<std::string> visiting;
  // A parent chain that loops counts as reaching the top, so no set can
  // make the ordering run forever.
  std::function<int(const seed::Note&)> depth = [&](const seed::Note& n) -> int {
    if (auto d = depths.find(n.ID); d != depths.end()) return d->second;
    auto parent = byID.find(n.ParentID);
    int got = 0;
    // The insertion fails when the chain has come back to a Note still being worked out, and that
    // inner call answers 0. With a below b and b below a, starting at a: the inner a gets 0, b
    // gets 1, and a ends with 2.
    if (parent != byID.end() && visiting.insert(n.ID).second) {
      got = depth(*parent->second) + 1;
      // Taken out again on the way back, so the set holds the current chain and not Notes met on
      // earlier ones.
      visiting.erase(n.ID);
    }
    depths[n.ID] = got;
    return got;
  };
  std::vector<std::pair<int, std::size_t>> order;
  order.reserve(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) order.emplace_back(depth(set[i]), i);
  // Compares the depth alone; the stable sort is what keeps Notes of equal depth in the order of
  // the set.
  std::stable_sort(order.begin(), order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  std::vector<seed::Note> out;
  out.reserve(set.size());
  for (const auto& [d, i] : order) out.push_back(set[i]);
  return out;
}

std::string seedNotePath(std::string_view knowledgeDir, std::string_view parentPath, const seed::Note& note) {
  std::string dir(knowledgeDir);
  // Both conditions are needed: a Note can name a parent for which planSeed has no path, and it is
  // then placed like a root.
  if (!note.ParentID.empty() && !parentPath.empty()) {
    dir = parentPath;
    // Drops the three characters of ".md" to get the children directory: with the parent at
    // k/baseline.md, a Note with the id x gets k/baseline/x.md.
    if (dir.ends_with(".md")) dir.resize(dir.size() - 3);
  }
  return (std::filesystem::path(dir) / (note.ID + ".md")).string();
}

// The order of the checks is part of the result. The existing Node and Note are read only after
// isFound has been tested, and the text is compared only for a Note that has this id itself and is
// not retired.
std::string seedOutcome(const seed::Set& set, bool isFound, bool isUpdate, const seed::Note& note,
                        const tree::Node& existing, const knowledge::Note& existingNote) {
  if (!isFound) return std::string(outcomeAdded);
  if (existing.ID != note.ID) return fmt::format("skipped (alias of {})", existing.ID);
  // Tested before the state, so a retired Note stays as it is even when its text is outdated and
  // --update was given.
  if (existingNote.IsRetired) return std::string(outcomeRetired);
  switch (set.State(note.ID, existingNote)) {
    case seed::State::Same:
      return "skipped (same)";
    // The only case in which --update changes the answer; a Note whose text differs is skipped
    // with or without it.
    case seed::State::Outdated:
      return isUpdate ? std::string(outcomeUpdated) : "skipped (outdated)";
    case seed::State::Differs:
      break;
  }
  return "skipped (differs)";
}

// Spells out the Label that was looked for, the prefix joined to the root's id, and attaches the
// file's path so the user can find the Note in question.
output::Error unseededRootFailure(const seed::Set& set, std::string_view rootPath) {
  const std::string rootID = set.Root().ID;
  output::Error err = invalidErrorf("Note {} was not seeded: it has no Label {}{}, so dornic know seed writes nothing",
                                    rootID, seed::setLabelPrefix, rootID);
  err.Path = rootPath;
  return err;
}

std::string seedShowText(const seed::Note& note) {
  // A view into the Note's body, so the trimming changes and copies nothing. Only line feeds at
  // the two ends go: "\n\nText\n" prints as "Text" with the single line feed of the format, and
  // blank lines inside stay.
  std::string_view body = note.Body;
  while (body.starts_with('\n')) body.remove_prefix(1);
  while (body.ends_with('\n')) body.remove_suffix(1);
  return fmt::format("id: {}\ntitle: {}\n\n{}\n", note.ID, note.Title, body);
}

std::unique_ptr<cmdline::Command> newKnowSeedCommand(app& a) {
  auto cmd = newCommand("seed [[--update] [--dry-run] | --show <id>]",
                        "Add the base set of Notes dornic ships; only --update changes a Note that exists");
  cmd->Long =
      "Add the base set of Notes that dornic ships to the Knowledge tree: one root Note and the Notes below it, each "
      "a rule a repository may adopt. It adds every Note of the set the store lacks, the root first, and without "
      "--update never changes a Note that exists. An added Note carries the two Labels seed:<root id> and "
      "seed-text:<version>:<hash>.\n\n"
      "It prints one line per Note of the set with its id and its outcome: added, updated, skipped (same), skipped "
      "(outdated), skipped (differs), skipped (retired) or skipped (alias of <id>); a retired root Note skips the "
      "whole set as retired. A root Note that exists without the seed:<root id> Label is the repository's own, so "
      "the command fails and writes nothing. A write that fails stops the run; the Notes added before it stay, and "
      "running the command again adds the rest.\n\n"
      "--update also replaces the title and body of every outdated Note (its text is still what an earlier seeding "
      "wrote, and the set's text has changed since) with the set's, prints updated for it, puts the new seed-text "
      "Label in place of the old one and keeps every other Label, Ref and Alias; it never changes a Note that "
      "differs or a retired one. --dry-run prints the same lines and writes nothing, with --update too.\n\n"
      "--show <id> prints one Note of the set as this dornic ships it (id, title, body) and writes nothing; an id "
      "the set does not hold fails with not_found and names the ids it holds. It excludes --dry-run and --update.";
  cmd->Example =
      "  dornic know seed                      # add the Notes of the base set the store lacks\n"
      "  dornic know seed --dry-run            # print what it would do, write nothing\n"
      "  dornic know seed --update             # also replace outdated seeded Notes\n"
      "  dornic know seed --show baseline      # print the shipped text of one Note";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  // The command takes no positional argument; an id is given through --show.
  cmd->Args = cmdline::NoArgs();
  struct seedOptions {
    bool isDryRun = false, isUpdate = false;
    std::string show;
  };
  auto o = std::make_shared<seedOptions>();
  cmd->Flags().Bool("dry-run", &o->isDryRun, false, "print each Note's outcome and write nothing");
  cmd->Flags().String("show", &o->show, "",
                      "print the embedded title and body of this Note of the base set, and write nothing");
  cmd->Flags().Bool("update", &o->isUpdate, false,
                    "also replace the title and body of every Note whose text is still what it was added with");
  // Two pairs instead of one group of three, because --dry-run and --update may be given together
  // to preview an update.
  cmd->MarkFlagsMutuallyExclusive({"show", "dry-run"});
  cmd->MarkFlagsMutuallyExclusive({"show", "update"});
  cmd->Run = runE([&a, o](cmdline::Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // Asks whether the flag was given and not whether its value is empty, so an empty id leads to
    // the not-found failure and does not start a seeding run.
    if (c.Flags().Lookup("show")->Changed) return showSeedNote(a, c, o->show);
    return seedNotes(a, c, o->isUpdate, o->isDryRun);
  });
  completeFlag(a, *cmd, "show", completeSeedNoteIDs(a));
  return cmd;
}

}  // namespace dornic::cli
