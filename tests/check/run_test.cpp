/*
 * Runs the store check over small fixture repositories and compares what it finds, order included,
 * with expected lines. A test writes files into a fresh Repo, then runLines opens the store anew
 * and runs the check, so anything a test wants judged must be on disk before that call. The tables
 * of issue and Note cases go through expectLines, and issueCases feeds two tests: one for the full
 * texts and one for the mode that omits cycle text. Line numbers in the expected text follow from
 * where the Issue and Note helpers put their extra keys. The last tests pin the agents texts and
 * the findings made from a failed store open.
 */
#include "check/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "agents/block.h"
#include "check/fixture.h"
#include "config/config.h"
#include "frontmatter/error.h"
#include "issue/issue.h"

namespace dornic::check {
namespace {

using testing::Issue;
using testing::Lines;
using testing::Note;
using testing::Repo;
using testing::V;

// The three roots end in a slash because at joins by plain concatenation and adds none itself.
constexpr std::string_view kIssues = ".dornic/issues/";
constexpr std::string_view kClosed = ".dornic/issues-closed/";
constexpr std::string_view kNotes = ".dornic/knowledge/";

// Makes strings of both parts first, since two string_views cannot be joined with +. The result is
// relative to the repository, as Repo::Write expects it.
std::string at(std::string_view dir, std::string_view name) { return std::string(dir) + std::string(name); }

// Opens the store on each call, so files and config.yaml written since the last call count. A Run
// that fails returns no lines, which equals the result of a store without findings; ADD_FAILURE is
// what keeps a test that expects V{} from passing then.
V runLines(const Repo& r) {
  auto got = Run(r.Open());
  if (!got) {
    ADD_FAILURE() << got.error().Message();
    return {};
  }
  return Lines(*got);
}

// One store and its findings: files are pairs of relative path and content, written in the order
// given, and want lists the printed lines in the order Run returns them, not in the order of the
// files.
struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  V want;
};

// A std::string rather than a string_view, so that a literal can be joined to it with +.
const std::string kMarkerMsg = "; resolve the conflict and delete the markers";

std::vector<Case> issueCases() {
  return {
      {"MissingDep",
       {{at(kIssues, "a.md"), Issue("deps: [zz, yy]\n")}},
       {"missing-dep .dornic/issues/a.md:7: dependency \"zz\" names no issue by id or by an alias only one issue has",
        "missing-dep .dornic/issues/a.md:7: dependency \"yy\" names no issue by id or by an alias only one issue "
        "has"}},
      {"Cycle",
       {{at(kIssues, "b.md"), Issue("deps: [a]\n")}, {at(kIssues, "a.md"), Issue("deps: [b]\n")}},
       {"cycle .dornic/issues/a.md:7: dependency cycle: a -> b -> a"}},
      {"CycleAfterTheChecksAtOneLine",
       {{at(kIssues, "a.md"), Issue("deps: [b, zz]\n")}, {at(kIssues, "b.md"), Issue("deps: [a]\n")}},
       {"missing-dep .dornic/issues/a.md:7: dependency \"zz\" names no issue by id or by an alias only one issue has",
        "cycle .dornic/issues/a.md:7: dependency cycle: a -> b -> a"}},
      {"SelfCycle",
       {{at(kIssues, "a.md"), Issue("deps: [a]\n")}},
       {"cycle .dornic/issues/a.md:7: dependency cycle: a -> a"}},
      {"RelatedToSelfByAlias",
       {{at(kIssues, "a.md"), Issue("related: [aa]\naliases: [aa]\n")}},
       {"field .dornic/issues/a.md:7: related \"aa\" names the issue itself"}},
      {"MissingRelated",
       {{at(kIssues, "a.md"), Issue("related: [zz]\n")}},
       {"missing-related .dornic/issues/a.md:7: related \"zz\" names no issue by id or by an alias only one issue "
        "has"}},
      {"StandingDoing",
       {{at(kIssues, "a.md"), Issue("standing: true\n", "active")}},
       {"standing .dornic/issues/a.md:7: standing issue has status \"active\" in the doing category; a standing "
        "issue only groups its children and is never claimed or closed: move it out of that category, or run dornic "
        "update a --no-standing"}},
      {"StandingUndeclaredStatus", {{at(kIssues, "a.md"), Issue("standing: true\n", "nope")}}, {"field .dornic/issues/a.md:3: status \"nope\" is not declared in config; use one of [open active parked "
        "done dropped]"}},
      {"StandingTodoFine", {{at(kIssues, "a.md"), Issue("standing: true\n")}}, {}},
      {"MissingPlan",
       {{at(kIssues, "a.md"), Issue("plan: p\n")}},
       {"missing-plan .dornic/issues/a.md:7: plan \"p\" is in none of the plans directories [docs/plans "
        "docs/plans/archived]"}},
      {"PlanFound", {{at(kIssues, "a.md"), Issue("plan: p\n")}, {"docs/plans/p.md", "plan\n"}}, {}},
      {"ConflictInBody",
       {{at(kIssues, "a.md"), Issue("", "open", "<<<<<<< ours\nx\n=======\ny\n>>>>>>> theirs\n")}},
       {"conflict .dornic/issues/a.md:8: git conflict marker \"<<<<<<< ours\"" + kMarkerMsg,
        "conflict .dornic/issues/a.md:10: git conflict marker \"=======\"" + kMarkerMsg,
        "conflict .dornic/issues/a.md:12: git conflict marker \">>>>>>> theirs\"" + kMarkerMsg}},
      {"ConflictInFrontMatter",
       {{at(kIssues, "a.md"),
         "---\ntitle: T\n<<<<<<< HEAD\nstatus: open\n=======\nstatus: done\n>>>>>>> other\ntype: task\npriority: "
         "2\ncreated: 2026-10-11T09:30:00Z\n---\n"}},
       {"conflict .dornic/issues/a.md:3: git conflict marker \"<<<<<<< HEAD\"" + kMarkerMsg,
        "conflict .dornic/issues/a.md:5: git conflict marker \"=======\"" + kMarkerMsg,
        "conflict .dornic/issues/a.md:7: git conflict marker \">>>>>>> other\"" + kMarkerMsg}},
      {"DepOnLeftOutIDResolves",
       {{at(kIssues, "a.md"), Issue("deps: [d]\n")}, {at(kIssues, "d.md"), Issue()}, {at(kClosed, "d.md"), Issue()}},
       {"duplicate .dornic/issues-closed/d.md: duplicate id \"d\": also the id of .dornic/issues/d.md; both are left "
        "out",
        "duplicate .dornic/issues/d.md: duplicate id \"d\": also the id of .dornic/issues-closed/d.md; both are left "
        "out"}},
      {"DepOnSharedAliasMissing",
       {{at(kIssues, "a.md"), Issue("deps: [s]\n")},
        {at(kIssues, "b.md"), Issue("aliases: [s]\n")},
        {at(kIssues, "c.md"), Issue("aliases: [s]\n")}},
       {"missing-dep .dornic/issues/a.md:7: dependency \"s\" names no issue by id or by an alias only one issue has",
        "duplicate .dornic/issues/c.md:7: duplicate alias \"s\": also an alias of .dornic/issues/b.md"}},
      {"DuplicateIDOfThree",
       {{at(kIssues, "a.md"), Issue()},
        {at(kClosed, "a.md"), Issue()},
        {at(kIssues, "p.md"), Issue()},
        {at(kIssues, "p/a.md"), Issue()}},
       {"duplicate .dornic/issues-closed/a.md: duplicate id \"a\": also the id of .dornic/issues/a.md and 1 more; all "
        "are left out",
        "duplicate .dornic/issues/a.md: duplicate id \"a\": also the id of .dornic/issues-closed/a.md and 1 more; all "
        "are left out",
        "duplicate .dornic/issues/p/a.md: duplicate id \"a\": also the id of .dornic/issues-closed/a.md and 1 more; "
        "all are left out"}},
      {"InvalidAliasAtItsLine", {{at(kIssues, "a.md"), Issue("labels: [x]\naliases: [Bad_Alias]\n")}}, {"invalid-alias .dornic/issues/a.md:8: invalid alias \"Bad_Alias\": must use only a-z, 0-9, dots and "
        "hyphens"}},
      {"OrphanDirectory", {{at(kIssues, "x/y.md"), Issue()}}, {"orphan-directory .dornic/issues/x: directory without its node file: no x.md beside it; left out"}},
      {"InvalidID", {{at(kIssues, "Bad_Id.md"), Issue()}}, {"invalid-id .dornic/issues/Bad_Id.md: invalid id \"Bad_Id\": upper-case letter \"B\"; ids are lower-case"}},
  };
}

// A want line that begins with "*" only names the start of the finding
// (for messages that belong to other packages).
void expectLines(const V& got, const V& want, const std::string& name) {
  // Guards the indexing of got below. A fatal assertion leaves only this helper, so the caller's
  // loop still goes on to the next case.
  ASSERT_EQ(got.size(), want.size()) << name << "\n" << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The star itself is cut off before the comparison: "*cycle a" would accept any line that
    // starts with "cycle a".
    if (want[i].starts_with("*"))
      EXPECT_TRUE(got[i].starts_with(want[i].substr(1))) << name << ": " << got[i];
    else
      EXPECT_EQ(got[i], want[i]) << name;
  }
}

