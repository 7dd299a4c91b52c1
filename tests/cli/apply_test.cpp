// apply: the result of a batch in its three forms, and whole runs of the
// built program over apply files: what they print and exit with, and what
// they leave in the files (nothing at all when an operation fails).

#include "cli/apply.h"

#include <chrono>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "batch/parse.h"
#include "cli/clitest.h"
#include "index/index.h"
#include "lock/locks.h"
#include "nodefile/etag.h"
#include "ops/ops.h"
#include "store/store.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Checks a batch of issue writes at three depths. The first test feeds hand-built outcomes from
// this helper to applyResult and compares text, key-value records and JSON. The second runs a
// batch against an in-memory overlay, changes the disk, then calls commitBatch to see it land or
// roll back. The fixture tests run the built program in a temporary repository and compare output,
// exit code and files. Many of them take a snapshot after the setup and before the run, so that
// order has to be kept when a case is added.
batch::Result opResult(int position, std::string_view kind, std::string_view id, std::string_view etag) {
  batch::Result r;
  r.Written.ID = std::string(id);
  r.Written.Path = fmt::format(".dornic/issues/{}.md", id);
  r.Written.ETag = std::string(etag);
  r.Position = position;
  r.Kind = std::string(kind);
  return r;
}

TEST(ApplyResult, LinesRecordsAndDataOfEachOutcome) {
  std::vector<batch::Op> operations(5);
  for (int i = 0; i < 5; ++i) operations[i].Line = 1 + 3 * i;
  // The second brace is the list of Issues that became Ready. Two results share the id a, and two
  // share b, so results have to be reported per operation and not merged per Issue.
  batch::Outcome all{{opResult(1, "create", "a", "e1"), opResult(2, "update", "a", "e2"),
                      opResult(3, "dep add", "b", "e3"), opResult(4, "close", "c", "e4"), opResult(5, "log", "b", "e5")},
                     {"d", "e"}};
  // One result against the five operations above: the reported rows follow the results, not the
  // length of the operations list. The empty second brace is what drops the now-ready line.
  batch::Outcome one{{opResult(1, "log", "b", "e5")}, {}};
  struct Case {
    // Points at the locals above, which outlive the table.
    const batch::Outcome* outcome;
    bool isDryRun;
    std::string text, kv, json;
  };
  const Case kCases[] = {
      {&all, false,
       "1  create  a  created\n2  update  a  updated\n3  dep add  b  dep_added\n4  close  c  closed\n5  log  b  logged\n"
       "now ready: d, e\n",
       "INDEX=1 LINE=1 OP=create ID=a ETAG=e1 STATUS=created|INDEX=2 LINE=4 OP=update ID=a ETAG=e2 STATUS=updated|"
       "INDEX=3 LINE=7 OP=dep add ID=b ETAG=e3 STATUS=dep_added|INDEX=4 LINE=10 OP=close ID=c ETAG=e4 STATUS=closed|"
       "INDEX=5 LINE=13 OP=log ID=b ETAG=e5 STATUS=logged|",
       R"({"dry_run":false,"ops":[{"index":1,"line":1,"op":"create","id":"a","outcome":"created","etag":"e1"},)"
       R"({"index":2,"line":4,"op":"update","id":"a","outcome":"updated","etag":"e2"},)"
       R"({"index":3,"line":7,"op":"dep add","id":"b","outcome":"dep_added","etag":"e3"},)"
       R"({"index":4,"line":10,"op":"close","id":"c","outcome":"closed","etag":"e4"},)"
       R"({"index":5,"line":13,"op":"log","id":"b","outcome":"logged","etag":"e5"}],"now_ready":["d","e"]})"},
      // A dry run says so first; no now-ready line without Issues; the list
      // is [] in JSON.
      {&one, true, "dry run: nothing written\n1  log  b  logged\n",
       "INDEX=1 LINE=1 OP=log ID=b ETAG=e5 STATUS=logged|",
       R"({"dry_run":true,"ops":[{"index":1,"line":1,"op":"log","id":"b","outcome":"logged","etag":"e5"}],"now_ready":[]})"},
  };
  for (const Case& c : kCases) {
    output::Result r = applyResult(operations, *c.outcome, c.isDryRun);
    EXPECT_EQ(r.Kind, "apply");
    EXPECT_EQ(r.Text, c.text);
    std::string kv;
    for (const output::KVRecord& rec : r.KV.value()) {
      // Flattens the records to one string for comparison. STATUS comes from a field of its own,
      // not from the pairs, and is put last. A value may hold a space, as in "OP=dep add", so the
      // flat form is for comparing and cannot be split back.
      for (const output::KVPair& p : rec.Pairs) kv += p.Key + "=" + p.Value + " ";
      kv += "STATUS=" + rec.Status + "|";
    }
    EXPECT_EQ(kv, c.kv);
    // A comparison of text, so the order of the JSON keys counts as well as their values.
    EXPECT_EQ(r.Data->dump(), c.json);
  }
}

