/*
 * Checks that an Issue file lies in the root its status calls for, .dornic/issues or
 * .dornic/issues-closed, and that the refs of the notes follow it when it moves. Edit reaches the
 * move through a change of the record, Relocate through a path alone, and both report the new
 * path, the etag and the side effects in Written. The failure tests pass a HookDisk through WithFS
 * to break one chosen step, then compare the files with what they held before: a failed move must
 * be undone, except where another writer has changed a file meanwhile.
 */
#include "nodestore/relocate.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "nodefile/etag.h"
#include "nodefile/lf_writer.h"
#include "nodestore/edit.h"
#include "nodestore/gitstore.h"

namespace dornic::nodestore {
namespace {

using gitstore::DiskResolver;
using gitstore::GitStore;
using gitstore::HookDisk;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::V;

// Searches both Issue roots, so one store can close an Issue and then find it again under
// issues-closed to reopen it.
std::shared_ptr<Resolver> resolverOf(const GitStore& st) {
  return std::make_shared<DiskResolver>(st.s.WorktreeRoot, V{".dornic/issues", ".dornic/issues-closed"});
}

// A change to the given status, closing or reopening as the status says.
ChangeFunc<issue::Issue> toStatus(std::string status) {
  // The record passed in is ignored: the result is parsed from a fresh IssueText, so fields other
  // than the status take that helper's defaults. This lets tests compare the written file with
  // IssueText({.status = ...}) byte for byte. The name x.md does not decide where the file goes;
  // that follows from the Issue being edited.
  return [status](const issue::Issue&) { return issue::Parse("x.md", IssueText({.status = status})); };
}

// The real disk as a file system that cannot move files.
class NoMoveDisk final : public nodefile::FS {
 public:
  // Every override hands its call to the real disk, so reads and writes succeed as usual and a
  // refusal can only come from the lack of a move. Adding a move here would defeat the one test
  // that uses this class.
  platform::Result<> CreateFile(const std::string& p, std::string_view c) override { return disk.CreateFile(p, c); }
  platform::Result<nodefile::FileInfo> Lstat(const std::string& p) override { return disk.Lstat(p); }
  platform::Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& d) override { return disk.ReadDir(d); }
  platform::Result<std::string> ReadRegularFile(const std::string& p) override { return disk.ReadRegularFile(p); }
  platform::Result<> ReplaceFile(const std::string& p, std::string_view c) override { return disk.ReplaceFile(p, c); }
  platform::Result<nodefile::FileInfo> Stat(const std::string& p) override { return disk.Stat(p); }
  // A member and not a base class: deriving from Disk would bring along whatever else Disk can do.
  nodefile::Disk disk;
};

TEST(Relocation, ClosingMovesOnlyTheFileAndRewritesTheNotesNamingIt) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  st.Write(".dornic/issues/a/b.md", IssueText());
  // The fragment #Log must survive the rewrite in both directions, and src/x.cc, which names no
  // Issue, must stay as it is.
  st.Write(".dornic/knowledge/n1.md", NoteText({.refs = {".dornic/issues/a/b.md#Log", "src/x.cc"}}));
  std::string commented = NoteText({.refs = {"./.dornic/issues/a/b.md"}});
  // Offset 4 is just past the opening "---" and its newline, so the comment lands inside the front
  // matter. Rewriting the ref writes the front matter anew without it, which is why n2.md is
  // expected in DroppedComments. The leading "./" of its ref goes as well.
  commented.insert(4, "# by hand\n");
  st.Write(".dornic/knowledge/n2.md", commented);
  // The open bracket makes this front matter unparsable, so its refs cannot be known. The close
  // still succeeds and lists the note in UncheckedNotes.
  st.Write(".dornic/knowledge/n3.md", "---\ntitle: [\n---\n");
  auto k = Issues(st.s, resolverOf(st));

