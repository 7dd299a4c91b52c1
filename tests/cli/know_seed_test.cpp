// know seed: the outcome of one Note and the parent-first order as tables;
// whole runs of the built program over the embedded set; and runs inside
// this process over a small set of our own (through app.loadSeed), which
// can change between runs as a newer program's set would.

#include <filesystem>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/complete.h"
#include "cli/know_seed.h"
#include "cli/root.h"
#include "clitest.h"
#include "lock/locks.h"
#include "proc/ancestry.h"
#include "store/store.h"
#include "seed/seed.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"
#include "version.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Checks seeding at three levels: the functions that decide an outcome, an order, a path or
// completions; the built program over the embedded set; and run() called in this process with a
// set supplied through loadSeed. What ties them together is the text label, which records a hash
// of the title and body as seeded. Comparing a Note's present text with that label and with the
// set separates "same", "outdated" and "differs". The repository carries state from one run to the
// next, so tests seed first, then change the set or a file, and seed again.
TEST(SeedOutcome, ByPresenceAliasRetirementAndState) {
  // The text the set carries now; the existing Notes below are variations of it.
  const seed::Note note{"rules-a", "rules", "A", "\nText.\n"};
  const seed::Set set({{"rules", "", "Rules", "\nRoot.\n"}, note});
  // Labels() returns the text label at index 1, after the seed:rules label, and the tests rely on
  // that position.
  const std::string seededLabel = set.Labels(note, "0.1.0")[1];
  // Builds a Note as found on disk. It always carries the label for the current text, so passing
  // another body makes a Note edited after seeding.
  auto existing = [&](std::string title, std::string body, bool retired) {
    knowledge::Note n;
    n.Title = std::move(title);
    n.Body = std::move(body);
    n.IsRetired = retired;
    n.Labels = {"seed:rules", seededLabel};
    return n;
  };
  // The text the set had when it was seeded, before it changed to note's.
  knowledge::Note old = existing("A", "\nOld text.\n", false);
  // Title and body still match the hash in this label, but not the set's text: nobody edited the
  // Note, the set moved on. That is what makes it outdated rather than different.
  old.Labels = {"seed:rules", set.Labels({"rules-a", "rules", "A", "\nOld text.\n"}, "0.0.9")[1]};
  struct Case {
    std::string name;
    bool isFound, isUpdate;
    std::string holder;
    knowledge::Note found;
    std::string want;
  };
  // The rows go from the strongest reason to the weakest. A retired Note is skipped although its
  // text is the same and an update was asked for. One extra line feed at the end of the body still
  // counts as the same. An update replaces the outdated Note but leaves the edited one alone.
  const Case cases[] = {
      {"not found", false, false, "", {}, "added"},
      {"not found, update", false, true, "", {}, "added"},
      {"alias", true, false, "house-rules", existing("A", "\nText.\n", false), "skipped (alias of house-rules)"},
      {"retired", true, true, "rules-a", existing("A", "\nText.\n", true), "skipped (retired)"},
      {"same", true, true, "rules-a", existing("A", "\nText.\n\n", false), "skipped (same)"},
      {"outdated", true, false, "rules-a", old, "skipped (outdated)"},
      {"outdated, update", true, true, "rules-a", old, "updated"},
      {"differs", true, true, "rules-a", existing("A", "\nEdited.\n", false), "skipped (differs)"},
  };
  for (const Case& c : cases) {
    tree::Node holder;
    // Only the id matters here: "house-rules" is not the seed id "rules-a", so the Note was found
    // through an alias.
    holder.ID = c.holder;
    EXPECT_EQ(seedOutcome(set, c.isFound, c.isUpdate, note, holder, c.found), c.want) << c.name;
  }
}