// A batch staged over a store, then landed after the disk changed under it.
TEST(CommitBatch, LandsAllOrRefusesAChangeMadeMeanwhile) {
  struct Case {
    std::string_view name;
    std::string_view applyFile;
    std::string_view meanwhile;  // the file written after the run, before the landing; empty for none
    // An empty code marks the case whose landing must succeed; otherwise both are compared with
    // the error.
    std::string code, message;
  };
  // The three cases stage the same two operations and differ only in what happens on disk before
  // the landing: nothing, a new version of the file the log extends, or a file at the path the
  // create wants. The last two give different codes, conflict and exists.
  const Case kCases[] = {
      {"clean", "- op: log\n  id: old\n  text: t\n- op: create\n  id: fresh\n  title: F\n", "", "", ""},
      {"changed", "- op: log\n  id: old\n  text: t\n- op: create\n  id: fresh\n  title: F\n", ".dornic/issues/old.md",
       "conflict", ".dornic/issues/old.md: changed since this command read it; run the command again"},
      {"created", "- op: log\n  id: old\n  text: t\n- op: create\n  id: fresh\n  title: F\n",
       ".dornic/issues/fresh.md", "exists", ".dornic/issues/fresh.md: id \"fresh\" is already taken by issue fresh"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string repo = dir.Path() + "/repo";
    store::Store st = testutil::NewStoreRepo(repo);
    const std::string old = "---\ntitle: Old\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n";
    // Has to be on disk before the index is opened below, so that the refresh finds the Issue the
    // log operation names.
    testutil::WriteFile(repo + "/.dornic/issues/old.md", old);
    memoryApp m;
    m.a.store = st;
    auto ix = index::Open(st, index::ModeRefresh);
    ASSERT_TRUE(ix.has_value());
    // The app takes over the index here. The catalog below is built from the app's copy, and the
    // moved-from ix is not used again.
    m.a.issueIndex = std::move(*ix);
    // The name is only a label: the text is handed over directly and no b.yaml exists.
    auto operations = batch::Parse("b.yaml", c.applyFile);
    ASSERT_TRUE(operations.has_value());
    std::shared_ptr<stage::Overlay> overlay = stage::New(st);
    // The operations and batch::Run are given the same overlay, so what one operation stages is
    // there for the next, and commitBatch later lands that overlay.
    const ops::Ops staged = ops::Staged(st, overlay, st.Gate(), overlay->Catalog(*m.a.issueIndex));
    auto outcome = batch::Run(staged, *overlay, *operations, std::chrono::system_clock::now());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().Message();
    // The content is the old file plus a line, so for old.md it differs from the bytes the batch
    // was staged on.
    if (!c.meanwhile.empty()) testutil::WriteFile(repo + "/" + std::string(c.meanwhile), old + "changed\n");
    // Taken after the meanwhile write, so that the other writer's file belongs to the state a
    // refused landing must keep. Taken earlier, it would report that file as a difference.
    const testutil::Snapshot before = testutil::TakeSnapshot(repo, {".git/"});

    auto landed = commitBatch(m.a, *overlay, *outcome);
    if (c.code.empty()) {
      ASSERT_TRUE(landed.has_value()) << landed.error().Message();
      // One entry per operation, in batch order, holding the id it wrote.
      EXPECT_EQ(m.a.writes, (std::vector<std::vector<std::string>>{{"old"}, {"fresh"}}));
      // Looks for the end of the log line only, because what stands before the text is stamped
      // while the test runs.
      EXPECT_NE(testutil::ReadFile(repo + "/.dornic/issues/old.md").find(": t\n"), std::string::npos);
      EXPECT_TRUE(testutil::Exists(repo + "/.dornic/issues/fresh.md"));
    } else {
      // Fatal on purpose: the next line reads the error, which exists only when the landing
      // failed.
      ASSERT_FALSE(landed.has_value());
      const output::Error err = output::AsError(landed.error());
      EXPECT_EQ(err.Code, c.code);
      EXPECT_EQ(err.Text(), c.message);
      // A refused landing must not record a write, not even for the log operation that had no
      // conflict of its own in the "created" case.
      EXPECT_TRUE(m.a.writes.empty());
      // The rollback leaves the files as they were before the landing.
      EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
    }
    // Closed by hand so that a failure to close fails the test.
    ASSERT_TRUE(m.a.issueIndex->Close().has_value());
  }
}

// Gives a test its own repository and home directory. The helpers look at repo when they are
// called, so a test that assigns a new path to it redirects later runs, writes and reads together.
class Apply : public ::testing::Test {
 protected:
  Apply() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args, std::string input = "") {
    return testutil::RunDornic({std::move(args), repo, std::move(input), home.Path()});
  }
  // Writes under the open root whatever the status says. The id may hold slashes, as in "sp/a", to
  // place a child below its parent's directory. The extra text goes just before the closing "---",
  // so it must be whole front matter lines, with the final newline.
  void Issue(std::string_view id, std::string_view status, std::string_view extra = "") {
    testutil::WriteFile(fmt::format("{}/.dornic/issues/{}.md", repo, id),
                        fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                    "2026-10-11T09:30:00Z\n{}---\n",
                                    id, status, extra));
  }
  void Write(std::string_view rel, std::string_view text) { testutil::WriteFile(fmt::format("{}/{}", repo, rel), text); }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(fmt::format("{}/{}", repo, rel)); }
  // Computed from the bytes on disk at the time of the call, so an expected etag has to be taken
  // after the run that writes the file.
  std::string ETagOf(std::string_view rel) const { return nodefile::ETag(Read(rel)); }
  testutil::Snapshot Files() const { return testutil::TakeSnapshot(repo, {".git/"}); }

  // Must stay above repo: members are initialised in the order they are declared, and repo is
  // built from dir.Path().
  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
};

