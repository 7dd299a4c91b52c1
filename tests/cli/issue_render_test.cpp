/*
 * Checks how an index entry becomes command output: a JSON object, labelled text, key-value pairs
 * and indented one-line listings. The sample entries are linked, as full() starts from bare(), so
 * a changed default in bare() alters the expected strings of both. What an entry doesn't hold
 * itself, such as readiness, children and dependents, travels beside it in a showFacts. Expected
 * output is mostly compared as complete strings, which fixes order, spacing and line ends as well
 * as values.
 */
#include "cli/issue_render.h"

#include <gtest/gtest.h>

#include "platform/rfc3339.h"

namespace dornic::cli {
namespace {

// Leaves the optional members unset so that tests can see which are dropped and which print empty.
// Priority 0 is a real value and must still be printed.
index::Entry bare() {
  index::Entry e;
  e.ID = "a";
  e.Path = ".dornic/issues/a.md";
  e.Title = "Alpha";
  e.Status = "open";
  e.Category = config::Category::Todo;
  e.Type = "task";
  e.Priority = 0;
  return e;
}

index::Entry full() {
  index::Entry e = bare();
  e.ParentID = "p";
  // The line feed shows how each format treats it: JSON escapes it, the text and line forms turn
  // it into a space, and the key-value form keeps it.
  e.Title = "two\nlines";
  e.Labels = {"x", "y"};
  e.Deps = {"d"};
  e.Plan = "plan.md";
  e.IsStanding = true;
  e.Aliases = {"al"};
  // The offset is deliberate: 10:30 at +01:00 must come out as 09:30Z.
  e.Created = platform::ParseRFC3339("2024-03-01T10:30:00+01:00")->UTC;
  // Given as b then a, yet expected as a then b; the empty value of a must be kept, not skipped.
  e.Ext = {{"b", "2"}, {"a", ""}};
  return e;
}

TEST(IssueData, ListsAlwaysOptionalMembersWhenSet) {
  // Empty labels, deps and aliases stay as empty arrays, while parent, plan, standing, created and
  // ext disappear when unset.
  EXPECT_EQ(issueData(bare()).dump(),
            R"({"id":"a","path":".dornic/issues/a.md","title":"Alpha","status":"open","category":"todo","type":"task",)"
            R"("priority":0,"labels":[],"deps":[],"aliases":[]})");
  // An entry without a category keeps the member with an empty string, so readers can count on the
  // key.
  index::Entry unconfigured = bare();
  unconfigured.Category.reset();
  EXPECT_EQ(issueData(unconfigured)["category"], "");
  // An etag and body that are passed in are written even when the body is empty, unlike the first
  // call, which passes neither.
  EXPECT_EQ(issueData(full(), {"e1", std::string(), {}}).dump(),
            R"({"id":"a","path":".dornic/issues/a.md","parent":"p","title":"two\nlines","status":"open",)"
            R"("category":"todo","type":"task","priority":0,"labels":["x","y"],"deps":["d"],"plan":"plan.md",)"
            R"("standing":true,"aliases":["al"],"created":"2024-03-01T09:30:00Z","ext":{"a":"","b":"2"},)"
            R"("etag":"e1","body":""})");
}

TEST(ShowData, ReadinessBlockersAndChildren) {
  showFacts facts;
  // A default Readiness counts as not ready. Setting it at all is what makes ready and blocking
  // appear.
  facts.readiness = issue::Readiness{};
  facts.readiness->Blocking = {{"a", "doing"}};
  facts.children = childrenData{3, 1};
  facts.related = {"r"};
  auto d = showData(facts, bare());
  EXPECT_EQ(d["related"].dump(), R"(["r"])");
  EXPECT_EQ(d["ready"], false);
  EXPECT_EQ(d["blocking"].dump(), R"([{"dep":"a","reason":"doing"}])");
  EXPECT_EQ(d["dependents"].dump(), "[]");
  EXPECT_EQ(d["children"].dump(), R"({"total":3,"closed":1})");
  // With no readiness or children known, their members are missing altogether, so an unknown state
  // can't be read as false or zero.
  auto none = showData(showFacts{}, bare());
  EXPECT_FALSE(none.contains("ready"));
  EXPECT_FALSE(none.contains("blocking"));
  EXPECT_FALSE(none.contains("children"));
}

TEST(IssueText, LabelsInOrderEmptyOnesSkippedBodyFramed) {
  struct Case {
    index::Entry entry;
    showFacts facts;
    std::string etag, body, want;
  };
  // Sets every reason for not being ready at once, to fix their order within the brackets:
  // standing, blockers, open children, holder.
  showFacts blocked;
  blocked.readiness = issue::Readiness{};
  blocked.readiness->Blocking = {{"a", "doing"}, {"b", "missing"}};
  blocked.readiness->OpenChildren = {"c1", "c2"};
  blocked.readiness->HeldBy = "top";
  blocked.readiness->IsStanding = true;
  // The total comes first here but second in the text: {3, 1} prints as 1/3 closed.
  blocked.children = childrenData{3, 1};
  blocked.dependents = {"z"};
  showFacts ready;
  ready.readiness = issue::Readiness{};
  ready.readiness->IsReady = true;
  // The body is set off by one blank line and ends in a line feed. "\nbody\n" already brings both
  // and gains nothing, "no final line feed" gets both added, and an empty body adds not even the
  // blank line.
  const Case cases[] = {
      {bare(), {}, "", "",
       "id: a\npath: .dornic/issues/a.md\ntitle: Alpha\nstatus: open\ncategory: todo\ntype: task\npriority: 0\n"},
      {bare(), ready, "e1", "\nbody\n",
       "id: a\npath: .dornic/issues/a.md\netag: e1\ntitle: Alpha\nstatus: open\ncategory: todo\nready: yes\n"
       "type: task\npriority: 0\n\nbody\n"},
      {full(), blocked, "", "no final line feed",
       "id: a\npath: .dornic/issues/a.md\nparent: p\ntitle: two lines\nstatus: open\ncategory: todo\n"
       "ready: no (standing: holds children; blocked by a (doing), b (missing); open children: c1, c2; held by top)\n"
       "type: task\npriority: 0\nlabels: [x, y]\ndeps: [d]\ndependents: [z]\nchildren: 1/3 closed\nplan: plan.md\n"
       "standing: true\naliases: [al]\ncreated: 2024-03-01T09:30:00Z\next.a:\next.b: 2\n\nno final line feed\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(issueText(c.etag, c.body, c.entry, c.facts), c.want);
}

TEST(IssueKV, ElevenPairsThenExt) {
  auto pairs = [](const output::KVRecord& r) {
    std::string out;
    for (const auto& p : r.Pairs) out += p.Key + "=" + p.Value + "\n";
    return out;
  };
  // All eleven keys appear even when their values are empty, in contrast to the text form.
  EXPECT_EQ(pairs(issueKV("", bare())),
            "ID=a\nETAG=\nISSUE_STATUS=open\nCATEGORY=todo\nTITLE=Alpha\nTYPE=task\nPRIORITY=0\nLABELS=\nPARENT=\n"
            "DEPS=\nPLAN=\n");
  EXPECT_EQ(pairs(issueKV("e", full())),
            "ID=a\nETAG=e\nISSUE_STATUS=open\nCATEGORY=todo\nTITLE=two\nlines\nTYPE=task\nPRIORITY=0\nLABELS=x,y\n"
            "PARENT=p\nDEPS=d\nPLAN=plan.md\next.a=\next.b=2\n");
  // The record's own Status stays empty; the issue's status travels in the ISSUE_STATUS pair.
  EXPECT_EQ(issueKV("", bare()).Status, "");
}

TEST(IssueLines, IndentFollowsThePathBelowTheRoot) {
  auto entry = [](std::string id, std::string path, std::string title) {
    index::Entry e = bare();
    e.ID = std::move(id);
    e.Path = std::move(path);
    e.Title = std::move(title);
    return e;
  };
  // Each directory between root and file adds two spaces: top.md none, top/kid.md two,
  // top/kid/grand.md four. The grand entry also needs its root matched by whole directory name, as
  // .dornic/issues is a textual prefix of .dornic/issues-closed. The stray lies under neither
  // root, and its one directory still indents it by two.
  const std::vector<index::Entry> entries = {
      entry("top", ".dornic/issues/top.md", "Top"),
      entry("kid", ".dornic/issues/top/kid.md", "A\nkid"),
      entry("grand", ".dornic/issues-closed/top/kid/grand.md", "G"),
      entry("stray", "elsewhere/x.md", "S"),
  };
  EXPECT_EQ(issueLines(entries, {".dornic/issues", ".dornic/issues-closed"}),
            "top  open  P0  Top\n  kid  open  P0  A kid\n    grand  open  P0  G\n  stray  open  P0  S\n");
  // With no roots given, indentation is off for every entry, however deep its path.
  EXPECT_EQ(issueLines(entries, {}),
            "top  open  P0  Top\nkid  open  P0  A kid\ngrand  open  P0  G\nstray  open  P0  S\n");
}

TEST(FormatTimestamp, UTCWholeSecondsOrEmpty) {
  EXPECT_EQ(formatTimestamp(std::nullopt), "");
  // Converting 23:30 at -02:00 to UTC adds two hours and so moves the date on to the next day.
  EXPECT_EQ(formatTimestamp(platform::ParseRFC3339("2024-03-01T23:30:00-02:00")->UTC), "2024-03-02T01:30:00Z");
}

}  // namespace
}  // namespace dornic::cli