  Edited closed = Edit(k, "b", "", toStatus("done"));
  ASSERT_FALSE(closed.Err) << closed.Err.Message();
  EXPECT_FALSE(st.Has(".dornic/issues/a/b.md"));
  EXPECT_FALSE(st.Has(".dornic/issues/a")) << "the emptied directory is removed";
  EXPECT_TRUE(st.Has(".dornic/issues/a.md"));
  EXPECT_EQ(st.Read(".dornic/issues-closed/a/b.md"), IssueText({.status = "done"}));
  EXPECT_EQ(closed.Written.ID, "b");
  EXPECT_EQ(closed.Written.Path, ".dornic/issues-closed/a/b.md");
  EXPECT_EQ(closed.Written.ETag, nodefile::ETag(IssueText({.status = "done"})));
  EXPECT_EQ(st.Read(".dornic/knowledge/n1.md"), NoteText({.refs = {".dornic/issues-closed/a/b.md#Log", "src/x.cc"}}));
  EXPECT_EQ(st.Read(".dornic/knowledge/n2.md"), NoteText({.refs = {".dornic/issues-closed/a/b.md"}}));
  EXPECT_EQ(closed.Written.Effects.DroppedComments.Paths(), V{".dornic/knowledge/n2.md"});
  EXPECT_EQ(closed.Written.Effects.UncheckedNotes.Paths(), V{".dornic/knowledge/n3.md"});
  EXPECT_TRUE(closed.Written.Effects.LeftDirs.Dirs().empty());

  // The etag returned by the close is passed back as the precondition here, so the edit goes
  // through only if it matches the bytes at the new path.
  Edited reopened = Edit(k, "b", closed.Written.ETag, toStatus("open"));
  ASSERT_FALSE(reopened.Err) << reopened.Err.Message();
  EXPECT_EQ(reopened.Written.Path, ".dornic/issues/a/b.md");
  EXPECT_FALSE(st.Has(".dornic/issues-closed/a"));
  EXPECT_TRUE(st.Has(".dornic/issues-closed")) << "a root is never removed";
  EXPECT_EQ(st.Read(".dornic/knowledge/n1.md"), NoteText({.refs = {".dornic/issues/a/b.md#Log", "src/x.cc"}}));
}

TEST(Relocation, WhatStaysWhereItIs) {
  GitStore st;
  // A status of done would send an Issue to issues-closed, as in the other tests; the standing
  // flag keeps this one in place.
  st.Write(".dornic/issues/standing.md", IssueText({.status = "done", .standing = true}));
  st.Write(".dornic/knowledge/n.md", NoteText());
  auto k = Issues(st.s, resolverOf(st));
  Edited standing =
      Edit(k, "standing", "", [](const issue::Issue& rec) { return platform::Result<issue::Issue>(rec); });
  ASSERT_FALSE(standing.Err) << standing.Err.Message();
  EXPECT_EQ(standing.Written.Path, ".dornic/issues/standing.md");

  // Notes have a single root, so an edit that changes nothing must leave the path alone.
  Edited note = Edit(Notes(st.s, std::make_shared<DiskResolver>(st.s.WorktreeRoot, V{".dornic/knowledge"})), "n", "",
                     [](const knowledge::Note& rec) { return platform::Result<knowledge::Note>(rec); });
  ASSERT_FALSE(note.Err) << note.Err.Message();
  EXPECT_EQ(note.Written.Path, ".dornic/knowledge/n.md");

  // Below format 7 there is one Issue root and no home.
  GitStore old;
  old.s.Config.Format = 6;
  old.Write(".dornic/issues/x.md", IssueText({.status = "done"}));
  Edited closed = Edit(Issues(old.s, resolverOf(old)), "x", "", toStatus("done"));
  ASSERT_FALSE(closed.Err) << closed.Err.Message();
  EXPECT_EQ(closed.Written.Path, ".dornic/issues/x.md");
  // The resolver above still lists issues-closed, so the format must be what prevents the move.
  // Relocate is asked as well, since it comes to the same decision without an edit.
  auto moved = Relocate(Issues(old.s), old / ".dornic/issues/x.md");
  ASSERT_TRUE(moved) << moved.error().Message();
  EXPECT_FALSE(moved->IsMoved);
}

// The change touches only the title. The status was done beforehand, so the move depends on where
// the file lies against its status, not on a change of status.
TEST(Relocation, AnyEditMovesAnIssueLyingInTheWrongRoot) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText({.status = "done"}));
  Edited got = Edit(Issues(st.s, resolverOf(st)), "x", "", [](const issue::Issue& rec) {
    issue::Issue out = rec;
    out.Title = "Renamed";
    return platform::Result<issue::Issue>(out);
  });
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Written.Path, ".dornic/issues-closed/x.md");
  EXPECT_EQ(got.Written.ETag, nodefile::ETag(st.Read(".dornic/issues-closed/x.md")));
  EXPECT_FALSE(st.Has(".dornic/issues/x.md"));
  EXPECT_TRUE(st.Has(".dornic/issues")) << "a root is never removed";
}