// Creates fresh, labels old and closes it: waiter, which depends on old,
// becomes Ready.
constexpr std::string_view kThreeOps =
    "- op: create\n"
    "  id: fresh\n"
    "  title: Fresh work\n"
    "  body: What and why.\n"
    "- op: update\n"
    "  id: old\n"
    "  add-label: [x]\n"
    "- op: close\n"
    "  id: old\n"
    "  reason: superseded\n";

TEST_F(Apply, ThreeOperationsInTheThreeForms) {
  const std::string text = "1  create  fresh  created\n2  update  old  updated\n3  close  old  closed\nnow ready: waiter\n";
  for (std::string_view form : {"", "--kv", "--json"}) {
    SCOPED_TRACE(form);
    testutil::TempDir fresh;
    // A new repository per form, because the batch cannot run twice in one: the first run creates
    // fresh and moves old to the closed root. The assignment sends the helpers below to the new
    // place.
    repo = fresh.Path() + "/repo";
    testutil::NewStoreRepo(repo);
    Issue("old", "open");
    Issue("waiter", "open", "deps: [old]\n");
    Write("batch.yaml", kThreeOps);
    std::vector<std::string> args = {"apply", "batch.yaml"};
    // The text form is the default and adds no argument; an empty string would be passed on as a
    // second one.
    if (!form.empty()) args.emplace_back(form);
    Outcome got = Run(args);

    // The close moves the file, and the moved file must carry the work of both operations: the
    // label from the update, and the status and reason from the close. The batch names no status,
    // so done is the one the close picks.
    EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/old.md"));
    const std::string closed = Read(".dornic/issues-closed/old.md");
    EXPECT_NE(closed.find("labels: [x]\n"), std::string::npos) << closed;
    EXPECT_NE(closed.find("status: done\n"), std::string::npos) << closed;
    EXPECT_NE(closed.find("reason: superseded\n"), std::string::npos) << closed;
    EXPECT_NE(Read(".dornic/issues/fresh.md").find("\nWhat and why.\n"), std::string::npos);
    // Both files hold times stamped during the run, so their etags cannot be constants and are
    // computed from what was written.
    const std::string freshTag = ETagOf(".dornic/issues/fresh.md"), closedTag = ETagOf(".dornic/issues-closed/old.md");

    if (form.empty()) {
      testutil::ExpectOutcome(got, {text, "", 0});
      continue;
    }
    // The etag after the update stood only in the batch: read it from the
    // output, and check it is not the closed file's.
    std::smatch m;
    // In JSON, [^}]* keeps the match inside the object of operation 2. In the key-value form the
    // group skips exactly three lines, LINE, OP and ID, before ETAG. The re delimiter is needed
    // because the first pattern contains a parenthesis followed by a quote, which would end a
    // plain raw string.
    std::regex middle(form == "--json" ? R"re("index":2,[^}]*"etag":"([0-9a-f]{16})")re"
                                       : R"re(INDEX=2\n(?:.*\n){3}ETAG=([0-9a-f]{16}))re");
    ASSERT_TRUE(std::regex_search(got.out, m, middle)) << got.out;
    const std::string updatedTag = m[1];
    EXPECT_NE(updatedTag, closedTag);

    std::string want;
    // The LINE values 1, 5 and 8 are where the three "- op:" entries of kThreeOps start: the
    // create takes four lines and the update three.
    if (form == "--kv")
      want = fmt::format(
          "INDEX=1\nLINE=1\nOP=create\nID=fresh\nETAG={}\nSTATUS=created\n"
          "INDEX=2\nLINE=5\nOP=update\nID=old\nETAG={}\nSTATUS=updated\n"
          "INDEX=3\nLINE=8\nOP=close\nID=old\nETAG={}\nSTATUS=closed\n",
          freshTag, updatedTag, closedTag);
    // Doubled braces print as single ones; only the three {} take an etag. The data sits in the
    // envelope with schema, kind, elsewhere and warnings.
    if (form == "--json")
      want = fmt::format(
          R"({{"schema":1,"kind":"apply","data":{{"dry_run":false,"ops":[)"
          R"({{"index":1,"line":1,"op":"create","id":"fresh","outcome":"created","etag":"{}"}},)"
          R"({{"index":2,"line":5,"op":"update","id":"old","outcome":"updated","etag":"{}"}},)"
          R"({{"index":3,"line":8,"op":"close","id":"old","outcome":"closed","etag":"{}"}}],)"
          R"("now_ready":["waiter"]}},"elsewhere":[],"warnings":[]}})"
          "\n",
          freshTag, updatedTag, closedTag);
    testutil::ExpectOutcome(got, {want, "", 0});
  }
}

