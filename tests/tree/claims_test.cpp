#include "tree/claims.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tree/fixture.h"
#include "tree/tree.h"

namespace dornic::tree {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testutil::TempDir;
using testutil::WriteFile;
using namespace tree::testing;

// Members m (alias ma), n (lists m, a member's id: never mapped) and br
// (does not parse, lists bra); dd repeated in both roots (the closed copy
// does not parse and lists ddb) with a child kid; the orphan directories
// aod and od hold node files that still claim names, among them a link to
// a file outside.
class ClaimsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(issues + "/m.md", "aliases: ma\n");
    WriteFile(issues + "/n.md", "aliases: m\n");
    WriteFile(issues + "/br.md", "broken\naliases: bra\n");
    WriteFile(issues + "/dd.md", "aliases: dda\n");
    WriteFile(closed + "/dd.md", "broken\naliases: ddb\n");
    WriteFile(issues + "/dd/kid.md", "");
    WriteFile(issues + "/aod/a-file.md", "");
    WriteFile(issues + "/od/x.md", "aliases: xa dda\n");
    WriteFile(issues + "/od/sub/y.md", "");
    WriteFile(t / "target.md", "aliases: via-link\n");
    Symlink(t / "target.md", issues + "/od/lnk.md");
    auto loaded = LoadContentFS(disk, {issues, closed}, "issue", ReadTestContent);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    tree = std::move(*loaded);
  }
  std::string claim(const std::string& name, const std::string& except, const AliasFunc& recover) {
    auto c = tree.Claimant(name, except, recover);
    if (!c) return "error: " + c.error().Message();
    if (!*c) return "none";
    static const char* kinds[] = {"", "live", "orphan", "duplicate", "unparsed"};
    auto cut = [&](const std::string& p) { return p.empty() ? "-" : p.substr(t.Path().size() + 1); };
    return fmt::format("{} {} {} {} {}", kinds[static_cast<int>((*c)->Kind)], cut((*c)->Path), (*c)->Holder,
                       (*c)->IsAlias ? "alias" : "id", cut((*c)->Dir));
  }

  TempDir t;
  std::string issues = t / "issues", closed = t / "closed";
  HookedDisk disk;
  Tree tree;
};

TEST_F(ClaimsFixture, ClaimTable) {
  struct Case {
    std::string name, except;
    bool recover;
    std::string want;
  };
  const std::string m = issues + "/m.md";
  const Case cases[] = {
      {"m", "", false, "live issues/m.md m id -"},
      {"m", m, false, "none"},
      {"m", m, true, "unparsed issues/n.md n alias -"},
      {"ma", "", false, "live issues/m.md m alias -"},
      {"ma", m, false, "none"},
      {"a-file", "", false, "orphan issues/aod/a-file.md a-file id issues/aod"},
      {"x", "", false, "orphan issues/od/x.md x id issues/od"},
      {"xa", "", false, "orphan issues/od/x.md x alias issues/od"},
      {"x", issues + "/od/x.md", false, "none"},
      {"y", "", false, "orphan issues/od/sub/y.md y id issues/od"},
      // A link below an orphan directory claims its file name only.
      {"lnk", "", false, "orphan issues/od/lnk.md lnk id issues/od"},
      {"via-link", "", true, "none"},
      // Held by an orphan file and by a repeated-id file: the orphan wins.
      {"dda", "", false, "orphan issues/od/x.md x alias issues/od"},
      {"dd", "", false, "duplicate closed/dd.md dd id -"},
      {"dd", closed + "/dd.md", false, "duplicate issues/dd.md dd id -"},
      // Below a repeated id's children directory: found by the orphan stage.
      {"kid", "", false, "orphan issues/dd/kid.md kid id issues/dd"},
      {"ddb", "", false, "none"},
      {"ddb", "", true, "unparsed closed/dd.md dd alias -"},
      {"bra", "", false, "none"},
      {"bra", "", true, "unparsed issues/br.md br alias -"},
      {"br", "", false, "live issues/br.md br id -"},
      {"nobody", "", true, "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(claim(c.name, c.except, c.recover ? AliasFunc(ReadTestAliases) : AliasFunc()), c.want)
        << c.name << " except " << c.except << (c.recover ? " with recover" : "");
}

TEST_F(ClaimsFixture, ReadingFailuresStopTheSearch) {
  disk.onReadDir = [&](const std::string& p, int) -> std::optional<platform::Error> {
    if (p == issues + "/od/sub") return Denied(p);
    return std::nullopt;
  };
  // A file below an earlier orphan directory matches before the failure.
  EXPECT_EQ(claim("a-file", "", {}), "orphan issues/aod/a-file.md a-file id issues/aod");
  EXPECT_EQ(claim("nobody", "", {}), "error: open " + issues + "/od/sub: permission denied");
  EXPECT_EQ(claim("m", "", {}), "live issues/m.md m id -");
  disk.onReadDir = {};

  auto failing = [&](platform::Error (*err)(const std::string&)) -> AliasFunc {
    return [&, err](const std::string& p) -> platform::Result<std::vector<std::string>> {
      if (p == issues + "/m.md") return platform::Fail(err(p));
      return ReadTestAliases(p);
    };
  };
  EXPECT_EQ(claim("nobody", "", failing(Denied)), "error: open " + issues + "/m.md: permission denied");
  // A file that vanished holds nothing.
  EXPECT_EQ(claim("nobody", "", failing(Gone)), "none");
  EXPECT_EQ(claim("bra", "", failing(Gone)), "unparsed issues/br.md br alias -");
}

TEST(HoldsAlias, AnswersByTheReader) {
  EXPECT_FALSE(holdsAlias({}, "x.md", "a").value());
  auto reader = [](const std::string& p) -> platform::Result<std::vector<std::string>> {
    if (p == "gone.md") return platform::Fail(Gone(p));
    if (p == "denied.md") return platform::Fail(Denied(p));
    return std::vector<std::string>{"ab", "c"};
  };
  EXPECT_TRUE(holdsAlias(reader, "x.md", "c").value());
  EXPECT_FALSE(holdsAlias(reader, "x.md", "a").value());  // whole names only
  EXPECT_FALSE(holdsAlias(reader, "gone.md", "c").value());
  EXPECT_FALSE(holdsAlias(reader, "denied.md", "c"));
}

TEST(ReadAliases, ParserFirstThenTheRawScan) {
  const std::string data = "---\naliases: [p, q]\ntitle: [\n---\n";
  auto fails = [](std::string_view) -> platform::Result<std::vector<std::string>> {
    return platform::Fail(platform::New("bad yaml"));
  };
  auto none = [](std::string_view) -> platform::Result<std::vector<std::string>> { return std::vector<std::string>{}; };
  ReadAliasesResult broken = ReadAliases(data, fails);
  EXPECT_THAT(broken.aliases, ElementsAre("p", "q"));
  EXPECT_FALSE(broken.isParsed);
  ReadAliasesResult parsed = ReadAliases(data, none);
  EXPECT_THAT(parsed.aliases, IsEmpty());
  EXPECT_TRUE(parsed.isParsed);
  EXPECT_THAT(ReadAliases("no front matter", fails).aliases, IsEmpty());
}

}  // namespace
}  // namespace dornic::tree
