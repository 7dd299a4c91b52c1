/*
 * Drives Create for issues and notes on real directory trees, checking where the new file lands,
 * what the result reports and what a refusal leaves on disk. Build callbacks run in the middle of
 * a create, so tests use them to change the store between its planning and its write; hooks go
 * further and fail or observe single file operations. A stubbed claims lookup and a counting disk
 * show whether a decision came from the lookup or from loading the tree. The last tests watch the
 * store's write lock and let a second writer move a parent while a create is running.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nodefile/atomic_write.h"
#include "nodefile/etag.h"
#include "nodefile/hooks.h"
#include "nodestore/fixture.h"
#include "nodestore/gitstore.h"
#include "nodestore/kind.h"
#include "nodestore/move.h"

namespace dornic::nodestore {
namespace {

using testing::CountingDisk;
using testing::IssueFile;
using testing::MapResolver;
using testing::Messages;
using testing::NoteFile;
using testing::StoreDir;
using V = std::vector<std::string>;

// The path given here is only a label for parsing; the place of the new file follows from the id
// and parent passed to Create.
platform::Result<issue::Issue> anIssue() { return issue::Parse("x.md", IssueFile()); }
platform::Result<knowledge::Note> aNote() { return knowledge::Parse("x.md", NoteFile()); }

// The message of a failed create, or "" when it succeeded.
template <class R>
std::string failure(const R& r) {
  return r ? "" : r.error().Message();
}

TEST(Create, ATopLevelIssueGoesInTheFirstRoot) {
  StoreDir st;
  auto made = Issues(st.s).Create("new-one", "", anIssue);
  ASSERT_TRUE(made) << made.error().Message();
  // The tag and the bytes on disk equal the fixture that anIssue parsed, so the record goes
  // through parsing and writing unchanged.
  EXPECT_EQ(made->Written, (Written{"new-one", ".dornic/issues/new-one.md", nodefile::ETag(IssueFile()), {}}));
  EXPECT_TRUE(made->Problems.empty());
  EXPECT_EQ(testutil::ReadFile(st / ".dornic/issues/new-one.md"), IssueFile());
}

TEST(Create, AChildGoesInTheFirstRootMirroringItsParentsPlace) {
  StoreDir st;
  st.Write(".dornic/issues/p.md", IssueFile());
  st.Write(".dornic/issues-closed/q.md", IssueFile("aliases: [qq]\n", "done"));
  st.Write(".dornic/issues-closed/q/r.md", IssueFile("", "done"));
  struct Case {
    std::string id, parent, want;
  };
  // Parents resolve by id, by alias and without regard to case: "qq" finds q, and "R" finds r.
  // Both q and r lie in the closed root, yet their children go to the same relative place in the
  // open one, so issues-closed/q/r.md gives issues/q/r/c4.md.
  const Case cases[] = {
      {"c1", "p", ".dornic/issues/p/c1.md"},
      {"c2", "q", ".dornic/issues/q/c2.md"},
      {"c3", "qq", ".dornic/issues/q/c3.md"},
      {"c4", "R", ".dornic/issues/q/r/c4.md"},
  };
  auto k = Issues(st.s);
  for (const Case& c : cases) {
    auto made = k.Create(c.id, c.parent, anIssue);
    ASSERT_TRUE(made) << c.id << ": " << made.error().Message();
    EXPECT_EQ(made->Written.Path, c.want) << c.id;
    EXPECT_TRUE(testutil::Exists(st / c.want)) << c.id;
  }
}

TEST(Create, TheSyncHookRunsOnlyForATopLevelNode) {
  StoreDir st;
  int calls = 0;
  auto k = Notes(st.s).WithSync([&] {
    ++calls;
    return platform::Result<bool>(true);
  });
  auto top = k.Create("top", "", aNote);
  ASSERT_TRUE(top) << top.error().Message();
  EXPECT_TRUE(top->Written.Effects.IsSynced);
  EXPECT_EQ(calls, 1);
  // A child leaves the count at 1 and its effects empty, so the hook was not even asked.
  auto child = k.Create("child", "top", aNote);
  ASSERT_TRUE(child) << child.error().Message();
  EXPECT_EQ(child->Written.Path, ".dornic/knowledge/top/child.md");
  EXPECT_EQ(child->Written.Effects, Effects{});
  EXPECT_EQ(calls, 1);

  platform::Error boom = platform::New("agents block unwritable");
  // A failing sync does not undo the create: the node stays on disk and the result is a success
  // that carries the error in its effects.
  auto failing = Notes(st.s).WithSync([&] { return platform::Result<bool>(platform::Fail(boom)); });
  auto made = failing.Create("other", "", aNote);
  ASSERT_TRUE(made) << made.error().Message();
  EXPECT_EQ(made->Written.ID, "other");
  EXPECT_EQ(made->Written.ETag, nodefile::ETag(NoteFile()));
  EXPECT_EQ(made->Written.Effects.SyncFailure, boom);
  EXPECT_FALSE(made->Written.Effects.IsSynced);
  EXPECT_TRUE(testutil::Exists(st / ".dornic/knowledge/other.md"));
}

TEST(Create, RefusesEveryNameTheTreeHolds) {
  StoreDir st;
  // Each file holds a name in a different way: a.md by id and alias, x.md inside a directory that
  // has no gone.md beside it, dup.md in both roots at once, and broken.md through an aliases line
  // in front matter that does not parse. Names of nodes left out of the tree still count as taken.
  st.Write(".dornic/issues/a.md", IssueFile("aliases: [old]\n"));
  st.Write(".dornic/issues/gone/x.md", IssueFile());
  st.Write(".dornic/issues/dup.md", IssueFile());
  st.Write(".dornic/issues-closed/dup.md", IssueFile("", "done"));
  st.Write(".dornic/issues/broken.md", "---\ntitle: [x\naliases: [y]\n---\n");
  struct Case {
    std::string id, want;
  };
  const Case cases[] = {
      {"a", ".dornic/issues/a.md: id \"a\" is already taken by issue a"},
      {"old", ".dornic/issues/a.md: id \"old\" is already an alias of issue a"},
      {"x", ".dornic/issues/gone/x.md: id \"x\" is already taken by this file, inside the orphan directory "
            ".dornic/issues/gone"},
      {"dup", ".dornic/issues-closed/dup.md: id \"dup\" is already taken by this file, left out for the duplicate id "
              "\"dup\""},
      {"y", ".dornic/issues/broken.md: id \"y\" may be an alias of issue broken, whose file does not parse: fix it "
            "first"},
  };
  auto k = Issues(st.s);
  for (const Case& c : cases) {
    // Shows that a taken name is refused before the build callback runs, so no record is made for
    // an id that cannot be used.
    bool isBuilt = false;
    auto made = k.Create(c.id, "", [&] {
      isBuilt = true;
      return anIssue();
    });
    EXPECT_EQ(failure(made), c.want) << c.id;
    ASSERT_FALSE(made);
    EXPECT_NE(platform::As<ExistsError>(made.error()), nullptr) << c.id;
    EXPECT_FALSE(isBuilt) << c.id;
  }
  // The error is kept in a variable because As hands back a pointer into it, which must not
  // outlive it. For an alias, ID is the name asked for and Holder the node that owns it.
  platform::Error takenErr = k.Create("old", "", anIssue).error();
  auto* taken = platform::As<ExistsError>(takenErr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->ID, "old");
  EXPECT_EQ(taken->Holder, "a");
}

TEST(Create, FailuresBeforeTheWriteLeaveTheDiskUntouched) {
  StoreDir st;
  st.Write(".dornic/issues/p.md", IssueFile());
  platform::Error buildFailed = platform::New("no title given");
  struct Case {
    std::string name, id, parent;
    Kind<issue::Issue>::BuildFunc build;
    std::string want;
  };
  const Case cases[] = {
      {"invalid id", "Bad", "", anIssue, "invalid id \"Bad\": upper-case letter \"B\"; ids are lower-case"},
      {"unknown parent", "n", "nope", anIssue, "id \"nope\" not found"},
      {"build fails", "n", "", [&] { return platform::Result<issue::Issue>(platform::Fail(buildFailed)); },
       "no title given"},
      {"record breaks its rules", "n", "", [] { return platform::Result<issue::Issue>(issue::Issue{}); },
       ".dornic/issues/n.md: title is required; status is required; use one of [open active parked done dropped]; "
       "type is required; use one of [bug feature task chore]; created is required"},
      {"parent removed meanwhile", "n", "p",
       [&] {
         // Create has already resolved p when build runs, as the message naming its file shows.
         // Removing it here proves that the parent is looked at again afterwards; without that,
         // n.md would land in a directory with no node file.
         std::filesystem::remove(st / ".dornic/issues/p.md");
         return anIssue();
       },
       ".dornic/issues/p.md: lstat .dornic/issues/p.md: no such file or directory"},
  };
  auto k = Issues(st.s);
  for (const Case& c : cases) {
    auto made = k.Create(c.id, c.parent, c.build);
    EXPECT_EQ(failure(made), c.want) << c.name;
    // Both possible places are checked in each case, the top level and below p, so a file written
    // to the wrong one is noticed too.
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/n.md")) << c.name;
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/p/n.md")) << c.name;
    if (made) continue;
    if (c.name == "build fails") {
      EXPECT_EQ(made.error(), buildFailed);
    }
    // Some of these failures are of other types. Where a FileError does come back, the validation
    // flag must tell a record that breaks its rules from trouble with the files, such as the
    // parent that vanished.
    if (auto* fe = platform::As<FileError>(made.error())) {
      EXPECT_EQ(fe->IsValidation, c.name == "record breaks its rules") << c.name;
    }
  }
}

TEST(Create, TheFormatGateRefusesAKeyTooNewForTheStore) {
  // The store declares format 1, while the Related key set below needs format 2. The record is
  // otherwise the valid fixture, so the format is the sole reason to refuse.
  StoreDir st(1);
  auto made = Issues(st.s).Create("n", "", [] {
    auto rec = anIssue();
    rec->Related = {"other"};
    return rec;
  });
  EXPECT_EQ(failure(made),
            ".dornic/issues/n.md: related needs store format 2, but the store declares format 1; ask the user before "
            "raising it for everyone: dornic upgrade --format 2");
  ASSERT_FALSE(made);
  auto* fe = platform::As<store::FormatError>(made.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->path, ".dornic/issues/n.md");
  EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/n.md"));
}

TEST(Create, ChecksTheRecordThenTheParentThenTheFormat) {
  StoreDir st(1);
  struct Case {
    std::string name;
    bool isParentRemoved;
    issue::Issue rec;
    std::string want;
  };
  issue::Issue related = *anIssue();
  related.Related = {"other"};
  // The first two cases are wrong in two ways at once, and the message shows which check comes
  // first. The empty record is reported although p is gone; the gone parent is reported although
  // Related needs a newer format; the format is named only when the other two checks pass.
  const Case cases[] = {
      {"an invalid record before a gone parent", true, issue::Issue{},
       ".dornic/issues/p/n.md: title is required; status is required; use one of [open active parked done dropped]; "
       "type is required; use one of [bug feature task chore]; created is required"},
      {"a gone parent before the format", true, related,
       ".dornic/issues/p.md: lstat .dornic/issues/p.md: no such file or directory"},
      {"the format last", false, related,
       ".dornic/issues/p/n.md: related needs store format 2, but the store declares format 1; ask the user before "
       "raising it for everyone: dornic upgrade --format 2"},
  };
  for (const Case& c : cases) {
    // Puts the parent back, since the build callback of the previous case may have removed it.
    st.Write(".dornic/issues/p.md", IssueFile());
    auto made = Issues(st.s).Create("n", "p", [&] {
      if (c.isParentRemoved) std::filesystem::remove(st / ".dornic/issues/p.md");
      return platform::Result<issue::Issue>(c.rec);
    });
    EXPECT_EQ(failure(made), c.want) << c.name;
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/p/n.md")) << c.name;
  }
}

TEST(Create, AFileThatAppearedAtTheNewPathIsNeverOverwritten) {
  StoreDir st;
  auto made = Issues(st.s).Create("n", "", [&] {
    // The id was free when Create looked it up, as build is reached only then. The file appears
    // afterwards, so it takes a placement that refuses an existing path to keep these bytes, and
    // the answer reads the same as for a name found earlier.
    st.Write(".dornic/issues/n.md", "theirs");
    return anIssue();
  });
  EXPECT_EQ(failure(made), ".dornic/issues/n.md: id \"n\" is already taken by issue n");
  EXPECT_EQ(testutil::ReadFile(st / ".dornic/issues/n.md"), "theirs");
}

// Fails a create's exclusive write once its file is placed: "not synced"
// fails the directory's sync, "temp left" the removal of the temporary
// name. With isStuck the file's own name cannot be removed either (nor,
// for "temp left", any other).
void failAfterPlacing(nodefile::Hooks& h, const std::string& fault, bool isStuck) {
  if (fault == "not synced")
    h.syncDirectory = [](const std::string&) -> platform::Result<> { return platform::Fail(platform::Errno(EIO)); };
  if (fault == "not synced" && !isStuck) return;
  // The captures are copies because the hook is called long after this function has returned.
  h.unlink = [fault, isStuck](const std::string& path) {
    const bool isTemp = path.find(".tmp-") != std::string::npos;
    // For a temporary name the removal works only under "not synced"; for any other name it works
    // only when isStuck is false. So "temp left" without isStuck fails just the temporary name,
    // "temp left" with it fails both, and "not synced" with it fails just the file's own name.
    if (isTemp ? fault == "not synced" : !isStuck) return nodefile::SystemUnlink(path);
    // Callers learn the cause from errno, as with the real unlink, so it is set before returning
    // -1.
    errno = EIO;
    return -1;
  };
}

// A create that placed its file but then failed (its directory not synced,
// its temporary name not removed) takes the file and the directories it
// made away again: a failed create leaves no node behind, and says so.
TEST(Create, AFilePlacedByAFailedCreateIsTakenAway) {
  for (const std::string fault : {"not synced", "temp left"}) {
    SCOPED_TRACE(fault);
    StoreDir st;
    st.Write(".dornic/issues/p.md", IssueFile());
    nodefile::ScopedHooks hooks;
    failAfterPlacing(*hooks, fault, false);
    auto made = Issues(st.s).Create("n", "p", anIssue);
    ASSERT_FALSE(made);
    // The failure may carry absolute paths below the temporary directory; taking the root off lets
    // the expected text be written relative to the store.
    const std::string text = st.s.WithoutRoot(made.error().Message());
    if (fault == "not synced")
      EXPECT_EQ(text, ".dornic/issues/p/n.md: not created: syncing the directory failed: input/output error");
    else
      EXPECT_TRUE(text.starts_with(".dornic/issues/p/n.md: not created: removing the temp file: remove ")) << text;
    EXPECT_FALSE(nodefile::IsPlacedAnyway(made.error()));
    // Both faults answer EIO, and the cause must stay recognizable through the "not created"
    // wrapping.
    EXPECT_TRUE(platform::Is(made.error(), platform::ErrDeviceFailed));
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/p/n.md"));
    // The temporary name that could not go keeps its directory; the next
    // write of that path under the lock clears it.
    EXPECT_EQ(testutil::Exists(st / ".dornic/issues/p"), fault == "temp left");
  }
}

// A create that placed its file but cannot take it back, since the disk
// refuses to remove the file, has made the node: it succeeds, with what
// failed as the write's placed failure, and a second create of the id is
// refused.
TEST(Create, AFilePlacedThatCannotBeTakenBackStands) {
  for (const std::string fault : {"not synced", "temp left"}) {
    SCOPED_TRACE(fault);
    StoreDir st;
    st.Write(".dornic/issues/p.md", IssueFile());
    nodefile::ScopedHooks hooks;
    failAfterPlacing(*hooks, fault, true);
    auto made = Issues(st.s).Create("n", "p", anIssue);
    ASSERT_TRUE(made) << made.error().Message();
    // The tag is compared with what is really on disk, because the caller will need it to match
    // for a later change to the node that stayed.
    const std::string bytes = testutil::ReadFile(st / ".dornic/issues/p/n.md");
    EXPECT_EQ(made->Written.ETag, nodefile::ETag(bytes));
    EXPECT_EQ(made->Written.Path, ".dornic/issues/p/n.md");
    const std::string placed = made->Written.Effects.PlacedFailure;
    if (fault == "not synced")
      EXPECT_EQ(placed, ".dornic/issues/p/n.md: written, but syncing the directory failed: input/output error");
    else
      EXPECT_TRUE(placed.starts_with(".dornic/issues/p/n.md: written, but removing the temp file: remove "
                                     ".dornic/issues/p/.n.md.tmp-"))
          << placed;
    // The hooks are still in force, but the refusal comes from the name check, which finds the
    // file that the first create left.
    auto again = Issues(st.s).Create("n", "p", anIssue);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().Message().find("id \"n\" is already taken by issue n"), std::string::npos)
        << again.error().Message();
  }
}

TEST(Create, ProblemsAwayFromTheNewFilePassAsWarnings) {
  StoreDir st;
  // Two problems exist, an id present in both roots and an alias of p that is the id of a. Neither
  // concerns a top-level n, so they are returned beside the success.
  st.Write(".dornic/issues/dup.md", IssueFile());
  st.Write(".dornic/issues-closed/dup.md", IssueFile("", "done"));
  st.Write(".dornic/issues/a.md", IssueFile());
  st.Write(".dornic/issues/p.md", IssueFile("aliases: [a]\n"));
  auto made = Issues(st.s).Create("n", "", anIssue);
  ASSERT_TRUE(made) << made.error().Message();
  V problems = Messages(made->Problems);
  ASSERT_FALSE(problems.empty());
  for (const std::string& p : problems) EXPECT_TRUE(p.starts_with(".dornic/")) << p;
  EXPECT_TRUE(testutil::Exists(st / ".dornic/issues/n.md"));
}

TEST(Create, ProblemsAboutTheNewFileOrItsParentBlock) {
  StoreDir st;
  // The closed root has a directory named n without an n.md. It lies in the other root from the
  // new file, yet it carries the new id, and so it blocks.
  st.Write(".dornic/issues-closed/n/x.md", IssueFile());
  st.Write(".dornic/issues/a.md", IssueFile());
  // The same alias clash passes as a warning in the test above, where the new node is at the top
  // level. Here it blocks the second create, because p is the parent.
  st.Write(".dornic/issues/p.md", IssueFile("aliases: [a]\n"));
  auto k = Issues(st.s);
  auto orphaned = k.Create("n", "", anIssue);
  ASSERT_FALSE(orphaned);
  auto* blocking = platform::As<tree::Errors>(orphaned.error());
  ASSERT_NE(blocking, nullptr) << orphaned.error().Message();
  EXPECT_EQ(Messages(*blocking), V{".dornic/issues-closed/n: directory without its node file: no n.md beside it; left out"});
  EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/n.md"));

  auto below = k.Create("c", "p", anIssue);
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().Message(), ".dornic/issues/p.md: duplicate alias \"a\": the id of .dornic/issues/a.md");
  EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/p/c.md"));
}

TEST(Create, DecidesFromTheClaimsLookupOnlyWhenItsAnswerIsClean) {
  StoreDir st;
  st.Write(".dornic/issues/taken.md", IssueFile());
  st.Write(".dornic/issues-closed/p.md", IssueFile("", "done"));
  st.Write(".dornic/issues/dup.md", IssueFile());
  st.Write(".dornic/issues-closed/dup.md", IssueFile("", "done"));
  platform::Error lookupFailed = platform::New("the index is busy");
  // Only p and gone are known to the resolver. No gone.md is ever written, so that answer stands
  // for one that the disk has overtaken.
  auto resolver = std::make_shared<MapResolver>(
      std::map<std::string, Target>{{"p", {"p", ".dornic/issues-closed/p.md"}}, {"gone", {"gone", ".dornic/issues/gone.md"}}});
  struct Case {
    std::string name, id, parent;
    platform::Result<ClaimAnswer> answer;
    std::string want;  // the new file's path, or the failure
    bool isTreeLoaded;  // and so the repeated id comes back as a warning
  };
  // The last two flags of a ClaimAnswer say whether the name was found and whether the answer is
  // clean. In the first case a.md does not exist in this store, so the refusal can only have been
  // put together from the answer. An answer that is not clean is set aside and the tree decides,
  // as with "taken", which the lookup missed.
  const Case cases[] = {
      {"clean and found", "old", "",
       ClaimAnswer{{".dornic/issues/a.md", "a", true, tree::LiveClaim, ""}, true, true},
       ".dornic/issues/a.md: id \"old\" is already an alias of issue a", false},
      {"clean and free", "n", "p", ClaimAnswer{{}, false, true}, ".dornic/issues/p/n.md", false},
      // The tree is loaded to look for a parent moved since the lookup.
      {"clean and free, parent gone", "n", "gone", ClaimAnswer{{}, false, true},
       ".dornic/issues/gone.md: lstat .dornic/issues/gone.md: no such file or directory", true},
      {"clean and free, parent unknown", "n", "nope", ClaimAnswer{{}, false, true}, "id \"nope\" not found", false},
      {"not clean and taken", "taken", "", ClaimAnswer{{}, false, false},
       ".dornic/issues/taken.md: id \"taken\" is already taken by issue taken", true},
      {"not clean and free", "n", "", ClaimAnswer{{}, false, false}, ".dornic/issues/n.md", true},
      {"lookup fails", "n", "", platform::Fail(lookupFailed), "the index is busy", false},
  };
  for (const Case& c : cases) {
    // A new disk for each case starts the count of listings at zero; any listing means the tree
    // was loaded.
    auto disk = std::make_shared<CountingDisk>();
    std::vector<std::string> asked;
    auto k = Issues(st.s, resolver).WithFS(disk).WithClaims([&](const std::string& name) {
      asked.push_back(name);
      return c.answer;
    });
    auto made = k.Create(c.id, c.parent, anIssue);
    EXPECT_EQ(made ? made->Written.Path : made.error().Message(), c.want) << c.name;
    // The lookup is asked exactly once and for the new id only; the parent goes through the
    // resolver.
    EXPECT_EQ(asked, V{c.id}) << c.name;
    EXPECT_EQ(disk->listings > 0, c.isTreeLoaded) << c.name;
    if (made) {
      // The store always holds the repeated dup, so warnings are empty exactly when the tree was
      // not loaded.
      EXPECT_EQ(made->Problems.empty(), !c.isTreeLoaded) << c.name;
    } else if (!c.answer) {
      EXPECT_EQ(made.error(), lookupFailed) << c.name;
    }
    // Frees the id n for the next case. After a failure, want is a message that names no existing
    // file, and remove then just returns false.
    std::filesystem::remove(st / c.want);
  }
}

TEST(Create, WithoutAResolverTheClaimsLookupIsNotAsked) {
  StoreDir st;
  st.Write(".dornic/issues/a.md", IssueFile());
  int calls = 0;
  // This answer is wrong on purpose: it calls every name free although a.md exists. The refusal
  // below therefore has to come from the tree.
  auto k = Issues(st.s).WithClaims([&](const std::string&) {
    ++calls;
    return platform::Result<ClaimAnswer>(ClaimAnswer{{}, false, true});
  });
  auto made = k.Create("a", "", anIssue);
  EXPECT_EQ(failure(made), ".dornic/issues/a.md: id \"a\" is already taken by issue a");
  EXPECT_EQ(calls, 0);
}

// What runs before a file operation: its name and the path it acts on.
using StepFunc = std::function<void(std::string_view op, const std::string& path)>;

// Calls step before each file operation the hooks serve (reads between
// their check and their open too) and then lets the operation run.
template <class F>
F stepping(F op, std::string_view name, const StepFunc& step) {
  // The operation is copied, so the wrapper can take its place in the hooks and still call it. The
  // step is held by reference and has to outlive the hooks. Only the first path is reported, which
  // for a link or rename is the source.
  return [op, name, &step](const std::string& path, auto&&... rest) {
    step(name, path);
    return op(path, rest...);
  };
}

// Both kinds of rename report the same name, so a step function cannot tell them apart. The calls
// wrap whatever the hooks hold at this moment, so a fault set later would replace the wrapper.
void stepThrough(nodefile::ScopedHooks& hooks, const StepFunc& step) {
  nodefile::Hooks& h = *hooks;
  h.link = stepping(h.link, "link", step);
  h.renameNoReplace = stepping(h.renameNoReplace, "rename", step);
  h.syncDirectory = stepping(h.syncDirectory, "sync", step);
  h.createTemp = stepping(h.createTemp, "create", step);
  h.rename = stepping(h.rename, "rename", step);
  h.unlink = stepping(h.unlink, "unlink", step);
  h.mkdir = stepping(h.mkdir, "mkdir", step);
  h.rmdir = stepping(h.rmdir, "rmdir", step);
  // Set outright and not wrapped, since it only announces a moment and has no operation to pass on
  // to.
  h.readChecked = [&step](const std::string& path) { step("read", path); };
}

// Whether another process could take the store's write lock now.
bool isWriteLockFree(const store::Store& s) {
  // Two layers are tested: the attempt itself may fail, or it may work and find the lock held.
  // Both count as not free. A lock that is obtained goes away with the local variable, so asking
  // does not keep it.
  auto taken = tryLockWrites(writeLockPath(s.GitDir));
  return taken && taken->has_value();
}

TEST(Create, TheFileIsPlacedUnderTheWriteLockOnlyOnTheRealDisk) {
  gitstore::GitStore st;
  struct Case {
    std::string name;
    std::function<platform::Result<Created>()> create;
    bool isLocked;
  };
  const Case cases[] = {
      {"issue", [&] { return Issues(st.s).Create("i", "", anIssue); }, true},
      {"note", [&] { return Notes(st.s).Create("n", "", aNote); }, true},
      {"issue on another file system", [&] {
         return Issues(st.s).WithFS(std::make_shared<CountingDisk>()).Create("j", "", anIssue);
       }, false},
  };
  for (const Case& c : cases) {
    std::vector<bool> free;
    StepFunc step = [&](std::string_view op, const std::string& path) {
      // Only making directories and temporary files inside the store counts, as these begin the
      // placement. The lock is probed from within the hook, while the create is still in progress.
      if ((op == "create" || op == "mkdir") && path.starts_with(st.s.Root)) free.push_back(isWriteLockFree(st.s));
    };
    {
      nodefile::ScopedHooks hooks;
      stepThrough(hooks, step);
      auto made = c.create();
      ASSERT_TRUE(made) << c.name << ": " << made.error().Message();
    }
    // Without this check the comparison below would pass for no observations at all, since two
    // empty vectors are equal. For a locked case with two steps it expects {false, false}.
    ASSERT_FALSE(free.empty()) << c.name;
    EXPECT_EQ(free, std::vector<bool>(free.size(), !c.isLocked)) << c.name;
    EXPECT_TRUE(isWriteLockFree(st.s)) << c.name << ": the lock is released";
  }
}

// A create below p, whose parent g another writer moves below "other" while
// the create runs. The mover keeps to the write lock as every move does:
// at the create's step number `at` it moves g at once when the lock is
// free, else right after the create. Every step of the create is tried in
// turn, for a parent in the open root and a closed one (its new child goes
// into the open root's mirror, two directories deep), decided by the tree
// or by a lookup that answers from before the move. The create either
// fails with nothing written or leaves its node below p wherever p is, and
// never makes g's old directories again.
TEST(Create, AParentMovedDuringTheCreateIsFollowedOrTheCreateFails) {
  struct Layout {
    std::string name, parentFile, parentText;
    bool isClaimsLookup;
  };
  const std::string closed = gitstore::IssueText({.status = "done"});
  const Layout layouts[] = {
      {"open parent, tree", ".dornic/issues/g/p.md", gitstore::IssueText(), false},
      {"open parent, lookup", ".dornic/issues/g/p.md", gitstore::IssueText(), true},
      {"closed parent, tree", ".dornic/issues-closed/g/p.md", closed, false},
      {"closed parent, lookup", ".dornic/issues-closed/g/p.md", closed, true},
  };
  for (const Layout& l : layouts) {
    int followed = 0, movedAfter = 0;
    // The loop has no fixed end, because the number of steps differs between layouts. It stops
    // after the first round whose create finishes before reaching step `at`; the bound of 200
    // catches a create that never settles.
    for (int at = 1;; ++at) {
      SCOPED_TRACE(l.name + ", move at step " + std::to_string(at));
      ASSERT_LT(at, 200);
      // Every round needs its own store, since the move rearranges it for good.
      gitstore::GitStore st;
      st.Write(".dornic/issues/g.md", gitstore::IssueText());
      st.Write(".dornic/issues/other.md", gitstore::IssueText());
      st.Write(l.parentFile, l.parentText);
      auto move = [&] {
        auto moved = Move(Issues(st.s), "g", {.Parent = "other", .IsReparented = true}, "");
        ASSERT_TRUE(moved) << moved.error().Message();
      };
      int steps = 0;
      bool isMoving = false, isMoved = false;
      StepFunc step = [&](std::string_view, const std::string&) {
        // The move's own file operations pass through the same hooks and land here again. isMoving
        // keeps them from being counted as steps of the create or from starting another move.
        if (isMoving || ++steps != at) return;
        isMoving = true;
        // Mover and create share one thread, so waiting here for a lock the create holds would
        // never end. The move is put off until the create has returned.
        if (isWriteLockFree(st.s)) {
          move();
          isMoved = true;
        }
        isMoving = false;
      };
      auto kind = Issues(st.s);
      if (l.isClaimsLookup)
        kind = Issues(st.s, gitstore::NodeResolver(st)).WithClaims([](const std::string&) {
          return platform::Result<ClaimAnswer>(ClaimAnswer{{}, false, true});
        });
      // Holds a failure until the create inside the hooks' scope assigns its result, which is
      // needed after the hooks are gone.
      platform::Result<Created> made = platform::Fail(platform::New("not run"));
      {
        nodefile::ScopedHooks hooks;
        stepThrough(hooks, step);
        made = kind.Create("n", "p", [&] {
          // Building touches no file, so it is counted by hand. This gives the move a turn between
          // the lookup of the parent and the write.
          step("build", "");
          return anIssue();
        });
      }
      const bool isStepReached = steps >= at;
      if (!isMoved) move();

      auto loaded = Issues(st.s).load();
      ASSERT_TRUE(loaded) << loaded.error().Message();
      // An empty list rules out orphan directories and repeated ids, the traces a child written to
      // the old place would leave.
      EXPECT_EQ(Messages(loaded->Problems()), V{});
      EXPECT_FALSE(st.Has(".dornic/issues/g")) << "g's old directory made again";
      std::optional<tree::Node> n = loaded->Lookup("n");
      if (made) {
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->ParentID, "p");
        // The same place is expected in either order: a move that came first was followed by the
        // create, and a later one carried n along. It also holds for a closed parent, whose new
        // child is in the open root.
        EXPECT_EQ(n->Path, st / ".dornic/issues/other/g/p/n.md");
        // The reported path is the one at the time of writing. When the move came afterwards it
        // still names the old place, so it is compared only if the move came first.
        if (isMoved) {
          EXPECT_EQ(made->Written.Path, ".dornic/issues/other/g/p/n.md");
        }
        followed += isMoved;
        movedAfter += !isMoved;
      } else {
        EXPECT_FALSE(n.has_value()) << made.error().Message();
        // Looks through all files and not just the tree, since a stray n.md could be left out of
        // the tree and so escape the lookup above.
        for (const auto& [path, bytes] : gitstore::Snapshot(st)) EXPECT_FALSE(path.ends_with("/n.md")) << path;
      }
      if (!isStepReached) break;
    }
    // Guards against a pass in which each create with a move in its midst simply failed: at least
    // one must have succeeded at the parent's new place.
    EXPECT_GT(followed, 0) << l.name << ": no create found the moved parent";
    EXPECT_GT(movedAfter, 0) << l.name << ": no move waited for the create";
  }
}

}  // namespace
}  // namespace dornic::nodestore
