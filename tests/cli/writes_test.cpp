/*
 * Checks the helpers that CLI write commands use to word errors and warnings, read text input,
 * pair body edits and build the printed result. The tests mostly call one helper and compare its
 * exact text, so a change of wording there has to be repeated here. Those that need a repository
 * build a storeApp, whose app carries the store and, in the effects test, collects the warnings.
 * Paths in results are relative to the repository, while some messages from failed file reads
 * carry the absolute path.
 */
#include "cli/writes.h"

#include <sstream>

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/noderead.h"
#include "issue/status.h"
#include "nodefile/read.h"
#include "nodestore/errors.h"
#include "output/render.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

// Member order matters: dir is built before the store that uses its path, and is destroyed after
// m, so the app never outlives its directory.
struct storeApp {
  testutil::TempDir dir;
  memoryApp m;
  storeApp() { m.a.store = testutil::NewStoreRepo(dir.Path()); }
  app& a() { return m.a; }
};

TEST(JoinKeys, ListsInProse) {
  // Commas separate the keys except before the last one, which gets a plain "and"; no keys give an
  // empty string.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""}, {{"deps"}, "deps"}, {{"deps", "related"}, "deps and related"}, {{"a", "b", "c"}, "a, b and c"}};
  for (const auto& [keys, want] : cases) EXPECT_EQ(joinKeys(keys), want);
  // One warning comes out for each path, with the keys joined into a single phrase rather than a
  // warning per path and key.
  EXPECT_EQ(unreadWarnings({"x.md", "y.md"}, {"deps", "related"}, "a"),
            (std::vector<std::string>{"x.md: deps and related not checked for a: the file does not parse",
                                      "y.md: deps and related not checked for a: the file does not parse"}));
}

TEST(WriteFailure, ChangeRefusalsKeepTheFilePath) {
  storeApp s;
  // Wraps the inner error with the file path, so the first three cases differ in the inner error
  // alone.
  auto change = [](platform::Error inner) {
    return platform::Error::Make<ops::ChangeError>(".dornic/issues/a.md", std::move(inner));
  };
  // The message comes from the inner status error, the path from the wrapper, and the id in the
  // hint from the "a" passed to writeFailure.
  output::Error st = writeFailure(
      s.a(), issueIDs, "a",
      change(platform::Error::Make<issue::StatusError>("done", config::Category::Done, issue::ErrLeavesClosed)));
  EXPECT_EQ(st.Message, "status \"done\" is closed; only a reopen moves the issue out of it");
  EXPECT_EQ(st.Hint, "dornic reopen a --reason <text>");
  EXPECT_EQ(st.Path, ".dornic/issues/a.md");
  // The index counts from zero and is printed from one, so 1 becomes #2. The old text is quoted
  // again, which escapes the quotes inside it.
  output::Error rep = writeFailure(
      s.a(), issueIDs, "a", change(platform::Error::Make<ops::ReplacementError>(1, "old \"x\"", platform::New("not found"))));
  EXPECT_EQ(rep.Message, "--body-replace-old #2 \"old \\\"x\\\"\": not found");
  EXPECT_EQ(rep.Path, ".dornic/issues/a.md");
  // An inner error of no special kind keeps its own text, and Text() puts the path in front of it.
  output::Error other = writeFailure(s.a(), issueIDs, "a", change(platform::New("refused")));
  EXPECT_EQ(other.Text(), ".dornic/issues/a.md: refused");
  // Outside a ChangeError the kind decides.
  output::Error conflict = writeFailure(
      s.a(), noteIDs, "k", platform::Error::Make<nodestore::ConflictError>(".dornic/knowledge/k.md", "x", "y", "stale"));
  EXPECT_EQ(conflict.Code, "conflict");
  EXPECT_EQ(conflict.Hint, "dornic know show k");
}

TEST(WarnEffectsAt, CommentsUncheckedNotesAndLeftDirsInOrder) {
  storeApp s;
  nodestore::Effects fx;
  fx.DroppedComments.add(".dornic/issues/a.md");
  fx.DroppedComments.add(".dornic/issues/b.md");
  fx.UncheckedNotes.add(".dornic/knowledge");
  // The ending of the path picks the reason: k-one has no .md and is reported as an unreadable
  // directory, n.md as a file that does not parse.
  fx.UncheckedNotes.add(".dornic/knowledge/k-one");
  fx.UncheckedNotes.add(".dornic/knowledge/n.md");
  fx.LeftDirs.add({".dornic/issues/old", "directory not empty"});
  const std::map<std::string, std::string> moved = {{".dornic/issues/b.md", ".dornic/issues/c/b.md"}};
  warnEffectsAt(s.a(), "a", fx, &moved);
  EXPECT_EQ(s.a().writeWarnings,
            (std::vector<std::string>{
                ".dornic/issues/a.md: frontmatter comments are not kept; dornic writes frontmatter in canonical form",
                ".dornic/issues/c/b.md: frontmatter comments are not kept; dornic writes frontmatter in canonical form",
                ".dornic/knowledge: refs not checked for a: the directory cannot be read",
                ".dornic/knowledge/k-one: refs not checked for a: the directory cannot be read",
                ".dornic/knowledge/n.md: refs not checked for a: the file does not parse",
                ".dornic/issues/old: emptied directory not removed: directory not empty"}));
}