TEST(ParentFirst, OrdersByDepthKeepingTheSetsOrderWithinADepth) {
  auto ids = [](const std::vector<seed::Note>& notes) {
    std::vector<std::string> out;
    for (const seed::Note& n : notes) out.push_back(n.ID);
    return out;
  };
  struct Case {
    std::string name;
    std::vector<seed::Note> set;
    std::vector<std::string> want;
  };
  // In the second row r has depth 0, x and c have 1 and g has 2, which gives r, x, c, g; x stays
  // before c because the set lists it first. A parent that is not in the set counts as no parent,
  // so c stays ahead of r. In the loop neither Note has a top, and the row pins both that the
  // function returns and the order it gives.
  const Case cases[] = {
      {"flat", {{"r", "", "", ""}, {"b", "r", "", ""}, {"a", "r", "", ""}}, {"r", "b", "a"}},
      {"grandchild before its parent",
       {{"r", "", "", ""}, {"g", "c", "", ""}, {"x", "r", "", ""}, {"c", "r", "", ""}},
       {"r", "x", "c", "g"}},
      {"parent outside the set is the top", {{"c", "elsewhere", "", ""}, {"r", "", "", ""}}, {"c", "r"}},
      {"a loop ends", {{"a", "b", "", ""}, {"b", "a", "", ""}}, {"b", "a"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(parentFirst(c.set)), c.want) << c.name;
}

// The directory for children is the parent's file path without its .md, so a child of /k/r.md goes
// to /k/r/c.md. The parent's path is needed before the child's can be formed, which is why parents
// come first.
TEST(SeedNotePath, TopInTheKnowledgeDirectoryChildrenInTheirParentsDirectory) {
  EXPECT_EQ(seedNotePath("/k", "", {"r", "", "", ""}), "/k/r.md");
  EXPECT_EQ(seedNotePath("/k", "/k/r.md", {"c", "r", "", ""}), "/k/r/c.md");
  EXPECT_EQ(seedNotePath("/k", "/k/r/c.md", {"g", "c", "", ""}), "/k/r/c/g.md");
}

TEST(CompleteSeedNoteIDs, OffersTheSetsIdsThatBeginWithTheTypedTextInSetOrder) {
  memoryApp m;
  // Replaces the loader, so the candidates do not depend on the embedded set.
  m.a.loadSeed = [] {
    return platform::Result<seed::Set>(
        seed::Set({{"rules", "", "Rules", ""}, {"rules-b", "rules", "Rule B", ""}, {"rules-a", "rules", "Rule A", ""}}));
  };
  auto cmd = newCommand("seed", "");
  // "rules" itself is not offered, since it does not begin with "rules-".
  cmdline::Completion got = completeSeedNoteIDs(m.a)(*cmd, {}, "rules-");
  // Each candidate is the id, a tab and the title. rules-b comes first as in the set, and
  // DirectiveKeepOrder asks the shell not to sort it behind rules-a.
  EXPECT_EQ(got.Candidates, (std::vector<std::string>{"rules-b\tRule B", "rules-a\tRule A"}));
  EXPECT_EQ(got.Directive, cmdline::DirectiveNoFileComp | cmdline::DirectiveKeepOrder);

  // A set that fails to load gives no candidates instead of an error in the middle of typing.
  m.a.loadSeed = [] { return platform::Result<seed::Set>(platform::Fail(platform::New("broken set"))); };
  EXPECT_TRUE(completeSeedNoteIDs(m.a)(*cmd, {}, "").Candidates.empty());
}

// The embedded set through the built program.
class KnowSeedRun : public ::testing::Test {
 protected:
  KnowSeedRun() {
    testutil::NewStoreRepo(repo);
    auto loaded = seed::Load();
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. The check below keeps a failed result from being dereferenced.
    EXPECT_TRUE(loaded.has_value());
    if (loaded) set = *loaded;
  }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  // One "id  outcome" line per Note of the set, in the set's order (the
  // root first, every other Note directly below it).
  std::string Lines(std::string_view outcome) const {
    std::string out;
    for (const seed::Note& n : set.Notes()) out += fmt::format("{}  {}\n", n.ID, outcome);
    return out;
  }
  // Leaves out .git/, so that only files of the working tree count as changes.
  testutil::Snapshot Files() const { return testutil::TakeSnapshot(repo, {".git/"}); }

  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
  seed::Set set;
};

TEST_F(KnowSeedRun, AddsTheSetRootFirstThenSkipsItAsTheSame) {
  // Creates the agents block, so the first seed run has something to refresh and prints the extra
  // line.
  ASSERT_EQ(Run({"agents"}).code, 0);
  testutil::ExpectOutcome(Run({"know", "seed"}), {Lines("added") + "refreshed: AGENTS.md\n", "", 0}, "first run");
  const seed::Note root = set.Root();
  // The title is quoted, since it holds ": ".
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/knowledge/baseline.md"),
            fmt::format("---\ntitle: \"{}\"\nlabels: [seed:baseline, seed-text:{}:{}]\n---\n{}", root.Title, Version(),
                        seed::Hash(root.Title, root.Body), root.Body));
  for (const seed::Note& n : set.Notes()) {
    // The root is the file baseline.md; the other Notes are expected directly in the directory
    // beside it, with no deeper level.
    if (n.ID != root.ID) {
      EXPECT_TRUE(std::filesystem::exists(fmt::format("{}/.dornic/knowledge/baseline/{}.md", repo, n.ID))) << n.ID;
    }
  }
  EXPECT_NE(testutil::ReadFile(repo + "/AGENTS.md").find("baseline"), std::string::npos);

  const testutil::Snapshot before = Files();
  // Nothing was written this time, so there is no "refreshed" line either.
  testutil::ExpectOutcome(Run({"know", "seed"}), {Lines("skipped (same)"), "", 0}, "second run");
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(KnowSeedRun, DryRunListsThePathsItWouldWriteAndWritesNothing) {
  // One snapshot covers both dry runs below, the JSON one and the text one.
  const testutil::Snapshot before = Files();
  Outcome got = Run({"know", "seed", "--dry-run", "--json"});
  EXPECT_EQ(got.code, 0) << got.err;
  std::string notes;
  for (const seed::Note& n : set.Notes()) {
    // The root has no ParentID and sits at the top; any other Note of the set is expected one
    // level down.
    const std::string path = n.ParentID.empty() ? ".dornic/knowledge/baseline.md"
                                                : fmt::format(".dornic/knowledge/baseline/{}.md", n.ID);
    notes += fmt::format("{}{{\"id\":\"{}\",\"path\":\"{}\",\"outcome\":\"added\"}}", notes.empty() ? "" : ",", n.ID, path);
  }
  // The outcome is the one a real run would give, "added"; only "dry_run":true says that nothing
  // happened.
  EXPECT_EQ(got.out, "{\"schema\":1,\"kind\":\"know-seed\",\"data\":{\"dry_run\":true,\"notes\":[" + notes +
                         "]},\"elsewhere\":[],\"warnings\":[]}\n");
  testutil::ExpectOutcome(Run({"know", "seed", "--dry-run"}), {Lines("added") + "dry run: nothing written\n", "", 0});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(KnowSeedRun, ShowPrintsOneNoteAsCarried) {
  const seed::Note n = set.Notes().back();
  // The command prints the body without its outer line feeds, so they are trimmed here and the
  // expected text supplies its own blank line and final line feed.
  std::string body = n.Body;
  while (body.starts_with('\n')) body.erase(0, 1);
  while (body.ends_with('\n')) body.pop_back();
  testutil::ExpectOutcome(Run({"know", "seed", "--show", n.ID}),
                          {fmt::format("id: {}\ntitle: {}\n\n{}\n", n.ID, n.Title, body), "", 0});
  // Joins the ids in the set's order, as the message lists them.
  std::string ids;
  for (const seed::Note& s : set.Notes()) ids += (ids.empty() ? "" : ", ") + s.ID;
  // Given whatever its value, --show is what runs.
  for (std::string arg : {"nope", ""})
    testutil::ExpectOutcome(
        Run({"know", "seed", "--show", arg}),
        {"", fmt::format("dornic: no Note {} in the base set: it holds {}\nhint: dornic know seed --show <id>\n", arg, ids), 3},
        arg);
}

// Code 2 marks a usage error, refused before anything is printed to stdout.
TEST_F(KnowSeedRun, ShowExcludesUpdateAndDryRun) {
  for (std::string other : {"--update", "--dry-run"}) {
    Outcome got = Run({"know", "seed", "--show", "baseline", other});
    EXPECT_EQ(got.code, 2) << other;
    EXPECT_EQ(got.out, "") << other;
  }
}

// Seeding writes Notes, so another session's Tree lock draws the warning
// whatever its purpose; a dry run writes nothing and draws none.
TEST_F(KnowSeedRun, AnotherSessionsTreeLockWarnsOnlyWhenNotesAreWritten) {
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  // The first two values return in the warning below as "locked by agent@host (baseline)".
  lock::Claim claim{"baseline", "agent@host", "host", "agent", "main", proc::Process{4242, "1000", "claude"}};
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(claim, "", false).has_value());
  // Runs while the lock is already held, so the missing warning is due to the dry run and not to a
  // free Tree.
  testutil::ExpectOutcome(Run({"know", "seed", "--dry-run"}), {Lines("added") + "dry run: nothing written\n", "", 0});
  Outcome got = Run({"know", "seed"});
  // The lock of another session only warns: the run goes on and the Notes are added.
  EXPECT_EQ(got.code, 0) << got.err;
  // Only the start and the end of the output are compared; the rest of the warning between them is
  // left open.
  EXPECT_TRUE(got.out.starts_with("warning: " + lock::ForWorktree(*st).RecordPath() + ": locked by agent@host (baseline)"))
      << got.out;
  EXPECT_TRUE(got.out.ends_with("\n" + Lines("added"))) << got.out;
}

// A small set of our own, run inside this process.
class KnowSeedSet : public ::testing::Test {
 protected:
  KnowSeedSet() { testutil::NewStoreRepo(repo); }
  // Only the body of rules-a can vary. Two calls with different texts stand for two versions of
  // the set, while rules and rules-b stay the same in both.
  static seed::Set Set(std::string_view aBody = "\nRule A.\n") {
    return seed::Set({{"rules", "", "Rules", "\nThe rules.\n"},
                      {"rules-a", "rules", "Rule A", std::string(aBody)},
                      {"rules-b", "rules", "Rule B", "\nRule B.\n"}});
  }
  struct ranSeed {
    int code;
    std::string out, err;
  };
  // Each call builds a new memoryApp, so runs affect one another only through the files in the
  // repository, as separate processes would.
  ranSeed Run(const seed::Set& set, std::vector<std::string> args) {
    memoryApp m;
    // Captures a copy, so the loader does not depend on the caller's set.
    m.a.loadSeed = [set] { return platform::Result<seed::Set>(set); };
    // A named object, so it lasts until Run returns and the command works inside its scope; an
    // unnamed temporary would be gone before run() is called.
    inDirectory here(repo);
    std::istringstream in;
    // Callers pass only the flags that follow "know seed".
    args.insert(args.begin(), {"know", "seed"});
    int code = run(m.a, args, in);
    return {code, m.out.str(), m.err.str()};
  }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(fmt::format("{}/.dornic/knowledge/{}", repo, rel)); }
  void Write(std::string_view rel, std::string_view text) {
    testutil::WriteFile(fmt::format("{}/.dornic/knowledge/{}", repo, rel), text);
  }
  // The id must be in the set, since the result of Note() is dereferenced unchecked.
  static std::string TextLabel(const seed::Set& set, std::string_view id) {
    return set.Labels(*set.Note(id), Version())[1];
  }

  testutil::TempDir dir;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(KnowSeedSet, AnOutdatedNoteIsReplacedOnlyWithUpdateKeepingItsOtherLabelsRefsAndAliases) {
  // First seeded with v1, then run with v2, as after installing a newer program.
  const seed::Set v1 = Set(), v2 = Set("\nRule A, reworded.\n");
  ASSERT_EQ(Run(v1, {}).code, 0);
  // Labels around the seed labels, a second text label, a Ref and an Alias.
  const std::string oldLabel = TextLabel(v1, "rules-a");
  // Title and body are still those of v1 and the first text label matches them, so the Note counts
  // as outdated and not as edited. The surrounding labels show where the new label ends up.
  Write("rules/rules-a.md", fmt::format("---\ntitle: Rule A\nlabels: [team, seed:rules, {}, ops, seed-text:0.0.1:"
                                        "0123456789ab]\nrefs: [README.md]\naliases: [rule-one]\n---\n\nRule A.\n",
                                        oldLabel));
  // Gives the Ref a file to resolve to, so that no warning about it can enter the exact output
  // compared below.
  testutil::WriteFile(repo + "/README.md", "readme\n");

  // Without --update the outdated Note is only reported, and the exit code is still 0.
  ranSeed plain = Run(v2, {});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.out, "rules  skipped (same)\nrules-a  skipped (outdated)\nrules-b  skipped (same)\n");

  ranSeed dry = Run(v2, {"--update", "--dry-run"});
  EXPECT_EQ(dry.out, "rules  skipped (same)\nrules-a  updated\nrules-b  skipped (same)\ndry run: nothing written\n");
  // The dry run said "updated", yet the old body is still in the file.
  EXPECT_TRUE(Read("rules/rules-a.md").ends_with("\nRule A.\n"));

  ranSeed updated = Run(v2, {"--update"});
  EXPECT_EQ(updated.code, 0) << updated.err;
  EXPECT_EQ(updated.out, "rules  skipped (same)\nrules-a  updated\nrules-b  skipped (same)\n");
  EXPECT_EQ(updated.err, "");
  // The new text label takes the place of the old one between seed:rules and ops, and the second
  // text label is gone. The label team, the Ref and the alias are kept.
  EXPECT_EQ(Read("rules/rules-a.md"),
            fmt::format("---\ntitle: Rule A\nlabels: [team, seed:rules, {}, ops]\nrefs: [README.md]\naliases: "
                        "[rule-one]\n---\n\nRule A, reworded.\n",
                        TextLabel(v2, "rules-a")));
  // The new label now matches the new text, so a further update finds nothing to do.
  EXPECT_EQ(Run(v2, {"--update"}).out, "rules  skipped (same)\nrules-a  skipped (same)\nrules-b  skipped (same)\n");
}

TEST_F(KnowSeedSet, AnEditedNoteDiffersAndStaysWithUpdate) {
  const seed::Set set = Set();
  ASSERT_EQ(Run(set, {}).code, 0);
  // Keeps the label of the seeded text over a body that no longer matches it, which marks the Note
  // as edited by hand.
  const std::string edited = fmt::format("---\ntitle: Rule B\nlabels: [seed:rules, {}]\n---\n\nOur own rule B.\n",
                                         TextLabel(set, "rules-b"));
  Write("rules/rules-b.md", edited);
  // The first element spells out its type so that the braced list can be deduced; it is the run
  // without flags.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--update"}}) {
    ranSeed got = Run(set, args);
    EXPECT_EQ(got.out, "rules  skipped (same)\nrules-a  skipped (same)\nrules-b  skipped (differs)\n");
  }
  EXPECT_EQ(Read("rules/rules-b.md"), edited);
}

