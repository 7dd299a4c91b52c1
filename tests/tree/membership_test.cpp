/*
 * Checks the membership verdict on file facts built in memory: which files are kept or left out,
 * which aliases map to a file, and which names are refused and through what conflict. The verdict
 * refers to files by their index in the input, so the tests turn indices back into keys and
 * flatten refusals into strings before comparing. Later tests cover the directory helpers and
 * conflict messages on plain values. The last one needs a real temporary directory, because it
 * checks what is on disk.
 */
#include "tree/membership.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/path.h"
#include "tree/fixture.h"
#include "tree/ids.h"

namespace dornic::tree {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using testutil::TempDir;
using testutil::WriteFile;

// A parsed, usable walked fact under the root of its key's first element.
FileFact walked(std::string key, std::vector<std::string> aliases = {}) {
  FileFact f;
  f.Key = key;
  f.ID = IDOf(key);
  f.Dir = platform::Dir(key);
  // The root is the part before the first slash, so issues/x/a.md gets issues. A key without a
  // slash would become its own root, since find then gives npos and substr takes the whole string.
  f.Root = key.substr(0, key.find('/'));
  f.Aliases = std::move(aliases);
  f.Parse = ParsedFile;
  f.IsUsable = true;
  f.Origin = WalkOrigin;
  return f;
}

// Only the parse state differs from a walked fact. IsUsable stays true, so a refusal of such a
// file's id comes from the failed parse alone.
FileFact unparsed(std::string key, std::vector<std::string> aliases) {
  FileFact f = walked(std::move(key), std::move(aliases));
  f.Parse = UnparsedFile;
  return f;
}

// A file that only lays claim to names. It has no root and was never read, so it can be neither
// kept nor left out, yet it can still make a name ambiguous.
FileFact claimOnly(std::string key, std::vector<std::string> aliases = {}) {
  FileFact f = walked(std::move(key), std::move(aliases));
  f.Root.clear();
  f.Parse = UnreadFile;
  f.IsUsable = false;
  f.Origin = ClaimOnlyOrigin;
  return f;
}

std::vector<std::string> keys(const std::vector<FileFact>& facts, const std::vector<std::size_t>& idx) {
  std::vector<std::string> out;
  for (std::size_t i : idx) out.push_back(facts[i].Key);
  return out;
}

// "name: refusal key other" for every refused name, sorted by name.
std::vector<std::string> refusals(const Membership& m) {
  std::vector<std::string> out;
  for (const auto& [name, v] : m.Names) {
    if (v.Refusal == NotRefused) continue;
    // Other is printed even when it is empty. An unusable name therefore ends in a space, or has
    // two spaces before "alias", and the expected strings below rely on that.
    out.push_back(name + (v.Refusal == DuplicateRefusal ? ": duplicate " : ": unusable ") + v.Conflict.Key + " " +
                  v.Conflict.Other + (v.Conflict.IsAlias ? " alias" : "") +
                  (v.Conflict.IsOtherAlias ? " other-alias" : ""));
  }
  // Whole strings are sorted, not bare names, so the colon takes part: "b2: ..." comes before "b:
  // ..." and "lone-broken: ..." before "lone: ...", because '2' and '-' sort below ':'.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DecideMembership, NoFactsGiveAnEmptyVerdict) {
  Membership m = DecideMembership({});
  EXPECT_THAT(m.Kept, IsEmpty());
  EXPECT_THAT(m.LeftOut, IsEmpty());
  EXPECT_THAT(m.Aliases, IsEmpty());
  EXPECT_THAT(m.Names, IsEmpty());
}

// Every file of a repeated id is left out, the first too, with every walked
// file below any of their children directories, in every root.
TEST(DecideMembership, RepeatedIDLeavesOutAllItsFilesAndWhatLiesBelowThem) {
  const std::vector<FileFact> facts = {
      walked("issues/x/a.md"),         walked("issues/a.md", {"p"}),   walked("issues/a/b.md"),
      walked("closed/a/b2.md"),        walked("issues/x/a/deep/c.md"), walked("issues/x.md"),
      walked("issues/x/a2.md", {"q"}),
  };
  Membership m = DecideMembership(facts);
  // Kept follows the ids, a2 before x. The file issues/x/a2.md stays although issues/x/a is a
  // repeated directory, because a directory covers a path only at an element boundary.
  EXPECT_THAT(keys(facts, m.Kept), ElementsAre("issues/x/a2.md", "issues/x.md"));
  std::vector<std::string> leftOut;
  for (const LeftOutFile& lf : m.LeftOut)
    leftOut.push_back(facts[lf.Fact].Key + (lf.Reason == RepeatedIDFile ? " repeated" : " below"));
  EXPECT_THAT(leftOut, ElementsAre("issues/a.md repeated", "issues/x/a.md repeated", "issues/a/b.md below",
                                   "closed/a/b2.md below", "issues/x/a/deep/c.md below"));
  const Conflict first{"issues/x/a.md", "issues/a.md", "a", false, false};
  EXPECT_THAT(m.IDConflicts, ElementsAre(first));
  // Each repeated file contributes its own children directory with its own root. The mirrored
  // closed/a is not listed here, even though a file below it is left out.
  EXPECT_THAT(m.RepeatedIDDirs,
              ElementsAre(RepeatedIDDir{"issues/a", "a", "issues"}, RepeatedIDDir{"issues/x/a", "a", "issues"}));
  // The files below, and the first file's alias p, are refused with the conflict of id a, so a
  // lookup of any of them leads to the clash that caused it.
  EXPECT_THAT(refusals(m),
              ElementsAre("a: duplicate issues/x/a.md issues/a.md", "b2: duplicate issues/x/a.md issues/a.md",
                          "b: duplicate issues/x/a.md issues/a.md", "c: duplicate issues/x/a.md issues/a.md",
                          "p: duplicate issues/x/a.md issues/a.md"));
  // Only the kept file's alias is mapped, and 6 is the index of issues/x/a2.md in facts. The alias
  // p of the left-out issues/a.md is absent.
  EXPECT_THAT(m.Aliases, UnorderedElementsAre(Pair("q", 6u)));
}

TEST(DecideMembership, ThreeFilesOfOneIDNameTheFirstAndLaterAliasesAreUnusable) {
  const std::vector<FileFact> facts = {walked("r/c/a.md", {"q"}), walked("r/b/a.md"), walked("r/a.md", {"p"})};
  Membership m = DecideMembership(facts);
  EXPECT_THAT(m.Kept, IsEmpty());
  // Every later file is paired with the first by key, not with its neighbour, so r/c/a.md also
  // names r/a.md as the other one.
  EXPECT_THAT(m.IDConflicts, ElementsAre(Conflict{"r/b/a.md", "r/a.md", "a", false, false},
                                         Conflict{"r/c/a.md", "r/a.md", "a", false, false}));
  // The first file's unique alias reports the id's clash; a later file's
  // unique alias is refused as unusable.
  EXPECT_THAT(refusals(m), ElementsAre("a: duplicate r/b/a.md r/a.md", "p: duplicate r/b/a.md r/a.md",
                                       "q: unusable r/c/a.md  alias"));
}

TEST(DecideMembership, AliasClashesAmongMembers) {
  const std::vector<FileFact> facts = {walked("r/y.md", {"s", "x"}), walked("r/x.md", {"s"}), walked("r/z.md", {"t"})};
  Membership m = DecideMembership(facts);
  EXPECT_THAT(keys(facts, m.Kept), ElementsAre("r/x.md", "r/y.md", "r/z.md"));
  // The first member keeps the contested alias, which is refused anyway.
  EXPECT_THAT(m.Aliases, UnorderedElementsAre(Pair("s", 1u), Pair("t", 2u)));
  // Both conflicts belong to r/y.md and follow the order of its alias list, s then x. For x the
  // last flag is false, because r/x.md holds that name as its id.
  EXPECT_THAT(m.AliasConflicts, ElementsAre(Conflict{"r/y.md", "r/x.md", "s", true, true},
                                            Conflict{"r/y.md", "r/x.md", "x", true, false}));
  EXPECT_THAT(refusals(m),
              ElementsAre("s: duplicate r/y.md r/x.md alias other-alias", "x: duplicate r/y.md r/x.md alias"));
  // Clashing aliases do not spoil the id of the file that lists them, so y itself still resolves.
  EXPECT_EQ(m.Names.at("y").Refusal, NotRefused);
  // Claims are ordered by file, not by input position: r/x.md at index 1 comes before r/y.md at
  // index 0.
  EXPECT_THAT(m.Names.at("s").Claims, ElementsAre(NameClaim{1, true}, NameClaim{0, true}));
}

TEST(DecideMembership, UnusableAndClaimOnlyFilesRefuseTheirNames) {
  FileFact spoiled = walked("r/u.md", {"uu"});
  spoiled.IsUsable = false;
  const std::vector<FileFact> facts = {
      unparsed("r/b.md", {"s"}),  // a broken member: s is not mapped
      walked("r/m.md"),           // claimed again by a stray copy
      claimOnly("r/orphan/m.md"),
      claimOnly("r/orphan/lone.md", {"la"}),
      walked("r/k.md", {"s"}),  // lists s too: s is mapped to k
      spoiled,
      unparsed("r/lone-broken.md", {}),
  };
  Membership m = DecideMembership(facts);
  EXPECT_THAT(keys(facts, m.Kept), ElementsAre("r/b.md", "r/k.md", "r/lone-broken.md", "r/m.md", "r/u.md"));
  // Being mapped does not mean being allowed: s and uu are both mapped here and refused below. A
  // parsed but unusable member still maps its alias, while the unparsed r/b.md and the claim-only
  // files map none.
  EXPECT_THAT(m.Aliases, UnorderedElementsAre(Pair("s", 4u), Pair("uu", 5u)));
  EXPECT_THAT(m.AliasConflicts, IsEmpty());
  // A second claim turns a refusal into a duplicate: the stray r/orphan/m.md makes m ambiguous
  // although r/m.md is kept, while lone, claimed once, is merely unusable. The name s is a
  // duplicate here without an entry in AliasConflicts.
  EXPECT_THAT(refusals(m),
              ElementsAre("b: unusable r/b.md ", "la: unusable r/orphan/lone.md  alias",
                          "lone-broken: unusable r/lone-broken.md ", "lone: unusable r/orphan/lone.md ",
                          "m: duplicate r/orphan/m.md r/m.md", "s: duplicate r/b.md r/k.md alias other-alias",
                          "u: unusable r/u.md ", "uu: unusable r/u.md  alias"));
  // Claim-only facts are neither kept nor left out, but their names count.
  EXPECT_EQ(m.Kept.size() + m.LeftOut.size(), 5u);
  EXPECT_THAT(m.Names.at("m").Claims, ElementsAre(NameClaim{1, false}, NameClaim{2, false}));
}

TEST(DecideMembership, AliasesOfLeftOutFiles) {
  const std::vector<FileFact> facts = {
      walked("r/d.md", {"m", "o"}), walked("r/e/d.md", {"w", "o"}), walked("r/m.md", {"n"}),
      walked("r/f.md", {"g"}),      walked("r/f/f.md", {"n", "g"}),
  };
  Membership m = DecideMembership(facts);
  EXPECT_THAT(keys(facts, m.Kept), ElementsAre("r/m.md"));
  // Left out: d (r/d.md, r/e/d.md), f (r/f.md, r/f/f.md) in sorted order.
  EXPECT_THAT(
      m.AliasConflicts,
      ElementsAre(Conflict{"r/d.md", "r/m.md", "m", true, false}, Conflict{"r/e/d.md", "r/d.md", "o", true, true},
                  Conflict{"r/f/f.md", "r/m.md", "n", true, true}, Conflict{"r/f/f.md", "r/f.md", "g", true, true}));
  // For o and g the refusal carries the clash of the ids d and f, without alias flags, although
  // AliasConflicts records them as alias clashes. Where a member holds the name, as with m and n,
  // the alias conflict itself is reported.
  EXPECT_THAT(refusals(m), ElementsAre("d: duplicate r/e/d.md r/d.md", "f: duplicate r/f/f.md r/f.md",
                                       "g: duplicate r/f/f.md r/f.md", "m: duplicate r/d.md r/m.md alias",
                                       "n: duplicate r/f/f.md r/m.md alias other-alias", "o: duplicate r/e/d.md r/d.md",
                                       "w: unusable r/e/d.md  alias"));
}

TEST(DecideMembership, VerdictDoesNotDependOnInputOrder) {
  std::vector<FileFact> facts = {walked("r/a.md", {"s"}), walked("q/a.md"), walked("r/b.md", {"s"}),
                                 claimOnly("r/o/b.md"), walked("r/a/c.md")};
  Membership want = DecideMembership(facts);
  std::vector<FileFact> reversed(facts.rbegin(), facts.rend());
  Membership got = DecideMembership(reversed);
  auto n = facts.size();
  // Indices differ between the two inputs, so keys are compared instead.
  EXPECT_EQ(keys(reversed, got.Kept), keys(facts, want.Kept));
  EXPECT_EQ(got.IDConflicts, want.IDConflicts);
  EXPECT_EQ(got.AliasConflicts, want.AliasConflicts);
  EXPECT_EQ(refusals(got), refusals(want));
  // Reversal moves index i to n - 1 - i; with five facts, q/a.md goes from 1 to 3.
  EXPECT_EQ(got.Aliases.at("s"), n - 1 - want.Aliases.at("s"));
}

// A root is stripped only at an element boundary, so /r/iss leaves /r/issues/a whole. A directory
// equal to its root gives an empty string, and an empty or "." root strips nothing.
TEST(RelativeDir, Table) {
  struct Case {
    std::string_view dir, root, want;
  };
  constexpr Case cases[] = {
      {"/r/issues/a", "/r/issues/", "a"},
      {"/r/issues/a", "/r/issues", "a"},
      {"/r/issues/a", "/r/iss", "/r/issues/a"},
      {"/r/issues", "/r/issues", ""},
      {"x/a", "", "x/a"},
      {"x/a", ".", "x/a"},
      {"y/a", "x", "y/a"},
      {"r\\a\\b", "r", "a\\b"},
  };
  for (auto [dir, root, want] : cases) EXPECT_EQ(relativeDir(dir, root), want) << dir << " under " << root;
}

// For a/b/c both a and a/b match and the longer wins; k2 beats k3 by coming first. A backslash
// also ends an element, so a\b lies below a but does not equal a/b. Where nothing encloses the
// directory the result is null, which the check turns into an empty key.
TEST(EnclosingDir, DeepestHolderFirstOfEqualLength) {
  const std::vector<repeatedIDDirConflict> dirs = {{"a", {"k1", "", "a", false, false}},
                                                   {"a/b", {"k2", "", "b", false, false}},
                                                   {"a/b", {"k3", "", "b", false, false}},
                                                   {"ab", {"k4", "", "ab", false, false}}};
  struct Case {
    std::string_view dir, wantKey;
  };
  constexpr Case cases[] = {{"a", "k1"},  {"a/x", "k1"}, {"a/b", "k2"}, {"a/b/c", "k2"}, {"a\\b", "k1"},
                            {"ab", "k4"}, {"abc", ""},   {"", ""},      {"b/a", ""}};
  for (auto [dir, wantKey] : cases) {
    const repeatedIDDirConflict* got = enclosingDir(dirs, dir);
    EXPECT_EQ(got ? got->conflict.Key : "", wantKey) << dir;
  }
}

TEST(ConflictError, IDOrAliasProblemTexts) {
  struct Case {
    Conflict c;
    std::string want;
  };
  // The second row sets IsOtherAlias without IsAlias and expects the same text as the first, so
  // that flag counts only for alias conflicts.
  const Case cases[] = {
      {{"r/b.md", "r/a.md", "a", false, false}, R"(r/b.md: duplicate id "a", also at r/a.md)"},
      {{"r/b.md", "r/a.md", "a", false, true}, R"(r/b.md: duplicate id "a", also at r/a.md)"},
      {{"r/b.md", "r/a.md", "s", true, true}, R"(r/b.md: duplicate alias "s": also an alias of r/a.md)"},
      {{"r/b.md", "r/a.md", "a", true, false}, R"(r/b.md: duplicate alias "a": the id of r/a.md)"},
  };
  for (const Case& c : cases) {
    ErrorRef e = conflictError(c.c);
    EXPECT_EQ(e->Message(), c.want);
    EXPECT_TRUE(platform::Is(platform::Error(e), ErrDuplicate));
  }
  EXPECT_EQ(conflictErrors({cases[0].c, cases[2].c}).Message(), cases[0].want + "\n" + cases[2].want);
}

TEST(RepeatedIDDirProblems, ReportsOnlyExistingDirectories) {
  TempDir t;
  testing::MakeDir(t / "dir");
  WriteFile(t / "file", "");
  testing::Symlink(t / "dir", t / "link");
  // A missing path, a plain file and a link to a directory are passed over without an error; only
  // the real directory is reported.
  auto got = RepeatedIDDirProblems(
      {{t / "missing", "m", ""}, {t / "file", "f", ""}, {t / "link", "l", ""}, {t / "dir", "d", ""}});
  ASSERT_TRUE(got);
  EXPECT_THAT(testing::Texts(*got, t.Path()),
              ElementsAre("dir: directory left out: its node file d.md has a duplicate id"));

  testing::HookedDisk disk;
  disk.onLstat = [&](const std::string& p, int) -> std::optional<platform::Error> {
    if (p == t / "file") return testing::Denied(p);
    return std::nullopt;
  };
  // A failure other than a missing path fails the whole call, so the problem already due for dir
  // is not returned on its own.
  auto failed = repeatedIDDirProblems(disk, {{t / "dir", "d", ""}, {t / "file", "f", ""}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(platform::Is(failed.error(), platform::ErrPermission));
}

}  // namespace
}  // namespace dornic::tree