TEST_F(Apply, DryRunReportsTheSameOutcomeAndWritesNothing) {
  Issue("old", "open");
  Issue("waiter", "open", "deps: [old]\n");
  Write("batch.yaml", kThreeOps);
  const testutil::Snapshot before = Files();
  // Both dry runs have to come before the real one, which closes old and creates fresh, so that
  // the three runs start from the same files.
  Outcome dry = Run({"apply", "batch.yaml", "--dry-run"});
  // Taken before the JSON dry run starts, as realEnd is taken after the real run ends. If the two
  // floored values are equal, everything between them fell within one second.
  const auto dryStart = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Outcome dryJSON = Run({"apply", "batch.yaml", "--dry-run", "--json"});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
  EXPECT_NE(dryJSON.out.find(R"("data":{"dry_run":true,"ops":[)"), std::string::npos) << dryJSON.out;

  Outcome real = Run({"apply", "batch.yaml"});
  const auto realEnd = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  EXPECT_EQ(real.code, 0);
  // The dry output must be its header plus the real output unchanged, so the outcomes and the
  // now-ready line are worked out in full without a write.
  testutil::ExpectOutcome(dry, {"dry run: nothing written\n" + real.out, "", 0});
  // The etags a dry run reports are those the real run wrote. The closed and
  // created times are stamped to the second, so the two runs write the same
  // bytes only when both fall within one second.
  if (dryStart == realEnd) {
    EXPECT_NE(dryJSON.out.find(fmt::format(R"("etag":"{}")", ETagOf(".dornic/issues-closed/old.md"))), std::string::npos);
  }
}