TEST(Relocation, AFileAtTheNewPathRefusesTheMoveAndChangesNothing) {
  GitStore st;
  st.Write(".dornic/issues/b.md", IssueText());
  st.Write(".dornic/issues-closed/b.md", "someone else's\n");
  Edited got = Edit(Issues(st.s, resolverOf(st)), "b", "", toStatus("done"));
  auto* fe = platform::As<FileError>(got.Err);
  ASSERT_NE(fe, nullptr) << got.Err.Message();
  EXPECT_EQ(got.Err.Message(), ".dornic/issues-closed/b.md: a file is already here, so issue b cannot move to it");
  // Written still tells the ID and the old path, but the etag is empty and there are no effects,
  // because nothing was written.
  EXPECT_EQ(got.Written, (Written{"b", ".dornic/issues/b.md", "", {}}));
  EXPECT_EQ(st.Read(".dornic/issues/b.md"), IssueText());
  EXPECT_EQ(st.Read(".dornic/issues-closed/b.md"), "someone else's\n");
}

TEST(Relocation, AFailedMoveRemovesOnlyTheDirectoriesItMade) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  st.Write(".dornic/issues/a/b.md", IssueText());
  st.Write(".dornic/issues/a/b/c.md", IssueText());
  // Half of the target directory exists beforehand, so the cleanup has to tell issues-closed/a,
  // which was there, from issues-closed/a/b, which came with the move.
  std::filesystem::create_directories(st / ".dornic/issues-closed/a");
  auto disk = std::make_shared<HookDisk>();
  // Makes the target's directory and then fails, leaving issues-closed/a/b behind for the cleanup
  // to find.
  disk->onMove = [](const std::string& to) {
    std::filesystem::create_directories(platform::Dir(to));
    return gitstore::ioFailure(to);
  };
  Edited got = Edit(Issues(st.s, resolverOf(st)).WithFS(disk), "c", "", toStatus("done"));
  auto* fe = platform::As<FileError>(got.Err);
  ASSERT_NE(fe, nullptr) << got.Err.Message();
  // The error is filed under the old path, where the Issue still lies, while its text names the
  // target that could not be written.
  EXPECT_EQ(fe->Path, ".dornic/issues/a/b/c.md");
  EXPECT_EQ(fe->Text, "write .dornic/issues-closed/a/b/c.md: input/output error");
  EXPECT_FALSE(st.Has(".dornic/issues-closed/a/b"));
  EXPECT_TRUE(st.Has(".dornic/issues-closed/a")) << "a directory the move did not make stays";
  EXPECT_EQ(st.Read(".dornic/issues/a/b/c.md"), IssueText());
}

TEST(Relocation, AFailedWriteAtTheNewPathMovesTheFileBack) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  st.Write(".dornic/issues/a/b.md", IssueText());
  auto disk = std::make_shared<HookDisk>();
  // Only the write at the new path fails. The file has been moved there by then, so the undo must
  // move it back and remove the directory made for it.
  disk->onReplace = [&](const std::string& path) -> platform::Result<> {
    if (path == st / ".dornic/issues-closed/a/b.md") return gitstore::ioFailure(path);
    return {};
  };
  Edited got = Edit(Issues(st.s, resolverOf(st)).WithFS(disk), "b", "", toStatus("done"));
  auto* fe = platform::As<FileError>(got.Err);
  ASSERT_NE(fe, nullptr) << got.Err.Message();
  EXPECT_EQ(got.Err.Message(), ".dornic/issues/a/b.md: write .dornic/issues-closed/a/b.md: input/output error");
  EXPECT_EQ(st.Read(".dornic/issues/a/b.md"), IssueText());
  EXPECT_FALSE(st.Has(".dornic/issues-closed/a"));
}

