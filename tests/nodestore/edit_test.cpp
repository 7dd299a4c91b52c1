/*
 * Checks Edit from looking up a node to the bytes left on disk. The tests put an Issue in a fresh
 * GitStore, pass Edit a kind, an id, an etag and a change function, then compare the error, the
 * returned Written and the file itself. Together they pin the order of steps: resolve, read, match
 * the etag, call the change, encode, read again, gate the format, write. How much of Written is
 * filled shows how far a failed edit got.
 */
#include "nodestore/edit.h"

#include <gtest/gtest.h>

#include "nodefile/atomic_write.h"
#include "nodefile/etag.h"
#include "nodefile/hooks.h"
#include "nodestore/gitstore.h"
#include "store/store.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;

// The title is captured by value because the returned function outlives this call. An empty title
// is not refused here; that is left to Edit's validation.
ChangeFunc<issue::Issue> retitle(std::string title) {
  return [title](const issue::Issue& rec) -> platform::Result<issue::Issue> {
    issue::Issue out = rec;
    out.Title = title;
    return out;
  };
}

// Clears the re-check hook when a test that set it ends.
struct recheckHook {
  // beforeRecheck is shared by the whole process, and a hook may capture locals of its test by
  // reference. Declare the guard after those locals, so that it is destroyed before them.
  explicit recheckHook(std::function<void(const std::string&)> hook) { beforeRecheck = std::move(hook); }
  ~recheckHook() {
    // A function that does nothing rather than an empty std::function, since calling an empty one
    // throws std::bad_function_call.
    beforeRecheck = [](const std::string&) {};
  }
};

TEST(Edit, WritesTheChangedRecordCanonicallyUnderAMatchingOrEmptyEtag) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  auto k = Issues(st.s, gitstore::NodeResolver(st));

  Edited first = Edit(k, "x", nodefile::ETag(IssueText()), retitle("One"));
  ASSERT_FALSE(first.Err) << first.Err.Message();
  std::string now = st.Read(".dornic/issues/x.md");
  EXPECT_NE(now.find("title: One\n"), std::string::npos) << now;
  EXPECT_EQ(first.Written, (Written{"x", ".dornic/issues/x.md", nodefile::ETag(now), {}}));

  // An empty etag skips the comparison; the one used above would be stale by now.
  Edited second = Edit(k, "x", "", retitle("Two"));
  ASSERT_FALSE(second.Err) << second.Err.Message();
  EXPECT_EQ(second.Written.ETag, nodefile::ETag(st.Read(".dornic/issues/x.md")));
}

TEST(Edit, RunsOfCarriageReturnsBeforeALineFeedLeaveNoCRLFAndTheEtagOfTheFile) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  auto k = Issues(st.s, gitstore::NodeResolver(st));
  // Dropping one carriage return per line feed is not enough: a\r\r\nb would become a\r\nb and
  // still hold a CRLF. The third body has a carriage return with no line feed after it, and that
  // one must survive.
  for (std::string body : {"a\r\r\nb\n", "a\r\r\r\nb\r\n", "a\rb\n"}) {
    Edited got = Edit(k, "x", "", [&](const issue::Issue& rec) -> platform::Result<issue::Issue> {
      issue::Issue out = rec;
      out.Body = body;
      return out;
    });
    ASSERT_FALSE(got.Err) << got.Err.Message();
    std::string now = st.Read(".dornic/issues/x.md");
    EXPECT_EQ(now.find("\r\n"), std::string::npos) << now;
    EXPECT_EQ(got.Written.ETag, nodefile::ETag(now));
    // The etag handed back serves as the next if-match.
    EXPECT_FALSE(Edit(k, "x", got.Written.ETag, retitle("T")).Err);
  }
  // Reads what the last round left. Its closing retitle kept the body, so the lone carriage return
  // has come through two edits.
  EXPECT_NE(st.Read(".dornic/issues/x.md").find("\na\rb\n"), std::string::npos);
}

TEST(Edit, AStaleEtagFailsBeforeTheChangeIsCalled) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  int calls = 0;
  Edited got = Edit(Issues(st.s, gitstore::NodeResolver(st)), "x", "0123456789abcdef", [&](const issue::Issue& rec) {
    ++calls;
    return platform::Result<issue::Issue>(rec);
  });
  EXPECT_EQ(calls, 0);
  auto* c = platform::As<ConflictError>(got.Err);
  ASSERT_NE(c, nullptr) << got.Err.Message();
  std::string etag = nodefile::ETag(IssueText());
  EXPECT_EQ(c->IfMatch, "0123456789abcdef");
  EXPECT_EQ(c->ETag, etag);
  EXPECT_EQ(got.Err.Message(), ".dornic/issues/x.md: etag 0123456789abcdef does not match the file's etag " + etag +
                                   "; show the issue again");
  // The id and path are filled because the node is resolved before the etags are compared; the
  // etag stays empty because nothing was written.
  EXPECT_EQ(got.Written, (Written{"x", ".dornic/issues/x.md", "", {}}));
  EXPECT_EQ(st.Read(".dornic/issues/x.md"), IssueText());
}

