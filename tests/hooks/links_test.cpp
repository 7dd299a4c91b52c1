// Host files reached through a linked directory: the file is read and
// written where it really is only while that place lies in the working tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "hooks/gitattributes.h"
#include "hooks/settings.h"
#include "hooks/tessal.h"
#include "platform/realpath.h"
#include "testutil/testutil.h"

namespace dornic::hooks {
namespace {

// The target is stored as given, so a relative one is resolved from the directory that holds the
// link. A failed ASSERT returns from this helper alone; the calling test is marked failed but runs
// on.
void link(const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at; }

std::string outsideMessage(const std::string& dir) {
  // The message names the resolved path, which can differ from the temporary directory's own path
  // if a parent of it is a link. EXPECT is used because ASSERT needs a function that returns void.
  auto real = platform::RealPath(dir);
  EXPECT_TRUE(real);
  return "links to " + real.value_or("") + ", outside the working tree; the file is not read or written";
}

TEST(Links, AClaudeDirectoryLinkedOutsideIsNeitherReadNorWritten) {
  // The outside file holds a valid object, so the refusal comes from where the file lies and not
  // from what it contains.
  testutil::TempDir t, outside;
  testutil::WriteFile(outside / "settings.json", "{\"mine\": true}");
  link(outside.Path(), t / ".claude");
  for (auto run : {Install, Inspect}) {
    auto got = run(t.Path(), Claude);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), ".claude/settings.json: " + outsideMessage(outside.Path()));
  }
  EXPECT_EQ(testutil::ReadFile(outside / "settings.json"), "{\"mine\": true}");
}

TEST(Links, AGithubDirectoryLinkedOutsideGetsNoHooksDirectory) {
  testutil::TempDir t, outside;
  link(outside.Path(), t / ".github");
  for (auto run : {InstallCopilot, InspectCopilot}) {
    auto got = run(t.Path());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), ".github/hooks/dornic.json: " + outsideMessage(outside.Path()));
  }
  // Installing would have to create hooks first, so its absence shows that the place is checked
  // before any directory is made.
  EXPECT_FALSE(testutil::Exists(outside / "hooks"));
}

TEST(Links, EveryInstallerRefusesARootFileOrDirectoryLinkedOutside) {
  testutil::TempDir outside;
  struct Case {
    std::string linked, display;
    std::function<platform::Result<Status>(const std::string&)> run;
  };
  // The lambda binds Codex to give Install the one-argument shape that the Tessal functions
  // already have.
  const Case kCases[] = {
      {".codex", ".codex/hooks.json", [](const std::string& r) { return Install(r, Codex); }},
      {".tessal", ".tessal/config.yaml", InstallTessal},
      {".tessal", ".tessal/config.yaml", InspectTessal},
  };
  for (const auto& c : kCases) {
    testutil::TempDir t;
    link(outside.Path(), t / c.linked);
    auto got = c.run(t.Path());
    ASSERT_FALSE(got) << c.display;
    EXPECT_EQ(got.error().Message(), c.display + ": " + outsideMessage(outside.Path()));
  }
  // .gitattributes itself as a link is a final link: refused as not regular.
  testutil::TempDir t;
  testutil::WriteFile(outside / "attrs", "x\n");
  link(outside / "attrs", t / ".gitattributes");
  auto got = InstallMergeAttribute(t.Path());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), ".gitattributes: not a regular file");
  EXPECT_EQ(testutil::ReadFile(outside / "attrs"), "x\n");
}

TEST(Links, ADirectoryLinkedInsideTheTreeIsWrittenThere) {
  testutil::TempDir t;
  testutil::WriteFile(t / "shared/claude/.keep", "");
  // The relative target resolves to shared/claude below the tree's root; the .keep file written
  // before it makes that directory exist.
  link("shared/claude", t / ".claude");
  auto got = Install(t.Path(), Claude);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, Status::Added);
  // Reading by the real path shows that the write went through the link.
  EXPECT_EQ(testutil::ReadFile(t / "shared/claude/settings.json"), Snippet(Claude));

  testutil::WriteFile(t / "shared/gh/.keep", "");
  link("shared/gh", t / ".github");
  auto copilot = InstallCopilot(t.Path());
  ASSERT_TRUE(copilot) << copilot.error().Message();
  // The missing hooks directory is created below the link's target.
  EXPECT_TRUE(testutil::Exists(t / "shared/gh/hooks/dornic.json"));
}

}  // namespace
}  // namespace dornic::hooks
