/*
 * Checks the parts of a kind that the node store's operations build on: its descriptor, the format
 * a record needs, the directory an Issue belongs in, and reading files into content states. Kinds
 * are made from a StoreDir, whose format number decides which roots and gates apply. Most tests
 * call one method of the kind and compare its answer with a table, while the With tests show that
 * a changed copy leaves its source alone.
 */
#include "nodestore/kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "nodefile/read.h"
#include "nodestore/fixture.h"
#include "platform/path.h"

namespace dornic::nodestore {
namespace {

using testing::IssueFile;
using testing::NoteFile;
using testing::StoreDir;
using V = std::vector<std::string>;

TEST(Descriptors, NounsRefKeysAndFormats) {
  auto issues = IssueDescriptor(config::Config{});
  auto notes = NoteDescriptor();
  EXPECT_EQ(issues.Noun, "issue");
  EXPECT_EQ(issues.NounPhrase, "an issue");
  EXPECT_EQ(notes.Noun, "Note");
  EXPECT_EQ(notes.NounPhrase, "a Note");
  EXPECT_EQ(issues.RefKeys(), (V{"deps", "related"}));
  EXPECT_EQ(notes.RefKeys(), (V{"superseded-by"}));
  EXPECT_TRUE(issues.refs[0].blocksRemoval);
  EXPECT_FALSE(issues.refs[1].blocksRemoval);
  EXPECT_TRUE(notes.refs[0].isSelfRefused);
  issue::Issue rec;
  rec.Deps = {"a"};
  // The setter returns a changed record and leaves its argument alone: rec still has a as its only
  // dependency afterwards.
  EXPECT_EQ(issues.refs[0].set(rec, {"b", "c"}).Deps, (V{"b", "c"}));
  EXPECT_EQ(rec.Deps, V{"a"});
}

TEST(RequiredFormat, TheHighestKeyTheFileCarriesAndTheEarlierOnATie) {
  struct Case {
    std::string extra;
    RequiredFormat want;
  };
  // What counts is that the key is there, not its value: standing: false needs format 5 just as
  // true does. With related (2) and standing (5) together, the higher one is named.
  const Case issueCases[] = {
      {"", {}},
      {"related: [b]\n", {"related", 2}},
      {"related: [b]\nstanding: true\n", {"standing", 5}},
      {"standing: false\n", {"standing", 5}},
  };
  auto issues = IssueCodec(config::Config{});
  for (const Case& c : issueCases) {
    auto rec = issues.Parse("a.md", IssueFile(c.extra));
    ASSERT_TRUE(rec) << rec.error().Message();
    EXPECT_EQ(issues.requiredFormat(*rec), c.want) << c.extra;
  }
  auto withExt = issues.Parse("a.md", "---\ntitle: T\nrelated: [b]\next:\n  k: v\n---\n");
  ASSERT_TRUE(withExt);
  EXPECT_EQ(issues.requiredFormat(*withExt), (RequiredFormat{"ext", 8}));

  // The last case is the tie: retired and superseded-by both need format 3, and retired is the one
  // reported.
  const Case noteCases[] = {
      {"", {}},
      {"superseded-by: [b]\n", {"superseded-by", 3}},
      {"retired: true\nsuperseded-by: [b]\n", {"retired", 3}},
  };
  auto notes = NoteCodec();
  for (const Case& c : noteCases) {
    auto rec = notes.Parse("a.md", NoteFile(c.extra));
    ASSERT_TRUE(rec) << rec.error().Message();
    EXPECT_EQ(notes.requiredFormat(*rec), c.want) << c.extra;
  }
}

TEST(IssueHome, FromFormatSevenByTheExactStatusUnlessStanding) {
  StoreDir st(7);
  auto k = Issues(st.s);
  ASSERT_TRUE(k.home());
  EXPECT_EQ(k.roots(), (V{st / ".dornic/issues", st / ".dornic/issues-closed"}));
  struct Case {
    std::string status;
    bool isStanding;
    std::string want;
  };
  // Statuses are matched exactly, so Done with a capital gets no directory, and neither does a
  // status that isn't known. A standing Issue gets none even when it is done.
  const Case cases[] = {
      {"done", false, st / ".dornic/issues-closed"}, {"dropped", false, st / ".dornic/issues-closed"},
      {"open", false, st / ".dornic/issues"},        {"parked", false, st / ".dornic/issues"},
      {"done", true, ""},                            {"unknown", false, ""},
      {"Done", false, ""},
  };
  for (const Case& c : cases) {
    issue::Issue rec;
    rec.Status = c.status;
    rec.IsStanding = c.isStanding;
    EXPECT_EQ(k.home()(rec), c.want) << c.status << " standing=" << c.isStanding;
  }
}

TEST(IssueHome, BelowFormatSevenOneRootAndNoHome) {
  StoreDir st(6);
  auto k = Issues(st.s);
  // Without a home function the status can't decide a directory, which fits a store that has just
  // the one Issue root.
  EXPECT_FALSE(k.home());
  EXPECT_EQ(k.roots(), V{st / ".dornic/issues"});
  auto notes = Notes(st.s);
  EXPECT_FALSE(notes.home());
  EXPECT_EQ(notes.roots(), V{st / ".dornic/knowledge"});
  EXPECT_EQ(notes.knowledgeDir(), st / ".dornic/knowledge");
  EXPECT_EQ(k.knowledgeDir(), st / ".dornic/knowledge");
}

TEST(KindWith, CopiesNeverChangeTheKindTheyCameFrom) {
  StoreDir st;
  auto base = Notes(st.s);
  auto synced = base.WithSync([] { return platform::Result<bool>(true); });
  Effects none, some;
  base.runSync(none);
  synced.runSync(some);
  EXPECT_EQ(none, Effects{});
  EXPECT_TRUE(some.IsSynced);

  auto disk = std::make_shared<testing::CountingDisk>();
  auto other = synced.WithFS(disk).WithClaims([](const std::string&) { return platform::Result<ClaimAnswer>(); });
  // Compares addresses, because the question is whether the copy uses this very disk object while
  // the two kinds it came from keep their own.
  EXPECT_EQ(&other.fsys(), disk.get());
  EXPECT_NE(&synced.fsys(), disk.get());
  EXPECT_NE(&base.fsys(), disk.get());

  int calls = 0;
  auto gated = base.WithFormatGate([&](std::string_view, int) -> platform::Result<> {
    ++calls;
    return {};
  });
  // retired needs format 3, so the text gives a gate something to decide. Both kinds let it pass,
  // as the store has format 8, and the count of one shows that base did not call the gate set on
  // its copy.
  std::string retired = NoteFile("retired: true\n");
  EXPECT_TRUE(gated.gateFormat(st / ".dornic/knowledge/a.md", retired));
  EXPECT_TRUE(base.gateFormat(st / ".dornic/knowledge/a.md", retired));
  EXPECT_EQ(calls, 1);
}

TEST(RunSync, AFailureIsRecordedAndNeverSetsSynced) {
  StoreDir st;
  platform::Error boom = platform::New("boom");
  auto k = Notes(st.s).WithSync([&] { return platform::Result<bool>(platform::Fail(boom)); });
  Effects e;
  k.runSync(e);
  EXPECT_EQ(e.SyncFailure, boom);
  EXPECT_FALSE(e.IsSynced);
  Effects unchanged;
  // A sync that answers false is neither a success nor a failure, so Effects keeps its initial
  // value.
  Notes(st.s).WithSync([] { return platform::Result<bool>(false); }).runSync(unchanged);
  EXPECT_EQ(unchanged, Effects{});
}

TEST(GateFormat, RefusalNamesTheFileAndOtherErrorsPassUnchanged) {
  StoreDir st(1);
  auto k = Issues(st.s);
  // No file is written at this path: gateFormat judges the text it is handed and uses the path to
  // name the file in its errors.
  std::string path = st / ".dornic/issues/a.md";
  auto refused = k.gateFormat(path, IssueFile("related: [b]\n"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            ".dornic/issues/a.md: related needs store format 2, but the store declares format 1; ask the user "
            "before raising it for everyone: dornic upgrade --format 2");
  ASSERT_NE(platform::As<store::FormatError>(refused.error()), nullptr);

  int calls = 0;
  platform::Error odd = platform::New("odd gate");
  auto oddGate = k.WithFormatGate([&](std::string_view, int) -> platform::Result<> {
    ++calls;
    return platform::Fail(odd);
  });
  // A plain Issue carries no key that needs a newer format, so the gate is not asked at all, even
  // though this one would refuse everything.
  EXPECT_TRUE(oddGate.gateFormat(path, IssueFile()));
  EXPECT_EQ(calls, 0);
  auto passed = oddGate.gateFormat(path, IssueFile("standing: true\n"));
  ASSERT_FALSE(passed);
  // An error that isn't a format refusal keeps its identity and gets no path added, unlike the
  // refusal above.
  EXPECT_EQ(passed.error(), odd);

  auto broken = k.gateFormat(path, "no front matter");
  ASSERT_FALSE(broken);
  auto* fe = platform::As<FileError>(broken.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, ".dornic/issues/a.md");
  EXPECT_FALSE(fe->IsValidation);
}

TEST(ReadContent, EachFileBecomesAContentStateAndOnlyAFailedReadFails) {
  StoreDir st;
  auto k = Issues(st.s);
  st.Write(".dornic/issues/ok.md", IssueFile());
  // An alias with a space in it parses but isn't valid. The file is therefore not usable, yet its
  // alias is still reported.
  st.Write(".dornic/issues/bad-alias.md", IssueFile("aliases: [Bad One]\n"));
  // The title breaks the YAML, but the aliases line can still be made out, so y and z are
  // recovered from a file that doesn't parse.
  st.Write(".dornic/issues/broken.md", "---\ntitle: [x\naliases: [y, z]\n---\n");
  // One byte over the limit, so the file is left unread. That is a state of the content and not an
  // error, as it is for the directory named dir.md.
  st.Write(".dornic/issues/big.md", std::string(nodefile::MaxNodeFileSize + 1, 'x'));
  ASSERT_EQ(::mkdir((st / ".dornic/issues/dir.md").c_str(), 0755), 0);
  struct Case {
    std::string file;
    tree::Content want;
  };
  const Case cases[] = {
      {"ok.md", {{}, tree::ParsedFile, true}},
      {"bad-alias.md", {{"Bad One"}, tree::ParsedFile, false}},
      {"broken.md", {{"y", "z"}, tree::UnparsedFile, false}},
      {"big.md", {{}, tree::UnreadFile, false}},
      {"dir.md", {{}, tree::UnreadFile, false}},
  };
  for (const Case& c : cases) {
    auto got = k.ReadContent(st / (".dornic/issues/" + c.file));
    ASSERT_TRUE(got) << c.file << ": " << got.error().Message();
    EXPECT_EQ(got->Aliases, c.want.Aliases) << c.file;
    EXPECT_EQ(got->Parse, c.want.Parse) << c.file;
    EXPECT_EQ(got->IsUsable, c.want.IsUsable) << c.file;
  }
  std::string gone = st / ".dornic/issues/gone.md";
  auto missing = k.ReadContent(gone);
  ASSERT_FALSE(missing);
  auto* te = dynamic_cast<const tree::Error*>(missing.error().Value());
  ASSERT_NE(te, nullptr);
  // The error holds the absolute path it was called with, whereas a FileError holds one relative
  // to the working tree.
  EXPECT_EQ(te->Path, gone);
  EXPECT_TRUE(platform::Is(missing.error(), platform::ErrNotExist));
}

TEST(RecoverAliases, OnlyFilesThatDoNotParseAnswerAliases) {
  StoreDir st;
  auto k = Notes(st.s);
  st.Write(".dornic/knowledge/ok.md", NoteFile("aliases: [a, b]\n"));
  st.Write(".dornic/knowledge/broken.md", "---\ntitle: [x\naliases:\n  - c\n  - d\n---\n");
  ASSERT_EQ(::mkdir((st / ".dornic/knowledge/dir.md").c_str(), 0755), 0);
  struct Case {
    std::string file;
    V want;
  };
  // ok.md has the aliases a and b but answers none, since a file that parses needs no recovery.
  // The directory answers none as well, without failing.
  const Case cases[] = {{"ok.md", {}}, {"broken.md", {"c", "d"}}, {"dir.md", {}}};
  for (const Case& c : cases) {
    auto got = k.RecoverAliases(st / (".dornic/knowledge/" + c.file));
    ASSERT_TRUE(got) << c.file << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.file;
  }
  std::string gone = st / ".dornic/knowledge/gone.md";
  auto missing = k.RecoverAliases(gone);
  ASSERT_FALSE(missing);
  auto* te = dynamic_cast<const tree::Error*>(missing.error().Value());
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(te->Path, gone);
}

TEST(RelativeText, CutsTheRootOnlyWhenAPathFollows) {
  StoreDir st;
  auto k = Issues(st.s);
  std::string root = st.s.WorktreeRoot;
  // The root is cut together with the slash after it, at both places in the text. A root at the
  // end of the text has no slash to follow, so it stays whole.
  EXPECT_EQ(k.relativeText("open " + root + "/.dornic/a.md: denied; see " + root + "/b"),
            "open .dornic/a.md: denied; see b");
  EXPECT_EQ(k.relativeText("in " + root), "in " + root);
  EXPECT_EQ(k.relative(root + "/.dornic/issues/a.md"), ".dornic/issues/a.md");
}

TEST(RefRepository, TheStoresRepositoryFacts) {
  StoreDir st;
  auto repo = RefRepository(st.s);
  EXPECT_EQ(repo.WorktreeRoot, st.s.WorktreeRoot);
  EXPECT_EQ(repo.GitDir, st.s.GitDir);
  EXPECT_EQ(repo.GitCommonDir, st.s.GitCommonDir);
  // Checks only that the function is set; it is not called here.
  EXPECT_TRUE(repo.IgnoredPaths);
}

}  // namespace
}  // namespace dornic::nodestore