TEST_F(KnowSeedSet, RetiredNotesAreSkippedAndARetiredRootSkipsTheWholeSet) {
  const seed::Set set = Set();
  // Only the root exists. The other two are reported as retired without files of their own,
  // because they would lie below a retired Note.
  Write("rules.md", "---\ntitle: Rules\nlabels: [seed:rules]\nretired: true\n---\n");
  ranSeed got = Run(set, {"--update"});
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_EQ(got.out, "rules  skipped (retired)\nrules-a  skipped (retired)\nrules-b  skipped (retired)\n");
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/knowledge/rules"));

  // Now the root is live and has its seed:rules label but no text label, so it is skipped as
  // different. That does not stop the others: rules-a is skipped for its own retirement and
  // rules-b is added.
  Write("rules.md", "---\ntitle: Rules\nlabels: [seed:rules]\n---\n");
  Write("rules/rules-a.md", "---\ntitle: Rule A\nretired: true\n---\n");
  got = Run(set, {"--update"});
  EXPECT_EQ(got.out, "rules  skipped (differs)\nrules-a  skipped (retired)\nrules-b  added\n");
}

TEST_F(KnowSeedSet, AHandMadeRootStopsTheRunBeforeAnyWriteAlsoAsADryRun) {
  // The id matches the set's root but the seed:rules label is missing, so the Note is not taken
  // for a seeded one. Adding children below it would mix the set into someone's own Notes.
  Write("rules.md", "---\ntitle: Our rules\n---\n");
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--dry-run"}}) {
    ranSeed got = Run(Set(), args);
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "dornic: .dornic/knowledge/rules.md: Note rules was not seeded: it has no Label seed:rules, so "
                       "dornic know seed writes nothing\nhint: dornic know seed --help\n");
  }
  // The children's directory would exist if any of them had been written before the root was
  // checked.
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/knowledge/rules"));
}

