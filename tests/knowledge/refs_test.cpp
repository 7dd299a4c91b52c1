/*
 * Exercises Refs of the form path or path#symbol, from their spelling to their upkeep. ValidateRef
 * judges the text alone, whereas Verify resolves each Ref in a real git working tree and returns a
 * Finding for each one that is broken or that a clone would lack. The remaining tests cover what
 * happens to Refs when a Note file moves or is removed; they work on path text and need no files.
 * VerifyTest builds a new repository for every test, and the function that asks git for ignored
 * paths is passed in, so tests can count its calls, make it fail or leave it out.
 */
#include "knowledge/refs.h"

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "gitx/ignore.h"
#include "platform/format.h"
#include "testutil/testutil.h"

namespace dornic::knowledge {
namespace {

NoteFile noteWith(std::string id, std::vector<std::string> refs) {
  NoteFile n{.ID = id, .Path = ".dornic/knowledge/" + id + ".md", .Note = {}};
  n.Note.Refs = std::move(refs);
  return n;
}

TEST(ValidateRef, AcceptsRelativePathsAndRefusesEveryOtherForm) {
  struct Case {
    std::string_view ref, want;  // want empty: valid
    // Whether the error must also match ErrEscapes, which lets a caller recognise an escape
    // without reading the message.
    bool escapes;
  };
  constexpr std::string_view hint = "escapes the working tree: write a path relative to its root";
  // The path is judged as text, without knowing the name of the root: docs/../../repo/x steps
  // above the root and is refused even if the root is called repo. One letter and a colon count as
  // a drive, but 1: and ab: do not. Control characters are looked for before escapes, so \x1f/..
  // gets the control character message. The length 17 keeps the zero byte in the view: 12
  // characters, the zero and 4 more.
  const Case cases[] = {
      {"src/main.cpp", "", false},
      {"src/main.cpp#Run", "", false},
      {"a#b#c", "", false},  // the symbol is "b#c"
      {"./docs/../src", "", false},
      {"docs/../../repo/x", "escapes the working tree", true},
      {"1:x", "", false},
      {"ab:x", "", false},
      {"", "names no path; write path or path#symbol", false},
      {"#", "names no path; write path or path#symbol", false},
      {"#symbol", "names no path; write path or path#symbol", false},
      {"src/main.cpp#", "has an empty symbol after #", false},
      {"/etc/passwd", hint, true},
      {"//server/share/x", hint, true},
      {"C:/x", hint, true},
      {"c:x", hint, true},
      {"Z:", hint, true},
      {"..", "escapes the working tree", true},
      {"../x#y", "escapes the working tree", true},
      {"a/../..", "escapes the working tree", true},
      {std::string_view("src/main.cpp\0.bak", 17), "holds a control character in its path", false},
      {"src/a\tb", "holds a control character in its path", false},
      {"src/a\x7f", "holds a control character in its path", false},
      {"\x1f/..", "holds a control character in its path", false},
      {"src/main.cpp#a\tb", "", false},  // only the path is held to it
  };
  for (const Case& c : cases) {
    auto got = ValidateRef(c.ref);
    if (c.want.empty()) {
      EXPECT_TRUE(got) << c.ref << ": " << got.error().Message();
      // An accepted Ref has no error to look at, so the checks below apply to refused ones only.
      continue;
    }
    ASSERT_FALSE(got) << c.ref;
    EXPECT_EQ(got.error().Message(), "ref " + platform::Quote(c.ref) + " " + std::string(c.want));
    EXPECT_EQ(platform::Is(got.error(), ErrEscapes), c.escapes) << c.ref;
  }
}

TEST(Finding, StringNamesTheLocationTheRefAndTheReason) {
  // Line is still 0 here, so the text has no line number. Quotes inside the Ref come out escaped.
  Finding f{.Code = KindBrokenRef, .NoteID = "n", .Path = ".dornic/knowledge/n.md", .Ref = "a \"b\"", .Message = "m"};
  EXPECT_EQ(f.String(), ".dornic/knowledge/n.md: ref \"a \\\"b\\\"\": m");
  f.Line = 7;
  EXPECT_EQ(f.String(), ".dornic/knowledge/n.md:7: ref \"a \\\"b\\\"\": m");
}

// A git working tree with ordinary, ignored, large and special files and
// links inside it, into the git directory, out of it and in a loop.
class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(root);
    testutil::InitRepo(root);
    testutil::WriteFile(root + "/.gitignore", "build/\n");
    testutil::WriteFile(root + "/src/main.cpp", "int HandleRequest(Request r);\n");
    testutil::WriteFile(root + "/.github/ci.yml", "on: push\n");
    testutil::WriteFile(root + "/build/out.log", "HandleRequest\n");
    // 1048577 is 1024 * 1024 + 1, one byte more than the 1 MiB up to which symbols are searched.
    testutil::WriteFile(root + "/big.txt", std::string(1048577, 'x'));
    std::filesystem::create_directory(root + "/docs");
    ::mkfifo((root + "/pipe").c_str(), 0644);
    testutil::WriteFile(outside / "secret.txt", "secret\n");
    // A relative link target is resolved from the directory of the link, here the root.
    std::filesystem::create_symlink("src/main.cpp", root + "/alias.cpp");
    std::filesystem::create_symlink(".git/HEAD", root + "/head");
    std::filesystem::create_symlink(outside / "secret.txt", root + "/out");
    std::filesystem::create_symlink("loop", root + "/loop");
  }