TEST(Run, FindingsOfIssueFixtures) {
  for (const Case& c : issueCases()) {
    // A new repository for each case, so files of one case cannot give findings in the next.
    Repo r;
    for (const auto& [path, data] : c.files) r.Write(path, data);
    expectLines(runLines(r), c.want, c.name);
  }
}

// Without the cycles' text every finding stays, in its place and order,
// and a cycle's message is "dependency cycle" alone.
TEST(Run, OmittedCycleTextKeepsEveryFinding) {
  for (const Case& c : issueCases()) {
    Repo r;
    for (const auto& [path, data] : c.files) r.Write(path, data);
    auto full = check::Run(r.Open());
    auto omitted = check::Run(r.Open(), CycleText::Omitted);
    // Both results are dereferenced below, so a failed Run has to end the test here, along with
    // the cases still to come.
    ASSERT_TRUE(full && omitted) << c.name;
    // Turns the full result into the expected one by shortening only the cycle messages. The
    // comparison is then between whole lists of findings, so a finding lost, added or moved by the
    // omitted mode fails it.
    for (diagnose::Finding& f : *full)
      if (f.Code == "cycle") f.Message = "dependency cycle";
    EXPECT_EQ(*omitted, *full) << c.name;
  }
}

// Settled: Heal would move nothing, so a check need not heal before Run.
TEST(Run, SettledOnlyWhenEveryIssueParsedAtHomeWithOneName) {
  struct SettledCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    bool link;  // a.md also under its name in the closed root
    bool want;
  };
  // What counts is the place each Issue should have, not its status alone: an open standing Issue
  // may stay in the closed root. LeftOutOnly has two separate files of one id and is still
  // settled, while LinkedName has one file under two names and is not. An Issue that does not
  // parse also makes the store unsettled.
  const std::vector<SettledCase> cases = {
      {"AtHome", {{at(kIssues, "a.md"), Issue()}, {at(kClosed, "b.md"), Issue("", "done")}}, false, true},
      {"Empty", {}, false, true},
      {"ClosedInTheOpenRoot", {{at(kIssues, "a.md"), Issue()}, {at(kIssues, "b.md"), Issue("", "done")}}, false, false},
      {"OpenInTheClosedRoot", {{at(kClosed, "a.md"), Issue()}}, false, false},
      {"StandingAnywhere", {{at(kClosed, "a.md"), Issue("standing: true\n")}}, false, true},
      {"Unparsed", {{at(kIssues, "a.md"), "---\ntitle: [\n---\n"}}, false, false},
      {"LeftOutOnly", {{at(kIssues, "d.md"), Issue()}, {at(kClosed, "d.md"), Issue()}}, false, true},
      {"LinkedName", {{at(kIssues, "a.md"), Issue()}}, true, false},
  };
  for (const SettledCase& c : cases) {
    Repo r;
    for (const auto& [path, data] : c.files) r.Write(path, data);
    if (c.link) {
      // The directory must exist before the link is made. It also must not exist yet, or mkdir
      // fails, so a case that sets link cannot list a file in the closed root.
      ASSERT_EQ(::mkdir((r / ".dornic/issues-closed").c_str(), 0755), 0);
      // A hard link makes both names the same file, which is what sets this case apart from two
      // files with equal content.
      ASSERT_EQ(::link((r / at(kIssues, "a.md")).c_str(), (r / at(kClosed, "a.md")).c_str()), 0);
    }
    // Starts as the opposite of the expected value, so a Run that never writes to it fails the
    // case.
    bool settled = !c.want;
    ASSERT_TRUE(check::Run(r.Open(), CycleText::Full, &settled)) << c.name;
    EXPECT_EQ(settled, c.want) << c.name;
  }
}