TEST(Edit, ARefusedChangeComesBackAsTheVeryErrorWithTheNodeLocated) {
  GitStore st;
  st.Write(".dornic/issues-closed/x.md", IssueText({.status = "done"}));
  platform::Error refused = platform::New("refused");
  Edited got = Edit(Issues(st.s, gitstore::NodeResolver(st)), "x", "",
                    [&](const issue::Issue&) -> platform::Result<issue::Issue> { return platform::Fail(refused); });
  // Compares the error itself and not just its message: the change's own refusal must come back
  // without the path prefix that conflicts and format refusals carry.
  EXPECT_TRUE(got.Err == refused) << got.Err.Message();
  EXPECT_EQ(got.Written, (Written{"x", ".dornic/issues-closed/x.md", "", {}}));
}

// The re-read comes after encoding and before the format gate: a change made
// meanwhile is a conflict against the etag first read, and only an unchanged
// file meets the gate.
TEST(Edit, TheRecheckCatchesAChangeBeforeTheFormatGate) {
  struct Case {
    bool isChanged;
    std::string want;
  };
  const Case cases[] = {
      {true, ".dornic/issues/x.md: etag {first} does not match the file's etag {other}; show the issue again"},
      {false,
       ".dornic/issues/x.md: related needs store format 2, but the store declares format 1; ask the user before "
       "raising it for everyone: dornic upgrade --format 2"},
  };
  for (const Case& c : cases) {
    GitStore st;
    // Only the store value in memory is lowered. The change below adds related, which needs format
    // 2, so the gate would refuse the new text in both cases if it were reached.
    st.s.Config.Format = 1;
    st.Write(".dornic/issues/x.md", IssueText());
    std::string other = IssueText({.body = "another writer\n"});
    recheckHook hook([&](const std::string& path) {
      if (c.isChanged) testutil::WriteFile(path, other);
    });
    Edited got = Edit(Issues(st.s, gitstore::NodeResolver(st)), "x", "", [](const issue::Issue& rec) {
      issue::Issue out = rec;
      out.Related = {"y"};
      return platform::Result<issue::Issue>(out);
    });
    std::string want = c.want;
    if (c.isChanged) {
      // The etags depend on the file contents, so the table holds placeholders; {first} and
      // {other} are both 7 characters long.
      want.replace(want.find("{first}"), 7, nodefile::ETag(IssueText()));
      want.replace(want.find("{other}"), 7, nodefile::ETag(other));
      auto* conflict = platform::As<ConflictError>(got.Err);
      ASSERT_NE(conflict, nullptr) << got.Err.Message();
      // The caller gave no etag, so the conflict names the one Edit took at its first read.
      EXPECT_EQ(conflict->IfMatch, nodefile::ETag(IssueText()));
    }
    EXPECT_EQ(got.Err.Message(), want);
    EXPECT_EQ(st.Read(".dornic/issues/x.md"), c.isChanged ? other : IssueText());
  }
}

TEST(Edit, FailuresOfTheResolutionTheReadAndTheNewRecord) {
  GitStore st;
  st.Write(".dornic/issues/x.md", IssueText());
  st.Write(".dornic/issues/broken.md", "---\ntitle: [\n---\n");
  auto k = Issues(st.s, gitstore::NodeResolver(st));

  Edited noResolver = Edit(Issues(st.s), "x", "", retitle("T2"));
  EXPECT_TRUE(noResolver.Err == errNoResolver);
  EXPECT_EQ(noResolver.Written, Written{});
  EXPECT_EQ(noResolver.Err.Message(), "nodestore: the kind has no resolver");

  Edited unknown = Edit(k, "nope", "", retitle("T2"));
  EXPECT_TRUE(platform::Is(unknown.Err, tree::ErrNotFound)) << unknown.Err.Message();
  EXPECT_EQ(unknown.Written, Written{});

  // DiskResolver matches on the file name alone, so this node is located although its front matter
  // can't be parsed. The unknown id above never got a path, hence its empty Written.
  Edited broken = Edit(k, "broken", "", retitle("T2"));
  auto* fe = platform::As<FileError>(broken.Err);
  ASSERT_NE(fe, nullptr) << broken.Err.Message();
  EXPECT_EQ(fe->Path, ".dornic/issues/broken.md");
  EXPECT_GT(fe->Line, 0);
  EXPECT_FALSE(fe->IsValidation);
  EXPECT_EQ(broken.Written, (Written{"broken", ".dornic/issues/broken.md", "", {}}));

  Edited invalid = Edit(k, "x", "", retitle(""));
  fe = platform::As<FileError>(invalid.Err);
  ASSERT_NE(fe, nullptr) << invalid.Err.Message();
  EXPECT_TRUE(fe->IsValidation);
  EXPECT_EQ(st.Read(".dornic/issues/x.md"), IssueText());
}