  // Asks git itself unless a test passes its own function. Both git directories are the same, as
  // in an ordinary repository; in a linked worktree they would differ.
  Repository repo(IgnoreFunc ignored = gitx::IgnoredPaths) {
    return {.WorktreeRoot = root, .GitDir = root + "/.git", .GitCommonDir = root + "/.git",
            .IgnoredPaths = std::move(ignored)};
  }

  // These must stay above root, whose initialiser uses tmp; members are initialised in the order
  // of their declaration.
  testutil::TempDir tmp, outside;
  std::string root = tmp / "repo";
};

TEST_F(VerifyTest, GivesTheVerdictOfEachRef) {
  struct Case {
    std::string ref;
    diagnose::Kind code;  // empty: no finding
    std::string message;
    bool inGitDir = false;
  };
  const std::string gitDir = "is inside the git directory, which a clone does not share";
  // A symbol is found as a case-sensitive piece of text, so handlerequest fails where Handle
  // passes. A path below a regular file reads as missing, like any absent file. Being in the git
  // directory is decided before existence, and being ignored replaces any verdict on the symbol. A
  // blocking open of a pipe without a writer would hang, so pipe#x must be refused by its file
  // type.
  const Case cases[] = {
      {"src/main.cpp", "", ""},
      {"src/main.cpp#HandleRequest", "", ""},
      {"src/main.cpp#Request r", "", ""},
      {"src/main.cpp#Handle", "", ""},  // inside a longer word
      {"./src/../src/main.cpp#(Request", "", ""},
      {"src/main.cpp#handlerequest", KindBrokenRef, "symbol \"handlerequest\" is not in the file"},
      {"alias.cpp#HandleRequest", "", ""},
      {"docs", "", ""},
      {"docs#x", KindBrokenRef, "is a directory; symbol \"x\" needs a file"},
      {".", "", ""},
      {".github/ci.yml", "", ""},
      {".gitignore#build", "", ""},
      {"big.txt", "", ""},
      {"big.txt#x", KindBrokenRef, "is larger than 1 MiB; symbol \"x\" is not searched"},
      {"pipe#x", KindBrokenRef, "is not a regular file; symbol \"x\" needs a file"},
      {"missing.md", KindBrokenRef, "no such file or directory"},
      {"src/main.cpp/x", KindBrokenRef, "no such file or directory"},
      {"loop", KindBrokenRef, "cannot be resolved: too many levels of symbolic links"},
      {"out", KindBrokenRef, "escapes the working tree through a symbolic link"},
      {"#x", KindBrokenRef, "names no path; write path or path#symbol"},
      {std::string("src/main.cpp\0gone", 17), KindBrokenRef, "holds a control character in its path"},
      {"../x", KindBrokenRef, "escapes the working tree"},
      {".git", KindUnsharedRef, gitDir, true},
      {"./.git/no-such-file", KindUnsharedRef, gitDir, true},
      {"head", KindUnsharedRef, gitDir, true},
      {"build/out.log#HandleRequest", KindUnsharedRef, "is ignored by git, so a clone does not have it"},
      {"build/out.log#not there", KindUnsharedRef, "is ignored by git, so a clone does not have it"},
  };
  std::vector<std::string> refs;
  for (const Case& c : cases) refs.push_back(c.ref);
  NoteFile note = noteWith("n", refs);
  auto got = Verify(repo(), {note});
  ASSERT_TRUE(got) << got.error().Message();

  std::vector<Finding> want;
  for (const Case& c : cases) {
    // Good Refs leave no trace in the result, so the expected list holds only the rest, in Ref
    // order.
    if (c.code.empty()) continue;
    want.push_back({.Code = c.code, .IsInGitDir = c.inGitDir, .NoteID = "n", .Path = note.Path, .Line = 0,
                    .Ref = c.ref, .Message = c.message});
  }
  // The sizes must match before the loop, because at() throws on an index past the end.
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got->at(i), want[i]) << want[i].Ref << "\n" << got->at(i).String();
}

