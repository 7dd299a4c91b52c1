// know show: the Note's text block and JSON record with every field empty
// or set, and runs in a temporary repository: by id, by title in another
// case, by the part before a colon, several title matches, one good and
// one failing argument, --with-children, --brief and a missing section.

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/knowrun.h"
#include "cli/note_render.h"
#include "index/index.h"
#include "store/store.h"

namespace dornic::cli {
namespace {

// Checks know show from the inside out: noteText and noteData on entries built by hand, then whole
// runs over a small tree of Notes, then noteShowResult called directly. The two entry builders
// mark the extremes, one with only id and path and one with every optional part, so both renderers
// are compared on the same input. The run tests share the Notes that SetUp writes, whose titles,
// sections and retirement are chosen so that one lookup can succeed, be ambiguous or fail.
index::NoteEntry fullEntry() {
  index::NoteEntry e;
  e.ID = "tag-format";
  e.Path = ".dornic/knowledge/release/tag-format.md";
  e.ParentID = "release";
  // Holds a CRLF, a lone carriage return and a lone line feed. The text form turns each into one
  // space, "Tag format now here", while JSON keeps them escaped.
  e.Title = "Tag\r\nformat\rnow\nhere";
  e.Labels = {"release", "git"};
  // The second Ref contains a comma. The text block prints it unquoted, so that list is for
  // reading; JSON keeps the items apart.
  e.Refs = {"scripts/tag.sh#main", "docs/a,b.md"};
  e.IsRetired = true;
  e.SupersededBy = {"tag-rules"};
  e.Aliases = {"tags", "old-tags"};
  return e;
}

// Everything else keeps its default, so whatever a renderer prints beyond id and path comes from
// the renderer.
index::NoteEntry bareEntry() {
  index::NoteEntry e;
  e.ID = "a";
  e.Path = ".dornic/knowledge/a.md";
  return e;
}

TEST(NoteText, FieldsInOrderEachOnlyWhenSet) {
  struct Case {
    const char* name;
    index::NoteEntry entry;
    std::string etag, body, want;
  };
  // The first body brings its own blank line and the section does not, yet both end up separated
  // from the fields by exactly one. The section also gains its missing final line feed. An empty
  // body adds nothing, not even the blank line.
  const Case cases[] = {
      {"every field empty", bareEntry(), "", "", "id: a\npath: .dornic/knowledge/a.md\n"},
      {"every field set", fullEntry(), "0123456789abcdef", "\nStep one.\n",
       "id: tag-format\npath: .dornic/knowledge/release/tag-format.md\netag: 0123456789abcdef\nparent: release\n"
       "title: Tag format now here\nlabels: [release, git]\nrefs: [scripts/tag.sh#main, docs/a,b.md]\nretired: true\n"
       "superseded-by: [tag-rules]\naliases: [tags, old-tags]\n\nStep one.\n"},
      {"a section without its leading line feed", bareEntry(), "", "## Steps\nOne.",
       "id: a\npath: .dornic/knowledge/a.md\n\n## Steps\nOne.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(noteText(c.etag, c.body, c.entry), c.want) << c.name;
}

TEST(NoteData, MembersInOrderListsNeverNull) {
  struct Case {
    const char* name;
    index::NoteEntry entry;
    noteExtras extras;
    std::string want;
  };
  // An absent body and an empty one differ: {} leaves the "body" member out, while std::string()
  // prints "body":"". The lists labels, refs, superseded_by and aliases appear as [] when empty,
  // but etag, parent, retired and excerpt are dropped.
  const Case cases[] = {
      {"every field empty, no body", bareEntry(), {},
       R"({"id":"a","path":".dornic/knowledge/a.md","title":"","labels":[],"refs":[],"superseded_by":[],"aliases":[]})"},
      {"an empty body asked for", bareEntry(), {"", std::string(), {}},
       R"({"id":"a","path":".dornic/knowledge/a.md","title":"","labels":[],"refs":[],"superseded_by":[],"aliases":[],"body":""})"},
      {"every field set", fullEntry(), {"0123456789abcdef", "\nStep one.\n", {"one", "two"}},
       R"({"id":"tag-format","path":".dornic/knowledge/release/tag-format.md","etag":"0123456789abcdef",)"
       R"("parent":"release","title":"Tag\r\nformat\rnow\nhere","labels":["release","git"],)"
       R"("refs":["scripts/tag.sh#main","docs/a,b.md"],"retired":true,"superseded_by":["tag-rules"],)"
       R"("aliases":["tags","old-tags"],"body":"\nStep one.\n","excerpt":["one","two"]})"},
  };
  // Compares the dumped string rather than the JSON value, since only the string shows the order
  // of the members.
  for (const Case& c : cases) EXPECT_EQ(noteData(c.entry, c.extras).dump(), c.want) << c.name;
}

class KnowShow : public KnowRun {
 protected:
  void SetUp() override {
    Store();
    // The two headings give --section something to choose from; tag-format below has none.
    WriteNote("release-steps", "---\ntitle: Release steps\nlabels: [release]\n---\n\n## Build\nmake\n\n## Tag\ngit tag\n");
    WriteNote("release-steps/tag-format", "---\ntitle: \"Tag format: semver\"\n---\n\nvX.Y.Z\n");
    WriteNote("release-steps/old-tags", "---\ntitle: Old tags\nretired: true\n---\n");
    WriteNote("release-steps/bg", "---\ntitle: Bg\nlabels: [background]\n---\n");
    // These two titles differ only in case, so a title lookup that ignores case matches both.
    WriteNote("deploy", "---\ntitle: Shipping guide\n---\n");
    WriteNote("shipping", "---\ntitle: SHIPPING guide\n---\n");
  }
};

// The first run finds the Note by id, the second by its whole title in another case. The third
// uses only the part before the colon, with spaces around it that are ignored.
TEST_F(KnowShow, ByIdTitleAndTheTitleBeforeAColon) {
  const std::string tagFormat =
      "id: tag-format\npath: .dornic/knowledge/release-steps/tag-format.md\netag: <etag>\nparent: release-steps\n"
      "title: Tag format: semver\n\nvX.Y.Z\n";
  testutil::ExpectOutcome(Masked(Run({"know", "show", "tag-format"})), {tagFormat, "", 0});
  testutil::ExpectOutcome(Masked(Run({"know", "show", "TAG FORMAT: Semver"})), {tagFormat, "", 0});
  testutil::ExpectOutcome(Masked(Run({"know", "show", " tag Format "})), {tagFormat, "", 0});
}

// Several matches are an error with code 3 rather than a choice of the first; the message lists
// the ids to pick from.
TEST_F(KnowShow, SeveralTitleMatchesFailNamingThem) {
  testutil::ExpectOutcome(Run({"know", "show", "Shipping Guide"}),
                          {"",
                           "dornic: id \"Shipping Guide\" not found: it matches several Notes: deploy, shipping\n"
                           "hint: dornic know search <text>\n",
                           3});
}

TEST_F(KnowShow, TheFoundNotePrintsBeforeTheFailure) {
  // The Note goes to stdout and the failure to stderr, so the output stays usable even though the
  // code is 3.
  testutil::ExpectOutcome(
      Masked(Run({"know", "show", "deploy", "deplo-x"})),
      {"id: deploy\npath: .dornic/knowledge/deploy.md\netag: <etag>\ntitle: Shipping guide\n",
       "dornic: id \"deplo-x\" not found; did you mean deploy?\nhint: dornic know search <text>\n", 3});
  // With --json the failure moves into the "error" member on stdout and stderr stays empty, but
  // the exit code is still 3. No id is close to "nothing-here", so the message has no suggestion.
  testutil::ExpectOutcome(
      Masked(Run({"know", "show", "deploy", "nothing-here", "--json"})),
      {R"({"schema":1,"kind":"note","data":[{"id":"deploy","path":".dornic/knowledge/deploy.md","etag":"<etag>",)"
       R"("title":"Shipping guide","labels":[],"refs":[],"superseded_by":[],"aliases":[],"body":""}],)"
       R"("error":{"code":"not_found","message":"id \"nothing-here\" not found","hint":"dornic know search <text>"},)"
       R"("elsewhere":[],"warnings":[]})" "\n",
       "", 3});
}

// Inside the merged message the suggestion follows a comma instead of the usual semicolon, because
// the semicolon now separates the failures.
TEST_F(KnowShow, SeveralFailuresMergeIntoTheFirst) {
  testutil::ExpectOutcome(Run({"know", "show", "deplo-x", "release-stepz", "--brief"}),
                          {"",
                           "dornic: id \"deplo-x\" not found, did you mean deploy?; id \"release-stepz\" not found, "
                           "did you mean release-steps?\nhint: dornic know search <text>\n",
                           3});
}

TEST_F(KnowShow, WithChildrenInIdOrderRetiredOnlyWhenAsked) {
  // old-tags is also a child but is left out without --retired. A blank line separates the Notes,
  // and --brief drops the bodies.
  testutil::ExpectOutcome(Masked(Run({"know", "show", "release-steps", "--with-children", "--brief"})),
                          {"id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: <etag>\n"
                           "title: Release steps\nlabels: [release]\n\n"
                           "id: bg\npath: .dornic/knowledge/release-steps/bg.md\netag: <etag>\nparent: release-steps\n"
                           "title: Bg\nlabels: [background]\n\n"
                           "id: tag-format\npath: .dornic/knowledge/release-steps/tag-format.md\netag: <etag>\n"
                           "parent: release-steps\ntitle: Tag format: semver\n",
                           "", 0});
  // Named twice and also a child: shown each time.
  const auto o = Run({"know", "show", "release-steps", "tag-format", "--with-children", "--retired", "--json", "--brief"});
  // Stops here on failure, since the output might then not be the JSON that is parsed next.
  ASSERT_EQ(o.code, 0) << o.err;
  const auto data = nlohmann::json::parse(o.out)["data"];
  std::vector<std::string> ids;
  for (const auto& n : data) {
    ids.push_back(n["id"]);
    EXPECT_FALSE(n.contains("body")) << n;
  }
  // release-steps brings its children bg, old-tags and tag-format; the last tag-format comes from
  // its own argument. Duplicates are not removed.
  EXPECT_EQ(ids, (std::vector<std::string>{"release-steps", "bg", "old-tags", "tag-format", "tag-format"}));
}

TEST_F(KnowShow, ARetiredNotesChildrenOnlyWithRetired) {
  // Not retired itself, so only its parent's retirement can hide it.
  WriteNote("release-steps/old-tags/older", "---\ntitle: Older\n---\n");
  const auto ids = [&](std::vector<std::string> args) {
    const auto o = Run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    std::vector<std::string> out;
    // The named copy is needed: looping directly over parse(...)["data"] would refer into a
    // temporary that is already destroyed.
    const nlohmann::json data = nlohmann::json::parse(o.out)["data"];
    for (const auto& n : data) out.push_back(n["id"]);
    return out;
  };
  // Naming the retired Note shows it without --retired, but the flag is still needed for what lies
  // below it.
  EXPECT_EQ(ids({"know", "show", "old-tags", "--with-children", "--json"}), std::vector<std::string>{"old-tags"});
  EXPECT_EQ(ids({"know", "show", "old-tags", "--with-children", "--retired", "--json"}),
            (std::vector<std::string>{"old-tags", "older"}));
}

// "tag" matches the heading "## Tag" in spite of the case, and the heading is printed with its
// section. The Note without it goes to stderr with code 1, not the 3 used for an unknown id.
TEST_F(KnowShow, AMissingSectionLeavesThatNoteOut) {
  testutil::ExpectOutcome(
      Masked(Run({"know", "show", "release-steps", "tag-format", "--section", "tag"})),
      {"id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: <etag>\ntitle: Release steps\n"
       "labels: [release]\n\n## Tag\ngit tag\n",
       "dornic: .dornic/knowledge/release-steps/tag-format.md: no section \"tag\"; the body has no headings\n"
       "hint: dornic know show --help\n",
       1});
}

// A file that no longer parses after the index read it fails the whole
// show: nothing of the other Notes is kept.
TEST_F(KnowShow, AFileThatNoLongerParsesFailsTheWholeShow) {
  // Works in this process because the file has to change between reading the index and showing the
  // Note, which a single run of the program leaves no room for.
  memoryApp m;
  auto st = store::Open(Repo());
  ASSERT_TRUE(st.has_value());
  m.a.store = *st;
  auto ix = index::Open(*st, index::ModeRefresh);
  ASSERT_TRUE(ix.has_value());
  // The index is moved into the app, so the lookups below go through m.a.issueIndex and no longer
  // through ix.
  m.a.issueIndex = std::move(*ix);
  auto deploy = index::ResolveNote(*m.a.issueIndex, "deploy");
  auto steps = index::ResolveNote(*m.a.issueIndex, "release-steps");
  ASSERT_TRUE(deploy && steps);
  // Must come after the index is opened and both Notes are resolved; written earlier, the broken
  // file would be what the index reads.
  WriteNote("release-steps", "---\ntitle: [unclosed\n---\n");
  // deploy is intact and comes first, yet the call returns only the error.
  auto shown = noteShowResult(m.a, {*deploy, *steps}, bodyView{});
  ASSERT_FALSE(shown.has_value());
  const output::Error err = output::AsError(shown.error());
  EXPECT_EQ(err.Code, output::CodeInvalid);
  EXPECT_EQ(err.Path, ".dornic/knowledge/release-steps.md");
  EXPECT_EQ(err.Line, 2);
}

}  // namespace
}  // namespace dornic::cli