TEST(Edit, ReportsDroppedCommentsAndRunsTheSyncHook) {
  GitStore st;
  std::string commented = IssueText();
  commented.insert(4, "# kept by hand\n");
  st.Write(".dornic/issues/x.md", commented);
  int syncs = 0;
  auto k = Issues(st.s, gitstore::NodeResolver(st)).WithSync([&] {
    ++syncs;
    return platform::Result<bool>(true);
  });
  // The etag must be that of the commented bytes, not of the canonical text. The title is T
  // already, so losing the comment is the only difference and the result equals IssueText().
  Edited got = Edit(k, "x", nodefile::ETag(commented), retitle("T"));
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(st.Read(".dornic/issues/x.md"), IssueText());
  EXPECT_EQ(got.Written.Effects.DroppedComments.Paths(), gitstore::V{".dornic/issues/x.md"});
  EXPECT_TRUE(got.Written.Effects.IsSynced);
  EXPECT_EQ(syncs, 1);
}

// A replace in place whose rename put the new bytes there stands when only
// the directory's sync failed after it: the edit succeeds, its Written
// holds the etag of the file as it is now, and the sync's failure comes
// back as the write's one placed failure. A rename that failed, and the
// same sync failing under an edit that moves the file to another root (a
// plan of several steps, undone as a whole), still fail with the file as it
// was.
TEST(Edit, AReplaceWhoseOnlyFailureIsTheDirectorySyncStands) {
  struct Case {
    std::string name;
    std::string status;     // the new status; "done" moves the file
    std::string failing;    // the hook that fails: "sync" or "rename"
    bool isStanding;
  };
  const Case cases[] = {
      {"directory not synced", "open", "sync", true},
      {"rename failed", "open", "rename", false},
      {"directory not synced in a move", "done", "sync", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GitStore st;
    st.Write(".dornic/issues/x.md", IssueText());
    auto k = Issues(st.s, std::make_shared<gitstore::DiskResolver>(
                              st.s.WorktreeRoot, gitstore::V{".dornic/issues", ".dornic/issues-closed"}));
    nodefile::ScopedHooks hooks;
    const std::string dornic = st / ".dornic";
    if (c.failing == "sync")
      hooks->syncDirectory = [dornic](const std::string& dir) -> platform::Result<> {
        // The prefix has no closing slash, so it matches issues and issues-closed alike and a move
        // meets the failure in either directory. Any other directory is synced for real.
        if (dir.starts_with(dornic + "/issues")) return platform::Fail(platform::Errno(EIO));
        return nodefile::SyncDir(dir);
      };
    else
      hooks->rename = [](const std::string&, const std::string&) {
        errno = EIO;
        return -1;
      };
    Edited got = Edit(k, "x", "", [&](const issue::Issue&) -> platform::Result<issue::Issue> {
      // Parses a whole new text instead of setting Status alone, because IssueText also adds the
      // closed and reason lines that go with done.
      auto out = issue::Parse("x.md", IssueText({.status = c.status}));
      if (out) out->Title = "Changed";
      return out;
    });
    if (c.isStanding) {
      ASSERT_FALSE(got.Err) << got.Err.Message();
      const std::string now = st.Read(".dornic/issues/x.md");
      EXPECT_NE(now.find("title: Changed\n"), std::string::npos) << now;
      Written want{"x", ".dornic/issues/x.md", nodefile::ETag(now), {}};
      // The failure is recorded in Effects while Err stays empty: the rename has already put the
      // new bytes in place, so a failed edit would misstate what is on disk.
      want.Effects.PlacedFailure =
          ".dornic/issues/x.md: written, but syncing the directory failed: input/output error";
      EXPECT_EQ(got.Written, want);
    } else {
      ASSERT_TRUE(got.Err);
      EXPECT_EQ(st.Read(".dornic/issues/x.md"), IssueText()) << got.Err.Message();
      EXPECT_FALSE(st.Has(".dornic/issues-closed/x.md"));
    }
  }
}

}  // namespace
}  // namespace dornic::nodestore