TEST(ConflictMarkerWarnings, OnePerMarkerOrOneForAnUnreadableFile) {
  storeApp s;
  testutil::WriteFile(s.dir / "c.md",
                      "---\nid: c\n---\n<<<<<<< ours\na\n=======\nb\n>>>>>>> theirs\n```\n<<<<<<< fenced\n```\n");
  EXPECT_EQ(conflictMarkerWarnings(s.a(), nodefile::ReadRegularFile, "c.md"),
            (std::vector<std::string>{
                "c.md:4: git conflict marker \"<<<<<<< ours\"; resolve the conflict and delete the markers",
                "c.md:6: git conflict marker \"=======\"; resolve the conflict and delete the markers",
                "c.md:8: git conflict marker \">>>>>>> theirs\"; resolve the conflict and delete the markers"}));
  // One byte over 1 MiB, 1048577 bytes, makes the read fail. That yields one warning that the
  // check did not happen, instead of an empty list that would look like no markers.
  testutil::WriteFile(s.dir / "big.md", std::string((1 << 20) + 1, 'x'));
  auto big = conflictMarkerWarnings(s.a(), nodefile::ReadRegularFile, "big.md");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_TRUE(big[0].starts_with("big.md: not checked for git conflict markers: ")) << big[0];
  EXPECT_EQ(big[0].find(s.dir.Path()), std::string::npos) << big[0];
}

TEST(WriteResult, SortedDataAndKVOrder) {
  output::Result r = writeResult("a", ".dornic/issues/a.md", "e1");
  EXPECT_EQ(r.Kind, "issue-write");
  // The JSON keys are in alphabetical order, while the text and the KV pairs go id, path, etag;
  // PATH is therefore pair 1.
  EXPECT_EQ(r.Data->dump(), R"({"etag":"e1","id":"a","path":".dornic/issues/a.md"})");
  EXPECT_EQ(r.Text, "id: a\npath: .dornic/issues/a.md\netag: e1\n");
  ASSERT_EQ(r.KV->size(), 1u);
  ASSERT_EQ((*r.KV)[0].Pairs.size(), 3u);
  EXPECT_EQ((*r.KV)[0].Pairs[1].Key, "PATH");
}

TEST(ReadTextInput, StdinFilesAndMissingFiles) {
  testutil::TempDir dir;
  // Relative names such as ./- and notes.md resolve against this directory from here on.
  inDirectory here(dir.Path());
  cmdline::Command cmd;
  cmd.Use = "create";
  std::istringstream in("from stdin");
  cmd.SetIn(&in);
  EXPECT_EQ(*readTextInput(cmd, "body-file", "-"), "from stdin");
  // A bare "-" means standard input even though a file of that name could exist; writing it as
  // "./-" reaches the file.
  testutil::WriteFile(dir / "-", "a file named dash");
  EXPECT_EQ(*readTextInput(cmd, "body-file", "./-"), "a file named dash");
  auto missing = readTextInput(cmd, "body-file", "notes.md");
  ASSERT_FALSE(missing);
  output::Error e = output::AsError(missing.error());
  EXPECT_EQ(e.Code, "not_found");
  EXPECT_EQ(e.Path, "notes.md");
  EXPECT_EQ(e.Message, "no such file");
  EXPECT_EQ(e.Hint, "dornic <command> --body-file -");
  // The directory exists but cannot be read as text, so the code is invalid and not not_found.
  auto dirRead = readTextInput(cmd, "body-file", ".");
  ASSERT_FALSE(dirRead);
  EXPECT_EQ(output::AsError(dirRead.error()).Code, "invalid");
}