TEST(Run, EmptyStoreHasNoFindings) {
  Repo r;
  // The comparison alone would also hold after a failed Run; runLines has recorded a failure by
  // then.
  EXPECT_EQ(runLines(r), V{});
}

TEST(Run, FrontMatterParseFailureAtTheCodecsLine) {
  Repo r;
  // The list opened by "[open" is never closed, so the front matter is not valid YAML.
  std::string text = "---\ntitle: T\nstatus: [open\ntype: task\n---\n";
  r.Write(at(kIssues, "a.md"), text);
  // Parsing the same text directly gives the expected line and message. The test thus fixes that
  // Run passes both on unchanged under the code frontmatter, without fixing the parser's wording.
  auto parsed = issue::Parse(".dornic/issues/a.md", text);
  ASSERT_FALSE(parsed);
  // As yields a null pointer when the error holds no frontmatter::Error, so it is checked before
  // its line and message are read.
  const auto* located = platform::As<frontmatter::Error>(parsed.error());
  ASSERT_NE(located, nullptr);
  EXPECT_EQ(runLines(r), (V{fmt::format("frontmatter .dornic/issues/a.md:{}: {}", located->line, located->message)}));
}

TEST(Run, OversizedAndLinkedFilesAreNotRegular) {
  Repo r;
  // The body alone is one byte over 1 MiB (1024 * 1024 = 1048576), so the file is over the limit
  // whatever the front matter adds.
  r.Write(at(kIssues, "big.md"), Issue("", "open", std::string(1048577, 'x')));
  r.Write("elsewhere.md", Issue());
  // The target is a well-formed Issue, so the finding can only come from the name being a symbolic
  // link.
  ASSERT_EQ(::symlink((r / "elsewhere.md").c_str(), (r / at(kIssues, "link.md")).c_str()), 0);
  V got = runLines(r);
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "not-regular .dornic/issues/big.md: file is larger than 1 MiB");
  EXPECT_EQ(got[1], "not-regular .dornic/issues/link.md: not a regular file");
}

