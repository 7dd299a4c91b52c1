#include <gtest/gtest.h>

#include <filesystem>

#include "nodefile/etag.h"
#include "nodestore/fixture.h"
#include "nodestore/kind.h"

namespace dornic::nodestore {
namespace {

using testing::CountingDisk;
using testing::IssueFile;
using testing::MapResolver;
using testing::Messages;
using testing::NoteFile;
using testing::StoreDir;
using V = std::vector<std::string>;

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
  auto child = k.Create("child", "top", aNote);
  ASSERT_TRUE(child) << child.error().Message();
  EXPECT_EQ(child->Written.Path, ".dornic/knowledge/top/child.md");
  EXPECT_EQ(child->Written.Effects, Effects{});
  EXPECT_EQ(calls, 1);

  platform::Error boom = platform::New("agents block unwritable");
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
         std::filesystem::remove(st / ".dornic/issues/p.md");
         return anIssue();
       },
       ".dornic/issues/p.md: lstat .dornic/issues/p.md: no such file or directory"},
  };
  auto k = Issues(st.s);
  for (const Case& c : cases) {
    auto made = k.Create(c.id, c.parent, c.build);
    EXPECT_EQ(failure(made), c.want) << c.name;
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/n.md")) << c.name;
    EXPECT_FALSE(testutil::Exists(st / ".dornic/issues/p/n.md")) << c.name;
    if (made) continue;
    if (c.name == "build fails") {
      EXPECT_EQ(made.error(), buildFailed);
    }
    if (auto* fe = platform::As<FileError>(made.error())) {
      EXPECT_EQ(fe->IsValidation, c.name == "record breaks its rules") << c.name;
    }
  }
}

TEST(Create, TheFormatGateRefusesAKeyTooNewForTheStore) {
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
    st.Write(".dornic/issues/n.md", "theirs");
    return anIssue();
  });
  EXPECT_EQ(failure(made), ".dornic/issues/n.md: id \"n\" is already taken by issue n");
  EXPECT_EQ(testutil::ReadFile(st / ".dornic/issues/n.md"), "theirs");
}

TEST(Create, ProblemsAwayFromTheNewFilePassAsWarnings) {
  StoreDir st;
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
  st.Write(".dornic/issues-closed/n/x.md", IssueFile());
  st.Write(".dornic/issues/a.md", IssueFile());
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
  auto resolver = std::make_shared<MapResolver>(
      std::map<std::string, Target>{{"p", {"p", ".dornic/issues-closed/p.md"}}, {"gone", {"gone", ".dornic/issues/gone.md"}}});
  struct Case {
    std::string name, id, parent;
    platform::Result<ClaimAnswer> answer;
    std::string want;  // the new file's path, or the failure
    bool isTreeLoaded;  // and so the repeated id comes back as a warning
  };
  const Case cases[] = {
      {"clean and found", "old", "",
       ClaimAnswer{{".dornic/issues/a.md", "a", true, tree::LiveClaim, ""}, true, true},
       ".dornic/issues/a.md: id \"old\" is already an alias of issue a", false},
      {"clean and free", "n", "p", ClaimAnswer{{}, false, true}, ".dornic/issues/p/n.md", false},
      {"clean and free, parent gone", "n", "gone", ClaimAnswer{{}, false, true},
       ".dornic/issues/gone.md: lstat .dornic/issues/gone.md: no such file or directory", false},
      {"clean and free, parent unknown", "n", "nope", ClaimAnswer{{}, false, true}, "id \"nope\" not found", false},
      {"not clean and taken", "taken", "", ClaimAnswer{{}, false, false},
       ".dornic/issues/taken.md: id \"taken\" is already taken by issue taken", true},
      {"not clean and free", "n", "", ClaimAnswer{{}, false, false}, ".dornic/issues/n.md", true},
      {"lookup fails", "n", "", platform::Fail(lookupFailed), "the index is busy", false},
  };
  for (const Case& c : cases) {
    auto disk = std::make_shared<CountingDisk>();
    std::vector<std::string> asked;
    auto k = Issues(st.s, resolver).WithFS(disk).WithClaims([&](const std::string& name) {
      asked.push_back(name);
      return c.answer;
    });
    auto made = k.Create(c.id, c.parent, anIssue);
    EXPECT_EQ(made ? made->Written.Path : made.error().Message(), c.want) << c.name;
    EXPECT_EQ(asked, V{c.id}) << c.name;
    EXPECT_EQ(disk->listings > 0, c.isTreeLoaded) << c.name;
    if (made) {
      EXPECT_EQ(made->Problems.empty(), !c.isTreeLoaded) << c.name;
    } else if (!c.answer) {
      EXPECT_EQ(made.error(), lookupFailed) << c.name;
    }
    std::filesystem::remove(st / c.want);
  }
}

TEST(Create, WithoutAResolverTheClaimsLookupIsNotAsked) {
  StoreDir st;
  st.Write(".dornic/issues/a.md", IssueFile());
  int calls = 0;
  auto k = Issues(st.s).WithClaims([&](const std::string&) {
    ++calls;
    return platform::Result<ClaimAnswer>(ClaimAnswer{{}, false, true});
  });
  auto made = k.Create("a", "", anIssue);
  EXPECT_EQ(failure(made), ".dornic/issues/a.md: id \"a\" is already taken by issue a");
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace dornic::nodestore