TEST(BodyEdits, PairsCheckedAndPaired) {
  // Two old texts against one new text cannot be matched up, and the refusal ends in exit code 2.
  bodyEdits edits{{"a", "b"}, {"x"}, {}};
  auto bad = edits.checkPairs();
  ASSERT_FALSE(bad);
  output::Error e = output::AsError(bad.error());
  EXPECT_EQ(e.Message, "2 --body-replace-old and 1 --body-replace-new given; give them in pairs");
  EXPECT_EQ(e.ExitCode(), 2);
  edits.news.push_back("y");
  EXPECT_TRUE(edits.checkPairs());
  // Pairing goes by position: the second old text "b" gets the second new text "y".
  auto pairs = edits.replacements();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].Old, "b");
  EXPECT_EQ(pairs[1].New, "y");
}

TEST(NoteKindWrite, IssueIdsAndEmptyNoteGroups) {
  memoryApp m;
  noteKindWrite(m.a, issueIDs, {"a"});
  noteKindWrite(m.a, noteIDs, {"k"});
  // A Note write still adds a group, but an empty one, so the write is counted without its id
  // being taken for an issue id.
  EXPECT_EQ(m.a.writes, (std::vector<std::vector<std::string>>{{"a"}, {}}));
}

TEST(NodeVerbs, TheTwoRows) {
  EXPECT_EQ(issueVerbs().commandPath, "mv");
  EXPECT_EQ(issueVerbs().nounPhrase, "an issue");
  EXPECT_EQ(issueVerbs().refKeys, (std::vector<std::string>{"deps", "related"}));
  EXPECT_TRUE(issueVerbs().hasKV && issueVerbs().hasDropDeps && !issueVerbs().hasRefs);
  EXPECT_EQ(noteVerbs().commandPath, "know mv");
  EXPECT_EQ(noteVerbs().showCommand, "know show");
  EXPECT_EQ(noteVerbs().nounPhrase, "a Note");
  EXPECT_EQ(noteVerbs().refKeys, std::vector<std::string>{"superseded-by"});
  EXPECT_EQ(noteVerbs().kind, noteIDs);
  EXPECT_TRUE(!noteVerbs().hasKV && noteVerbs().hasRefs);
}

TEST(NodeRead, RelativePathsAndTheOperatingSystemPathInMessages) {
  storeApp s;
  const auto reader = nodestore::IssueReader(s.a().store->Config);
  // The unclosed bracket breaks the YAML itself; odd.md below is well-formed and merely has an
  // unknown status, which parseNodeFile lets through.
  testutil::WriteFile(s.dir / ".dornic/issues/bad.md", "---\nid: [\n---\n");
  testutil::WriteFile(s.dir / ".dornic/issues/odd.md", "---\ntitle: T\nstatus: nope\n---\n");
  auto bad = parseNodeFile(s.a(), reader, ".dornic/issues/bad.md");
  ASSERT_FALSE(bad);
  output::Error e = output::AsError(bad.error());
  EXPECT_EQ(e.Path, ".dornic/issues/bad.md");
  EXPECT_GT(e.Line, 0);
  EXPECT_EQ(e.Message.find(s.dir.Path()), std::string::npos) << e.Message;
  // readNodeFile hands a reading that does not parse back.
  auto tolerant = readNodeFile(s.a(), reader, ".dornic/issues/bad.md");
  ASSERT_TRUE(tolerant);
  EXPECT_FALSE(tolerant->Parse.empty());
  auto odd = parseNodeFile(s.a(), reader, ".dornic/issues/odd.md");
  ASSERT_TRUE(odd) << odd.error().Message();
  EXPECT_FALSE(odd->Fields.empty());
  auto missing = readNodeFile(s.a(), reader, ".dornic/issues/gone.md");
  ASSERT_FALSE(missing);
  e = output::AsError(missing.error());
  EXPECT_EQ(e.Path, ".dornic/issues/gone.md");
  // When the file cannot be read, the message names the absolute path while Path stays relative. A
  // parse failure, as above, keeps the absolute path out of the message.
  EXPECT_NE(e.Message.find(s.dir.Path() + "/.dornic/issues/gone.md"), std::string::npos) << e.Message;
  std::filesystem::create_directories(s.dir / ".dornic/issues/dir.md");
  auto dir = readNodeFile(s.a(), reader, ".dornic/issues/dir.md");
  ASSERT_FALSE(dir);
  EXPECT_TRUE(output::AsError(dir.error()).Message.starts_with("read " + s.dir.Path() + "/.dornic/issues/dir.md: "));
  // The leading "./" and the doubled slash are cleaned away before the result is compared, so
  // different spellings of a path give one form.
  EXPECT_EQ(absoluteIssuePath(s.a(), "./.dornic//issues/x.md"), s.dir.Path() + "/.dornic/issues/x.md");
}

}  // namespace
}  // namespace dornic::cli