TEST(Run, LinkedCopyGivesOneFindingAtEachName) {
  Repo r;
  r.Write(at(kIssues, "a.md"), Issue());
  ASSERT_EQ(::mkdir((r / ".dornic/issues-closed").c_str(), 0755), 0);
  ASSERT_EQ(::link((r / at(kIssues, "a.md")).c_str(), (r / at(kClosed, "a.md")).c_str()), 0);
  V got = runLines(r);
  // Both findings end in the same advice, whichever name they stand at.
  const std::string tail = ", under a second name, as a move stopped after its link leaves it; remove the name that is "
                           "not at the issue's own path";
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
  // Which name is kept is the tree's choice; each names the other.
  bool closedKept = got[0].find("the same file as .dornic/issues-closed/a.md") != std::string::npos;
  // The two expected lines mirror each other: each is reported at one name and points to the
  // other.
  std::string kept = closedKept ? ".dornic/issues-closed/a.md" : ".dornic/issues/a.md";
  std::string second = closedKept ? ".dornic/issues/a.md" : ".dornic/issues-closed/a.md";
  V want = {"duplicate " + kept + ": duplicate id \"a\": the same file as " + second + tail,
            "duplicate " + second + ": duplicate id \"a\": the same file as " + kept + tail};
  // The lines differ first in their paths, so sorting them as text gives the path order that Run
  // returns.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(Run, FormatTooOldByKeyPresence) {
  struct FormatCase {
    std::string config, extra;
    V want;
  };
  // Presence decides, not value: "standing: false" is reported in format 4 although it switches
  // nothing on. The last case has the same key in format 5, the first format that allows it, and
  // expects nothing.
  const FormatCase cases[] = {
      {"format: 1\n", "related: [b]\n",
       {"format-too-old .dornic/issues/a.md:7: related needs store format 2, but the store declares format 1: ask the "
        "user before raising it for everyone: dornic upgrade --format 2"}},
      {"format: 4\n", "standing: false\n",
       {"format-too-old .dornic/issues/a.md:7: standing needs store format 5, but the store declares format 4: ask "
        "the user before raising it for everyone: dornic upgrade --format 5"}},
      {"format: 5\n", "standing: false\n", {}},
  };
  for (const FormatCase& c : cases) {
    Repo r;
    // Replaces the config that store::Init wrote; runLines opens the store afterwards and so sees
    // the declared format.
    r.Write(".dornic/config.yaml", c.config);
    r.Write(at(kIssues, "a.md"), Issue(c.extra));
    // Gives "related: [b]" an Issue to name; without it a missing-related finding would join the
    // expected one.
    r.Write(at(kIssues, "b.md"), Issue());
    EXPECT_EQ(runLines(r), c.want) << c.config << c.extra;
  }
}