TEST_F(KnowSeedSet, ANoteHoldingASeedIdAsAnAliasIsSkippedAtItsOwnFile) {
  Write("house-rule.md", "---\ntitle: House rule\naliases: [rules-b]\n---\n");
  ranSeed got = Run(Set(), {"--json"});
  EXPECT_EQ(got.code, 0) << got.err;
  // The path reported for rules-b is that of house-rule.md, the file that holds the alias, not the
  // one seeding would have written.
  EXPECT_EQ(got.out, "{\"schema\":1,\"kind\":\"know-seed\",\"data\":{\"dry_run\":false,\"notes\":["
                     "{\"id\":\"rules\",\"path\":\".dornic/knowledge/rules.md\",\"outcome\":\"added\"},"
                     "{\"id\":\"rules-a\",\"path\":\".dornic/knowledge/rules/rules-a.md\",\"outcome\":\"added\"},"
                     "{\"id\":\"rules-b\",\"path\":\".dornic/knowledge/house-rule.md\",\"outcome\":\"skipped (alias of "
                     "house-rule)\"}]},\"elsewhere\":[],\"warnings\":[]}\n");
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/knowledge/rules/rules-b.md"));
}

TEST_F(KnowSeedSet, AFailedWriteEndsTheListAndKeepsTheNotesWrittenBeforeIt) {
  // rules-a has no title, so its file cannot be written; rules-b after it is
  // never tried.
  const seed::Set set({{"rules", "", "Rules", "\nThe rules.\n"},
                       {"rules-a", "rules", "", "\nRule A.\n"},
                       {"rules-b", "rules", "Rule B", "\nRule B.\n"}});
  ranSeed got = Run(set, {});
  EXPECT_EQ(got.code, 1);
  // Only the finished Note is listed; the one that failed appears on stderr alone.
  EXPECT_EQ(got.out, "rules  added\n");
  EXPECT_EQ(got.err, "dornic: .dornic/knowledge/rules/rules-a.md: title is required\nhint: dornic know seed --help\n");
  // There is no rollback: the root written before the failure stays, so a later run would find it
  // in place.
  EXPECT_TRUE(std::filesystem::exists(repo + "/.dornic/knowledge/rules.md"));
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/knowledge/rules/rules-a.md"));
  EXPECT_FALSE(std::filesystem::exists(repo + "/.dornic/knowledge/rules/rules-b.md"));
}

}  // namespace
}  // namespace dornic::cli