TEST(Relocation, ANoteChangedAfterPlanningUndoesEverything) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  st.Write(".dornic/issues/a/b.md", IssueText());
  std::string n1 = NoteText({.refs = {".dornic/issues/a/b.md"}});
  st.Write(".dornic/knowledge/n1.md", n1);
  st.Write(".dornic/knowledge/n2.md", NoteText({.refs = {".dornic/issues/a/b.md"}}));
  std::string theirs = NoteText({.refs = {".dornic/issues/a/b.md"}, .body = "theirs\n"});
  auto disk = std::make_shared<HookDisk>();
  std::string newPath = st / ".dornic/issues-closed/a/b.md";
  // The write of the Issue at its new path serves as the moment for the other writer: the notes
  // have been planned, but n2.md has not been rewritten yet. Returning success lets that write go
  // on, so the conflict comes from n2.md alone.
  disk->onReplace = [&](const std::string& path) -> platform::Result<> {
    if (path == newPath) st.Write(".dornic/knowledge/n2.md", theirs);
    return {};
  };
  Edited got = Edit(Issues(st.s, resolverOf(st)).WithFS(disk), "b", "", toStatus("done"));
  auto* c = platform::As<ConflictError>(got.Err);
  ASSERT_NE(c, nullptr) << got.Err.Message();
  EXPECT_EQ(got.Err.Message(), ".dornic/knowledge/n2.md: changed since this command read it; run the command again");
  EXPECT_EQ(st.Read(".dornic/issues/a/b.md"), IssueText());
  EXPECT_FALSE(st.Has(".dornic/issues-closed/a"));
  EXPECT_EQ(st.Read(".dornic/knowledge/n1.md"), n1);
  // Their version still names .dornic/issues/a/b.md, which is right again once the Issue is back
  // there.
  EXPECT_EQ(st.Read(".dornic/knowledge/n2.md"), theirs);
}

// An undo never overwrites a file that another writer changed after this
// call wrote it: the file stays as they left it, the failure says so, and
// the move back still runs.
TEST(Relocation, RollbackLeavesAloneWhatAnotherWriterChanged) {
  struct Case {
    std::string victim;  // changed by another writer just before the failing write
    std::string wantAtOld;
  };
  const std::string theirs = "theirs\n";
  // In the first case the note is skipped by the undo and the Issue gets its old text back at its
  // old path. In the second the Issue itself was changed at its new path, so the move back carries
  // the other writer's bytes with it, and n1.md is restored as usual.
  const Case cases[] = {
      {".dornic/knowledge/n1.md", IssueText()},
      {".dornic/issues-closed/b.md", theirs},
  };
  for (const Case& c : cases) {
    GitStore st;
    st.Write(".dornic/issues/b.md", IssueText());
    std::string n1 = NoteText({.refs = {".dornic/issues/b.md"}});
    st.Write(".dornic/knowledge/n1.md", n1);
    st.Write(".dornic/knowledge/n2.md", NoteText({.refs = {".dornic/issues/b.md"}}));
    auto disk = std::make_shared<HookDisk>();
    disk->onReplace = [&](const std::string& path) -> platform::Result<> {
      // Failing at n2.md comes late enough that the Issue and n1.md have both been written, so
      // each has something to undo.
      if (path != st / ".dornic/knowledge/n2.md") return {};
      st.Write(c.victim, theirs);
      return gitstore::ioFailure(path);
    };
    Edited got = Edit(Issues(st.s, resolverOf(st)).WithFS(disk), "b", "", toStatus("done"));
    auto* fe = platform::As<FileError>(got.Err);
    ASSERT_NE(fe, nullptr) << got.Err.Message();
    EXPECT_EQ(fe->Path, ".dornic/issues/b.md") << c.victim;
    // The first failure comes first in the text and the rollback's own trouble follows it, so
    // neither hides the other.
    EXPECT_NE(fe->Text.find("write .dornic/knowledge/n2.md: input/output error; rolling back: " + c.victim +
                            ": changed since the rewrite; left as it is"),
              std::string::npos)
        << fe->Text;
    EXPECT_EQ(st.Read(".dornic/issues/b.md"), c.wantAtOld) << c.victim;
    EXPECT_FALSE(st.Has(".dornic/issues-closed/b.md")) << c.victim;
    EXPECT_EQ(st.Read(".dornic/knowledge/n1.md"), c.victim.ends_with("n1.md") ? theirs : n1);
  }
}