TEST(Run, SortedByPathThenLine) {
  Repo r;
  // b.md is checked first but sorts last. a.md's findings are found in the
  // order line 9 (its reader's conflict marker), line 0 (its linked copy
  // in the closed root), line 4 (its missing plan) and come out by line.
  r.Write(at(kIssues, "b.md"), Issue("deps: [zz]\n"));
  r.Write(at(kIssues, "a.md"), "---\ntitle: T\nstatus: open\nplan: p\ntype: task\npriority: 2\ncreated: "
                               "2026-10-11T09:30:00Z\n---\n<<<<<<< x\n");
  ASSERT_EQ(::mkdir((r / ".dornic/issues-closed").c_str(), 0755), 0);
  ASSERT_EQ(::link((r / at(kIssues, "a.md")).c_str(), (r / at(kClosed, "a.md")).c_str()), 0);
  V got = runLines(r);
  // Two duplicates, one for each name, then one plan, one marker and one dependency. The linked
  // file's content is judged under one name only; otherwise the plan and the marker would be
  // reported twice.
  ASSERT_EQ(got.size(), 5u) << ::testing::PrintToString(got);
  EXPECT_TRUE(got[0].starts_with("duplicate .dornic/issues-closed/a.md: ")) << got[0];
  EXPECT_TRUE(got[1].starts_with("duplicate .dornic/issues/a.md: ")) << got[1];
  EXPECT_TRUE(got[2].starts_with("missing-plan .dornic/issues/a.md:4:")) << got[2];
  EXPECT_TRUE(got[3].starts_with("conflict .dornic/issues/a.md:9:")) << got[3];
  EXPECT_TRUE(got[4].starts_with("missing-dep .dornic/issues/b.md:7:")) << got[4];
}