TEST_F(Apply, AFailingOperationWritesNothingAndNamesItsLine) {
  Issue("old", "open");
  Write("b.yaml",
        "- op: log\n"
        "  id: old\n"
        "  text: looked at it\n"
        "\n"
        "- op: close\n"
        "  id: nosuch\n"
        "  reason: r\n");
  Write("c.yaml",
        "- op: create\n"
        "  id: fresh\n"
        "  title: Fresh\n"
        "- op: create\n"
        "  id: shut\n"
        "  title: Shut\n"
        "  status: done\n");
  Write("d.yaml",
        "- op: update\n"
        "  id: old\n"
        "  status: bogus\n");
  // Written directly because Issue() writes only to the open root. The alias was-gone lets e.yaml
  // name this Issue by something other than its file name.
  Write(".dornic/issues-closed/gone.md",
        "---\ntitle: Gone\nstatus: done\ntype: task\npriority: 2\naliases: [was-gone]\ncreated: "
        "2026-10-11T09:30:00Z\nclosed: 2026-10-12T09:30:00Z\nreason: r\n---\n");
  Write("e.yaml",
        "- op: update\n"
        "  id: was-gone\n"
        "  status: open\n");
  // Comes after the batch files are written, since those lie in the repository too. One snapshot
  // serves the whole table, as no case may write.
  const testutil::Snapshot before = Files();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    Outcome want;
  };
  // The exit codes differ by kind: 3 when an id or the batch file is not found, 1 when an
  // operation is invalid or refused, 2 for a wrong number of arguments. With --json the error goes
  // to standard output, standard error stays empty, and the file and line move out of the message
  // into fields of their own.
  const Case kCases[] = {
      {{"apply", "b.yaml"}, "",
       {"", "dornic: b.yaml:5: operation 2 (close): id \"nosuch\" not found\nhint: dornic search <text>\n", 3}},
      // Standard input is named stdin, in run and parse failures alike.
      {{"apply", "-"}, testutil::ReadFile(repo + "/b.yaml"),
       {"", "dornic: stdin:5: operation 2 (close): id \"nosuch\" not found\nhint: dornic search <text>\n", 3}},
      {{"apply", "-"}, "- op: create\n  id: a\n",
       {"", "dornic: stdin:1: operation 1 (create): missing required key title\nhint: dornic apply --help\n", 1}},
      {{"apply", "-", "--json"}, "- op: close\n  id: nosuch\n  reason: r\n",
       {R"({"schema":1,"kind":"error","error":{"code":"not_found","message":"operation 1 (close): id \"nosuch\" not found","path":"stdin","line":1,"hint":"dornic search <text>"},"elsewhere":[],"warnings":[]})"
        "\n",
        "", 3}},
      // The refusal of a create closed from the start, its hint naming the
      // operation's id.
      {{"apply", "c.yaml"}, "",
       {"",
        "dornic: c.yaml:4: operation 2 (create): status \"done\" is in the done category; an issue is created open and "
        "closed after\nhint: dornic create --id shut --title <title>, then dornic close shut --reason <text>\n",
        1}},
      {{"apply", "d.yaml"}, "",
       {"",
        "dornic: d.yaml:1: operation 1 (update): --status \"bogus\": not a status declared in config.yaml; use one of: "
        "open (todo), active (doing), parked (waiting), done (done), dropped (dropped)\nhint: dornic apply --help\n",
        1}},
      // A refused status change names the operation's id as the file wrote
      // it, not the canonical id it resolved to.
      {{"apply", "e.yaml"}, "",
       {"",
        "dornic: e.yaml:1: operation 1 (update): .dornic/issues-closed/gone.md: status \"done\" is closed; only a "
        "reopen moves the issue out of it\nhint: dornic reopen was-gone --reason <text>\n",
        1}},
      {{"apply", "nofile.yaml"}, "", {"", "dornic: nofile.yaml: no such file\nhint: dornic apply - < <file>\n", 3}},
      {{"apply"}, "", {"", "dornic: accepts 1 arg(s), received 0\nhint: dornic apply --help\n", 2}},
  };
  for (const Case& c : kCases) testutil::ExpectOutcome(Run(c.args, c.input), c.want, c.args.back());
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