TEST(Relocate, MovesAnIssueInTheWrongRootWithTheEtagOfTheBytesWritten) {
  GitStore st;
  std::string crlf;
  // Puts a carriage return before each newline, so "body\r\r\n" becomes "body\r\r\r\n". The text
  // on disk then differs from what the conversion writes, and an etag taken from the bytes read
  // would not match the file.
  for (char ch : IssueText({.status = "done", .body = "body\r\r\n"})) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  st.Write(".dornic/issues/x.md", crlf);
  st.Write(".dornic/knowledge/n.md", NoteText({.refs = {".dornic/issues/x.md"}}));
  auto got = Relocate(Issues(st.s), st / ".dornic/issues/x.md");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->IsMoved);
  EXPECT_EQ(got->Written.Path, ".dornic/issues-closed/x.md");
  std::string now = st.Read(".dornic/issues-closed/x.md");
  EXPECT_EQ(now, nodefile::ConvertedContent(crlf));
  EXPECT_EQ(got->Written.ETag, nodefile::ETag(now)) << "an etag handed back as if-match must match";
  EXPECT_EQ(st.Read(".dornic/knowledge/n.md"), NoteText({.refs = {".dornic/issues-closed/x.md"}}));
  EXPECT_TRUE(got->Written.Effects.DroppedComments.Paths().empty());
}

TEST(Relocate, MovesNothingWhenNothingNeedsMoving) {
  GitStore st;
  st.Write(".dornic/issues/open.md", IssueText());
  st.Write(".dornic/issues/broken.md", "---\nstatus: [\n---\n");
  st.Write(".dornic/issues/unknown.md", IssueText({.status = "someday"}));
  // Four reasons to stay: an open Issue in its right root, front matter that does not parse, a
  // status that is not known, and no file at all. Each is a success with an empty Written, not an
  // error.
  for (std::string rel :
       {".dornic/issues/open.md", ".dornic/issues/broken.md", ".dornic/issues/unknown.md", ".dornic/issues/gone.md"}) {
    auto got = Relocate(Issues(st.s), st / rel);
    ASSERT_TRUE(got) << rel << ": " << got.error().Message();
    EXPECT_FALSE(got->IsMoved) << rel;
    EXPECT_EQ(got->Written, Written{}) << rel;
  }
  EXPECT_EQ(st.Read(".dornic/issues/unknown.md"), IssueText({.status = "someday"}));
}

TEST(Relocate, AFileSystemThatCannotMoveRefusesBeforeAnythingChanges) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText({.status = "done"}));
  // The Issue is done but lies in the open root, so a move is needed and the lack of one cannot go
  // unnoticed.
  auto got = Relocate(Issues(st.s).WithFS(std::make_shared<NoMoveDisk>()), st / ".dornic/issues/x.md");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            ".dornic/issues/x.md: moving it to .dornic/issues-closed/x.md: the file system cannot move a node file to "
            "another root");
  EXPECT_NE(platform::As<FileError>(got.error()), nullptr);
  EXPECT_TRUE(st.Has(".dornic/issues/x.md"));
}

TEST(Relocate, AnEmptiedDirectoryLeftBehindIsReportedUnlessTheRemovalIsDeferred) {
  struct Case {
    platform::Error err;
    V want;
  };
  // The deferral is wrapped once here and again in the hook's path error, so it must be recognised
  // through both layers. The other case yields one line: the directory, a tab, then the reason.
  const Case cases[] = {
      {platform::Wrap(nodefile::ErrRemovalDeferred, "staged"), {}},
      {platform::Errno(EACCES), {".dornic/issues/a\tremove .dornic/issues/a: permission denied"}},
  };
  for (const Case& c : cases) {
    GitStore st;
    st.Write(".dornic/issues/a/b.md", IssueText({.status = "done"}));
    st.Write(".dornic/issues/a.md", IssueText());
    auto disk = std::make_shared<HookDisk>();
    disk->onRemoveDir = [&](const std::string& dir) -> platform::Result<> {
      return platform::Fail(platform::MakePathError("remove", dir, c.err));
    };
    auto got = Relocate(Issues(st.s).WithFS(disk), st / ".dornic/issues/a/b.md");
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_TRUE(got->IsMoved);
    // The hook never removes the directory, so it stays in both cases and only the report differs.
    // Neither failure undoes the move.
    EXPECT_TRUE(st.Has(".dornic/issues/a"));
    EXPECT_EQ(got->Written.Effects.LeftDirs.text, c.want.empty() ? "" : c.want.front()) << c.err.Message();
  }
}

}  // namespace
}  // namespace dornic::nodestore