TEST(Run, NoteFindings) {
  std::vector<Case> cases = {
      {"MissingSupersededBy",
       {{at(kNotes, "n.md"), Note("superseded-by: [zz]\n")}},
       {"missing-superseded-by .dornic/knowledge/n.md:3: superseded-by \"zz\" names no Note by id or by an alias "
        "only one Note has"}},
      {"SupersededByAliasFound",
       {{at(kNotes, "n.md"), Note("superseded-by: [mm]\n")}, {at(kNotes, "m.md"), Note("aliases: [mm]\n")}},
       {}},
      {"SupersededBySharedAlias",
       {{at(kNotes, "n.md"), Note("superseded-by: [ss]\n")},
        {at(kNotes, "a.md"), Note("aliases: [ss]\n")},
        {at(kNotes, "b.md"), Note("aliases: [ss]\n")}},
       {"duplicate .dornic/knowledge/b.md:3: duplicate alias \"ss\": also an alias of .dornic/knowledge/a.md",
        "missing-superseded-by .dornic/knowledge/n.md:3: superseded-by \"ss\" names no Note by id or by an alias "
        "only one Note has"}},
      {"SupersededByLeftOutNote",
       {{at(kNotes, "n.md"), Note("superseded-by: [d]\n")},
        {at(kNotes, "d.md"), Note()},
        {at(kNotes, "p.md"), Note()},
        {at(kNotes, "p/d.md"), Note()}},
       {"duplicate .dornic/knowledge/d.md: duplicate id \"d\": also the id of .dornic/knowledge/p/d.md; both are "
        "left out",
        "duplicate .dornic/knowledge/p/d.md: duplicate id \"d\": also the id of .dornic/knowledge/d.md; both are "
        "left out"}},
      {"BrokenRef", {{at(kNotes, "n.md"), Note("refs: [missing.txt]\n")}}, {"broken-ref .dornic/knowledge/n.md:3: ref \"missing.txt\": no such file or directory"}},
      {"UnsharedRef",
       {{at(kNotes, "n.md"), Note("refs: [ignored.txt]\n")}, {".gitignore", "ignored.txt\n"}, {"ignored.txt", "x\n"}},
       {"unshared-ref .dornic/knowledge/n.md:3: ref \"ignored.txt\": is ignored by git, so a clone does not have it"}},
      {"RefWithoutPathOnlyField", {{at(kNotes, "n.md"), Note("refs: ['#sym']\n")}}, {"field .dornic/knowledge/n.md:3: ref \"#sym\" names no path; write path or path#symbol"}},
      {"RetiredParentSkipsRefsOnly",
       {{at(kNotes, "p.md"), Note("retired: true\n")},
        {at(kNotes, "p/c.md"), Note("refs: [missing.txt]\nsuperseded-by: [zz]\n")}},
       {"missing-superseded-by .dornic/knowledge/p/c.md:4: superseded-by \"zz\" names no Note by id or by an alias "
        "only one Note has"}},
      {"NoteFormatTooOld",
       {{".dornic/config.yaml", "format: 2\n"}, {at(kNotes, "n.md"), Note("retired: false\n")}},
       {"format-too-old .dornic/knowledge/n.md:3: retired needs store format 3, but the store declares format 2: ask "
        "the user before raising it for everyone: dornic upgrade --format 3"}},
  };
  for (const Case& c : cases) {
    Repo r;
    for (const auto& [path, data] : c.files) r.Write(path, data);
    expectLines(runLines(r), c.want, c.name);
  }
}

// The block file written current through the agents package itself.
void writeBlock(const Repo& r) {
  // Reads the config as it is now, so a test that moves the agents file must write config.yaml
  // before calling this.
  store::Store st = r.Open();
  auto ok = agents::Sync(st.WorktreeRoot, st.Config.Agents.File, st.KnowledgeDir(), agents::ShapeOf(st),
                         agents::ModeWrite);
  // A failure here is recorded but returns only from this helper; the calling test runs on.
  ASSERT_TRUE(ok) << ok.error().Message();
}

TEST(Run, AgentsBlockAndGuides) {
  {
    // A current block with guides that reach it: nothing.
    Repo r;
    writeBlock(r);
    // The line @AGENTS.md is what makes this guide reach the block; the stale case below has a
    // CLAUDE.md without it and gets a finding.
    r.Write("CLAUDE.md", "@AGENTS.md\n");
    EXPECT_EQ(runLines(r), V{});
  }
  {
    // Stale: one finding at the block's line, and the guides still judged.
    Repo r;
    r.Write("AGENTS.md", "# Agents\n\n");
    writeBlock(r);
    // Added after the block was written, which makes the block stale. Written before writeBlock,
    // the Note would already be covered and the first finding would not appear.
    r.Write(at(kNotes, "n.md"), Note());
    r.Write("CLAUDE.md", "# Claude\n");
    std::string text = r.Read("AGENTS.md");
    auto line = 1 + std::count(text.begin(), text.begin() + text.find("<!-- BEGIN DORNIC -->"), '\n');
    EXPECT_EQ(runLines(r), (V{fmt::format("agents-block AGENTS.md:{}: the dornic block is out of date; run dornic "
                                          "agents to refresh it",
                                          line),
                              "agents-guide CLAUDE.md: does not reach the dornic block in AGENTS.md; run dornic agents "
                              "to add @AGENTS.md"}));
  }
  {
    // Broken markers: one located finding, and no guide looked at.
    Repo r;
    r.Write("AGENTS.md", "<!-- BEGIN DORNIC -->\n<!-- BEGIN DORNIC -->\n");
    r.Write("CLAUDE.md", "# Claude\n");
    V got = runLines(r);
    ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
    EXPECT_TRUE(got[0].starts_with("agents-block AGENTS.md:2: a second <!-- BEGIN DORNIC -->")) << got[0];
  }
  {
    // A guide that cannot be read: its located error, at its line.
    Repo r;
    writeBlock(r);
    ASSERT_EQ(::mkdir((r / "CLAUDE.md").c_str(), 0755), 0);
    EXPECT_EQ(runLines(r), (V{"agents-guide CLAUDE.md: not a regular file"}));
  }
  {
    // No block at all: no agents findings.
    Repo r;
    // Without dornic markers there is no block to reach, so CLAUDE.md is not reported for lacking
    // the import line.
    r.Write("AGENTS.md", "# Agents\n");
    r.Write("CLAUDE.md", "# Claude\n");
    EXPECT_EQ(runLines(r), V{});
  }
}