// A create names the file that holds its id, whether an earlier operation
// staged that file or the index knows it, and with the same text when the
// refresh warned and the tree decides.
TEST_F(Apply, ACreateRefusesANameTheBatchOrTheStoreHolds) {
  Issue("old", "open", "aliases: [was-old]\n");
  Issue("other", "open", "aliases: [alt]\n");
  const std::string label = "- op: update\n  id: other\n  add-label: [x]\n";
  struct Case {
    std::string name, batch, want;
  };
  // The expected text names the batch file, which is called after the case. An id clash reads
  // "already taken by", an alias clash "already an alias of", and both point to the file and id of
  // the holder, so "alt" leads to other.md.
  const Case kCases[] = {
      {"twice", "- op: create\n  id: fresh\n  title: Fresh\n- op: create\n  id: fresh\n  title: Again\n",
       "dornic: twice.yaml:4: operation 2 (create): .dornic/issues/fresh.md: id \"fresh\" is already taken by issue "
       "fresh\nhint: dornic show fresh\n"},
      {"staged-alias", label + "- op: create\n  id: alt\n  title: Alt\n",
       "dornic: staged-alias.yaml:4: operation 2 (create): .dornic/issues/other.md: id \"alt\" is already an alias of "
       "issue other\nhint: dornic show other\n"},
      {"staged-id", label + "- op: create\n  id: other\n  title: Other\n",
       "dornic: staged-id.yaml:4: operation 2 (create): .dornic/issues/other.md: id \"other\" is already taken by issue "
       "other\nhint: dornic show other\n"},
      {"index-id", "- op: create\n  id: old\n  title: Old\n",
       "dornic: index-id.yaml:1: operation 1 (create): .dornic/issues/old.md: id \"old\" is already taken by issue "
       "old\nhint: dornic show old\n"},
      {"index-alias", "- op: create\n  id: was-old\n  title: Old\n",
       "dornic: index-alias.yaml:1: operation 1 (create): .dornic/issues/old.md: id \"was-old\" is already an alias of "
       "issue old\nhint: dornic show old\n"},
  };
  for (const Case& c : kCases) Write(c.name + ".yaml", c.batch);
  // The clean pass has to be first, because broken.md stays in the repository once written.
  for (bool isWarned : {false, true}) {
    SCOPED_TRACE(isWarned ? "refresh warned" : "clean index");
    // The list is never closed, so the front matter does not parse and the refresh has something
    // to warn about.
    if (isWarned) Write(".dornic/issues/broken.md", "---\ntitle: [unclosed\n---\n");
    // Taken again in each pass, after broken.md is written, so that file does not count as a
    // change.
    const testutil::Snapshot before = Files();
    for (const Case& c : kCases) testutil::ExpectOutcome(Run({"apply", c.name + ".yaml"}), {"", c.want, 1}, c.name);
    EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
  }
}

TEST_F(Apply, CreatesUnderParentsCreatedEarlierInTheBatch) {
  // Each create has a body because one without draws a warning, which would come ahead of the
  // expected lines. A parent is found although it exists only in the batch so far.
  Write("n.yaml",
        "- op: create\n  id: top\n  title: Top\n  body: b\n"
        "- op: create\n  id: mid\n  title: Mid\n  body: b\n  parent: top\n"
        "- op: create\n  id: leaf\n  title: Leaf\n  body: b\n  parent: mid\n");
  testutil::ExpectOutcome(Run({"apply", "n.yaml"}),
                          {"1  create  top  created\n2  create  mid  created\n3  create  leaf  created\n", "", 0});
  // A child lies in a directory named after its parent, so the chain of parents becomes the path:
  // leaf, under mid, under top, is top/mid/leaf.md.
  for (std::string_view rel : {".dornic/issues/top.md", ".dornic/issues/top/mid.md", ".dornic/issues/top/mid/leaf.md"})
    EXPECT_TRUE(testutil::Exists(fmt::format("{}/{}", repo, rel))) << rel;
}