TEST_F(VerifyTest, FindingsFollowNoteOrderAndCarryTheRefLines) {
  auto parsed = Parse(".dornic/knowledge/b.md", "---\ntitle: B\nrefs:\n  - src/main.cpp\n  - gone.md\n---\nbody\n");
  ASSERT_TRUE(parsed) << parsed.error().Message();
  NoteFile b{.ID = "b", .Path = ".dornic/knowledge/b.md", .Note = *parsed};
  auto got = Verify(repo(), {noteWith("a", {"x.md", "src/main.cpp#nope"}), b});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ(got->at(0).String(), ".dornic/knowledge/a.md: ref \"x.md\": no such file or directory");
  EXPECT_EQ(got->at(1).String(),
            ".dornic/knowledge/a.md: ref \"src/main.cpp#nope\": symbol \"nope\" is not in the file");
  EXPECT_EQ(got->at(2).String(), ".dornic/knowledge/b.md:5: ref \"gone.md\": no such file or directory");
}

TEST_F(VerifyTest, AsksTheIgnoreRulesOnceForTheResolvedRefsOnly) {
  std::vector<std::vector<std::string>> calls;
  // Records the paths and then asks git as usual, so the verdicts stay real. The directory it
  // receives must be the resolved root.
  auto counting = [&](const std::string& dir, const std::vector<std::string>& paths) {
    EXPECT_EQ(dir, std::filesystem::canonical(root).string());
    calls.push_back(paths);
    return gitx::IgnoredPaths(dir, paths);
  };
  auto got = Verify(repo(counting), {noteWith("a", {"./alias.cpp", "missing", "build/out.log"}),
                                     noteWith("b", {".git/HEAD", "src/main.cpp#x", "build/out.log"})});
  ASSERT_TRUE(got) << got.error().Message();
  // One query serves all Notes. It holds the resolved paths: alias.cpp becomes src/main.cpp and #x
  // is cut off. Refs that are missing or in the git directory are left out, while repeated paths
  // are kept.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"src/main.cpp", "build/out.log", "src/main.cpp", "build/out.log"}));
  // The five are missing, build/out.log once for each Note, .git/HEAD, and the symbol x, which
  // src/main.cpp does not contain.
  EXPECT_EQ(got->size(), 5u);

  calls.clear();
  // None of these Refs resolves to a path worth asking about, so the ignore function is not called
  // at all.
  ASSERT_TRUE(Verify(repo(counting), {noteWith("a", {"missing", ".git", "#x"}), noteWith("b", {})}));
  EXPECT_TRUE(calls.empty());

  // Without an ignore function an ignored file is an ordinary one.
  auto unchecked = Verify(repo(nullptr), {noteWith("a", {"build/out.log#HandleRequest"})});
  ASSERT_TRUE(unchecked);
  EXPECT_TRUE(unchecked->empty());
}

TEST_F(VerifyTest, OnlyAnUnresolvableRootAndAFailingIgnoreQueryEndIt) {
  auto failing = [](const std::string&, const std::vector<std::string>&) -> platform::Result<std::vector<std::string>> {
    return platform::Fail(platform::New("git check-ignore -z --stdin: boom"));
  };
  // The Ref has to be a good one, since the ignore function runs only when some path is left to
  // ask about.
  auto ignoreFails = Verify(repo(failing), {noteWith("a", {"src/main.cpp"})});
  ASSERT_FALSE(ignoreFails);
  EXPECT_EQ(ignoreFails.error().Message(), "find the git-ignored Refs: git check-ignore -z --stdin: boom");

  // A missing file behind a Ref is a Finding, but a missing root leaves nothing to judge against
  // and fails the whole call. The cause stays recognisable as ErrNotExist under the added path.
  Repository gone = repo();
  gone.WorktreeRoot = tmp / "no-such-root";
  auto noRoot = Verify(gone, {noteWith("a", {"src/main.cpp"})});
  ASSERT_FALSE(noRoot);
  EXPECT_EQ(noRoot.error().Message(),
            gone.WorktreeRoot + ": realpath " + gone.WorktreeRoot + ": no such file or directory");
  EXPECT_TRUE(platform::Is(noRoot.error(), platform::ErrNotExist));
}