TEST(Run, AgentsFileElsewhere) {
  // With the block in docs/AGENTS.md, the AGENTS.md at the root becomes a guide that has to import
  // it.
  const std::string config = "format: 8\nagents:\n  file: docs/AGENTS.md\n";
  {
    Repo r;
    r.Write(".dornic/config.yaml", config);
    writeBlock(r);
    // A missing root AGENTS.md is itself a finding, made of message and hint joined by "; ". A
    // missing CLAUDE.md gives none.
    EXPECT_EQ(runLines(r), (V{"agents-guide AGENTS.md: " + MissingAGENTSMdMessage("docs/AGENTS.md") + "; " +
                              MissingAGENTSMdHint("@docs/AGENTS.md")}));
  }
  {
    Repo r;
    r.Write(".dornic/config.yaml", config);
    writeBlock(r);
    // The old markers here are not judged as a block, so no agents-block finding appears. The file
    // gets two findings without a line: one for not reaching the real block and one for the
    // markers it holds.
    r.Write("AGENTS.md", "# Agents\n<!-- BEGIN DORNIC -->\nold\n<!-- END DORNIC -->\n");
    EXPECT_EQ(runLines(r),
              (V{"agents-guide AGENTS.md: does not reach the dornic block in docs/AGENTS.md; run dornic agents to add "
                 "@docs/AGENTS.md",
                 "agents-guide AGENTS.md: holds dornic markers, but the dornic block lives in docs/AGENTS.md; remove "
                 "the dornic markers and what lies between them from AGENTS.md"}));
  }
}

// Fixes the wording itself. AgentsFileElsewhere builds its missing-file line from these same
// functions, so it would follow a changed text without failing.
TEST(Run, AgentsTexts) {
  EXPECT_EQ(MissingAGENTSMdMessage("docs/A.md"), "is missing, so no agent guide reaches the dornic block in docs/A.md");
  EXPECT_EQ(MissingAGENTSMdHint("@docs/A.md"), "create AGENTS.md holding the line @docs/A.md");
  EXPECT_EQ(StrayMarkersMessage("docs/A.md"), "holds dornic markers, but the dornic block lives in docs/A.md");
}

TEST(ConfigProblems, LocatedConfigErrorOnly) {
  Repo r;
  r.Write(".dornic/config.yaml", "format: 8\nlock:\n  ttl: soon\n");
  // Opens the store directly because Repo::Open records a test failure on error, and here the
  // error is expected.
  auto st = store::Open(r.dir.Path());
  ASSERT_FALSE(st);
  EXPECT_EQ(Lines(ConfigProblems(platform::Wrap(st.error(), "open the store"))),
            (V{"config .dornic/config.yaml:3: lock.ttl: expected a positive duration such as 2h or 90m"}));
  // An error that carries no place in the config gives an empty list, so it does not show up as a
  // config finding.
  EXPECT_EQ(ConfigProblems(platform::New("the index is busy")), std::vector<diagnose::Finding>{});
}

}  // namespace
}  // namespace dornic::check