TEST_F(Apply, ADepAddThatClosesACycleNamesTheDependentsFile) {
  Issue("a", "open");
  Issue("b", "open", "deps: [a]\n");
  Write("x.yaml",
        "- op: create\n"
        "  id: c\n"
        "  title: C\n"
        "- op: dep add\n"
        "  id: a\n"
        "  dep: c\n"
        "- op: dep add\n"
        "  id: c\n"
        "  dep: b\n");
  const testutil::Snapshot before = Files();
  testutil::ExpectOutcome(Run({"apply", "x.yaml"}),
                          {"",
                           "dornic: x.yaml:7: operation 3 (dep add): .dornic/issues/c.md: c cannot depend on b: that "
                           "would create the cycle c -> b -> a -> c\nhint: dornic apply --help\n",
                           1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(Apply, AWarningTwoOperationsRaiseIsShownOnce) {
  Write("w.yaml",
        "- op: create\n"
        "  id: planned\n"
        "  title: Planned\n"
        "  plan: nosuch\n"
        "- op: update\n"
        "  id: planned\n"
        "  plan: nosuch\n");
  const std::string plan =
      "warning: .dornic/issues/planned.md: plan \"nosuch\" is in none of the plans directories [docs/plans "
      "docs/plans/archived]\n";
  // Raised because the create gives no body. The update leaves the body missing, and still the
  // warning is expected a single time, ahead of the one about the plan.
  const std::string blank =
      "warning: planned has no body: add what, why and acceptance with dornic update planned --body-append <text>; "
      "create takes --body, --why and --acceptance\n";
  const std::string lines = "1  create  planned  created\n2  update  planned  updated\n";
  // The dry run goes first, while planned does not exist yet; after the real run the create would
  // be refused. Warnings come before the "dry run" line.
  testutil::ExpectOutcome(Run({"apply", "w.yaml", "--dry-run"}), {blank + plan + "dry run: nothing written\n" + lines, "", 0});
  testutil::ExpectOutcome(Run({"apply", "w.yaml"}), {blank + plan + lines, "", 0});
}

TEST_F(Apply, AnIssueClosedInTheBatchIsWarnedAboutAtItsFinalPath) {
  // The block scalar drops the four spaces of indentation, so the markers start at the beginning
  // of their lines in the body.
  Write("m.yaml",
        "- op: create\n"
        "  id: marked\n"
        "  title: Marked\n"
        "  body: |\n"
        "    <<<<<<< ours\n"
        "    =======\n"
        "    >>>>>>> theirs\n"
        "- op: close\n"
        "  id: marked\n"
        "  reason: r\n");
  Outcome got = Run({"apply", "m.yaml"});
  const std::string at = ".dornic/issues-closed/marked.md";
  const std::string data = Read(at);
  // Counts the newlines before the marker and adds one, so a marker on the first line gives 1. The
  // marker must be in the file. Working from the written file spares the test from knowing how
  // many front matter lines come before the body.
  const auto lineOf = [&](std::string_view marker) {
    return 1 + std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.find(marker)), '\n');
  };
  testutil::ExpectOutcome(
      got, {fmt::format("warning: {0}:{1}: git conflict marker \"<<<<<<< ours\"; resolve the conflict and delete the markers\n"
                        "warning: {0}:{2}: git conflict marker \"=======\"; resolve the conflict and delete the markers\n"
                        "warning: {0}:{3}: git conflict marker \">>>>>>> theirs\"; resolve the conflict and delete the "
                        "markers\n"
                        "1  create  marked  created\n2  close  marked  closed\n",
                        at, lineOf("<<<<<<<"), lineOf("======="), lineOf(">>>>>>>")),
            "", 0});
}

TEST_F(Apply, ClosesThatEmptyADirectoryTogetherWarnOfNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> open;    // Issues below the open root, without ".md"
    std::vector<std::string> closed;  // the ones the batch closes, in order
    std::vector<std::string> gone;    // directories below the open root
    std::string ready;                // the text's last line
  };
  // A parent becomes Ready once its children are closed. In the second case the batch closes the
  // parent as well, children first, so nothing is left to be Ready and the last line is empty. In
  // the third, closing g and then c empties two levels, and both top/c and top must go.
  const Case kCases[] = {
      {"both children", {"sp", "sp/a", "sp/b"}, {"sp/a", "sp/b"}, {"sp"}, "now ready: sp\n"},
      {"a parent and all its children", {"p", "p/a", "p/b"}, {"p/a", "p/b", "p"}, {"p"}, ""},
      {"a grandchild and its parent", {"top", "top/c", "top/c/g"}, {"top/c/g", "top/c"}, {"top/c", "top"},
       "now ready: top\n"},
  };
  for (const Case& c : kCases) {
    for (std::string_view form : {"", "--json"}) {
      SCOPED_TRACE(c.name + " " + std::string(form));
      testutil::TempDir fresh;
      repo = fresh.Path() + "/repo";
      testutil::NewStoreRepo(repo);
      for (const std::string& path : c.open) Issue(path, "open");
      std::string ops, lines;
      for (std::size_t i = 0; i < c.closed.size(); ++i) {
        // The id is the last part of the path: "top/c/g" is closed as g.
        const std::string id = std::filesystem::path(c.closed[i]).filename().string();
        ops += fmt::format("- op: close\n  id: {}\n  reason: done\n", id);
        lines += fmt::format("{}  close  {}  closed\n", i + 1, id);
      }
      Write("batch.yaml", ops);
      std::vector<std::string> args = {"apply", "batch.yaml"};
      if (!form.empty()) args.emplace_back(form);
      Outcome got = Run(args);
      EXPECT_EQ(got.err, "");
      EXPECT_EQ(got.code, 0);
      if (form.empty()) {
        EXPECT_EQ(got.out, lines + c.ready);
      } else {
        // Checks only the end of the output, where the warnings list has to be empty.
        EXPECT_TRUE(got.out.ends_with(R"("warnings":[]})" "\n")) << got.out;
      }
      for (const std::string& dir : c.gone) EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/" + dir)) << dir;
      // The closed file keeps its place below the root, so sp/a.md is found as
      // issues-closed/sp/a.md.
      for (const std::string& path : c.closed)
        EXPECT_NE(Read(".dornic/issues-closed/" + path + ".md").find("status: done\n"), std::string::npos) << path;
    }
  }
}