TEST_F(VerifyTest, ReachesTheTreeThroughALinkedRootAndALinkedGitDir) {
  // The root and the git directory are given through links; Refs are judged
  // against the resolved places.
  std::string linkedRoot = tmp / "link";
  std::filesystem::create_symlink(root, linkedRoot);
  Repository r = repo();
  r.WorktreeRoot = linkedRoot;
  // The link head resolves into the real .git directory. Comparing it with the unresolved linked
  // path would not match, so the git directory has to be resolved too.
  r.GitDir = r.GitCommonDir = linkedRoot + "/.git";
  auto got = Verify(r, {noteWith("a", {"src/main.cpp#HandleRequest", "head", "build/out.log"})});
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_TRUE(got->at(0).IsInGitDir);
  EXPECT_EQ(got->at(1).Message, "is ignored by git, so a clone does not have it");

  // A git directory that holds the working tree would hold every Ref.
  r.GitDir = tmp.Path();
  r.GitCommonDir = "";
  // The root lies below tmp, so a bare prefix test would call src/main.cpp part of the git
  // directory. The empty result shows that such a directory is not held against the Ref.
  auto holding = Verify(r, {noteWith("a", {"src/main.cpp"})});
  ASSERT_TRUE(holding);
  EXPECT_TRUE(holding->empty());
}

TEST(RewriteRefs, MovesRefsToTheFileAndBelowItsChildrenDirectory) {
  const std::vector<std::string> refs = {
      "k/a.md", "k/a.md#Sym", "./k/a.md", "k//a.md#x#y", "k/a", "k/a/c.md#x",
      "k/a/d/e.md", "k/ab.md", "k/a.mdx", "k/abc/x.md", "#x", "src/main.cpp",
  };
  // The arguments are the old and new file, then the old and new children directory. Paths are
  // compared in cleaned form, so ./k/a.md and k//a.md match, and everything from the first # is
  // carried over. A match is the whole path or a path below the directory: k/ab.md, k/a.mdx and
  // k/abc/x.md merely share a prefix and stay.
  auto [moved, any] = RewriteRefs(refs, "k/a.md", "k/b.md", "k/a", "k/b");
  EXPECT_TRUE(any);
  EXPECT_EQ(moved, (std::vector<std::string>{"k/b.md", "k/b.md#Sym", "k/b.md", "k/b.md#x#y", "k/b", "k/b/c.md#x",
                                             "k/b/d/e.md", "k/ab.md", "k/a.mdx", "k/abc/x.md", "#x",
                                             "src/main.cpp"}));

  // This form moves Refs to the file only, so k/a/c.md#x keeps its old directory.
  auto [fileOnly, fileAny] = RewriteFileRefs(refs, "k/a.md", "x/a.md");
  EXPECT_TRUE(fileAny);
  EXPECT_EQ(fileOnly[0], "x/a.md");
  EXPECT_EQ(fileOnly[5], "k/a/c.md#x");

  auto [same, sameAny] = RewriteRefs({"src/main.cpp", "k/ab.md"}, "k/a.md", "k/b.md", "k/a", "k/b");
  EXPECT_FALSE(sameAny);
  EXPECT_EQ(same, (std::vector<std::string>{"src/main.cpp", "k/ab.md"}));
  // A Ref to the moved file counts as moved even when its text stays.
  EXPECT_TRUE(RewriteFileRefs({"k/a.md"}, "k/a.md", "k/a.md").second);
}

TEST(RefsBrokenByRemoval, ReportsTheNotesNamingTheFileOrItsChildrenWithThoseRefsOnly) {
  const std::string removed = ".dornic/knowledge/x.md";
  std::vector<NoteFile> notes = {
      noteWith("a", {"src/a.cpp", removed + "#Title", ".dornic/knowledge/x/child.md", ".dornic/knowledge/xy.md"}),
      noteWith("b", {"src/b.cpp"}),
      noteWith("x", {removed}),
      noteWith("c", {"./.dornic/knowledge/x"}),
  };
  // Only the file is passed; the children directory is its path without .md. Note x names itself
  // but is the one being removed, so it is not reported, and xy.md only shares a prefix. That
  // leaves a and c.
  auto got = RefsBrokenByRemoval(notes, removed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "a");
  EXPECT_EQ(got[0].Path, ".dornic/knowledge/a.md");
  // The returned Note holds just the affected Refs, in their original spelling and order, so
  // src/a.cpp is gone from it.
  EXPECT_EQ(got[0].Note.Refs, (std::vector<std::string>{removed + "#Title", ".dornic/knowledge/x/child.md"}));
  EXPECT_EQ(got[1].ID, "c");
  EXPECT_EQ(got[1].Note.Refs, (std::vector<std::string>{"./.dornic/knowledge/x"}));

  EXPECT_EQ(RefsNaming({"a.md", "d/e", "f"}, "a.md", ""), (std::vector<std::string>{"a.md"}));
}

}  // namespace
}  // namespace dornic::knowledge