TEST_F(Apply, AnEmptiedDirectoryTheLandingCannotRemoveIsStillAWarning) {
  Issue("sp", "open");
  Issue("sp/a", "open");
  Write("batch.yaml", "- op: close\n  id: a\n  reason: done\n");
  // Declared outside the block so that the outcome outlives frozen, which exists only for the run.
  Outcome got;
  {
    // An immutable directory refuses to lose entries, so sp cannot be removed from it. The
    // attribute is not on sp itself, so a.md can still be moved out.
    testutil::Immutable frozen(repo + "/.dornic/issues");
    if (!frozen.Held()) GTEST_SKIP() << "the file system refuses chattr +i";
    got = Run({"apply", "batch.yaml"});
  }
  // The failed removal does not undo the batch: the exit code is 0, the close is reported, and sp
  // still becomes Ready.
  testutil::ExpectOutcome(got, {"warning: .dornic/issues/sp: remove .dornic/issues/sp: operation not permitted\n"
                                "1  close  a  closed\nnow ready: sp\n",
                                "", 0});
  EXPECT_TRUE(testutil::Exists(repo + "/.dornic/issues/sp"));
  EXPECT_TRUE(testutil::Exists(repo + "/.dornic/issues-closed/sp/a.md"));
}

TEST_F(Apply, OnlyALandedBatchDrawsTheLockWarning) {
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  // The test process holds the worktree lock under another claim while the program runs, and the
  // lock does not block the write.
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(lock::Claim{"other work", "ana", "box", "ana", "main"}, "", false).has_value());
  Write("l.yaml", "- op: create\n  id: fresh\n  title: Fresh\n  body: b\n");
  // Has to come before the real run, which takes the id fresh. With nothing written, the held lock
  // is not mentioned.
  testutil::ExpectOutcome(Run({"apply", "l.yaml", "--dry-run"}), {"dry run: nothing written\n1  create  fresh  created\n", "", 0});
  Outcome landed = Run({"apply", "l.yaml"});
  EXPECT_EQ(landed.code, 0);
  // The warning is checked in parts: how the output starts, the phrase that says the write landed,
  // and the result line at the end.
  EXPECT_TRUE(landed.out.starts_with("warning: ")) << landed.out;
  EXPECT_NE(landed.out.find("another session holds this worktree: the write landed"), std::string::npos) << landed.out;
  EXPECT_TRUE(landed.out.ends_with("\n1  create  fresh  created\n")) << landed.out;
}

TEST_F(Apply, HelpNamesTheFlag) {
  Outcome help = Run({"apply", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("Apply a file of issue writes, all or none\n\nUsage:\n  dornic apply <file|-> [flags]\n"))
      << help.out;
  // The spaces around the flag are part of the match, so a change in how the flag column is laid
  // out fails here too.
  EXPECT_NE(help.out.find("      --dry-run   run the batch and report its outcome, writing nothing\n"), std::string::npos)
      << help.out;
}

}  // namespace
}  // namespace dornic::cli
