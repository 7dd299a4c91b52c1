/*
 * Checks that the dornic-prime reaction is put into a YAML config as inserted text, with the bytes
 * around it left as they were. MergeTessal is run on strings for placement, recognition and
 * refusals, while InstallTessal and InspectTessal cover the file itself. The expected texts are
 * built with entry, which gives the same three lines the indentation and line ending a case calls
 * for.
 */
#include "hooks/tessal.h"

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::hooks {
namespace {

// Written without indentation and with a final line break, which the loop in entry relies on.
constexpr std::string_view kEntry =
    "- id: dornic-prime\n  on: [session-started, compaction-finished]\n  advise: [\"dornic\", \"prime\"]\n";

// Puts indent before each line of kEntry and ending in place of its line break: entry("  ",
// "\r\n") begins with "  - id: dornic-prime\r\n".
std::string entry(std::string_view indent, std::string_view ending = "\n") {
  std::string out;
  std::size_t at = 0;
  while (at < kEntry.size()) {
    // A line break is found each time because kEntry ends with one. Without it nl would be npos,
    // nl + 1 would wrap to 0 and the loop would start over without end.
    std::size_t nl = kEntry.find('\n', at);
    out += indent;
    out += kEntry.substr(at, nl - at);
    out += ending;
    at = nl + 1;
  }
  return out;
}

TEST(InstallTessal, CreatesTheFileThenIsPresent) {
  testutil::TempDir t;
  auto inspected = InspectTessal(t.Path());
  ASSERT_TRUE(inspected);
  EXPECT_EQ(*inspected, Status::Added);
  // The inspection reports Added without creating the directory.
  EXPECT_FALSE(testutil::Exists(t / ".tessal"));
  auto got = InstallTessal(t.Path());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(testutil::ReadFile(t / ".tessal/config.yaml"),
            "reactions:\n"
            "  - id: dornic-prime\n"
            "    on: [session-started, compaction-finished]\n"
            "    advise: [\"dornic\", \"prime\"]\n");
  auto again = InstallTessal(t.Path());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, Status::Present);
}

TEST(MergeTessal, AddsTheEntryWhereTheFileShowsIt) {
  struct Case {
    std::string name, in, want;
  };
  // A new item takes the column of the items already there, be it 0, 2 or 4; a new reactions key
  // takes the column of the root keys, with its item two further in. Line endings follow the file,
  // and a missing final line break is supplied before anything is added. Blank lines and deeper
  // comments stay with the last item, but a comment at the key's column comes after the new entry.
  const Case kCases[] = {
      {"only a comment", "# settings\n", "# settings\nreactions:\n" + entry("  ")},
      {"a key without the final line break", "model: fast", "model: fast\nreactions:\n" + entry("  ")},
      {"CR LF without reactions", "model: fast\r\n", "model: fast\r\nreactions:\r\n" + entry("  ", "\r\n")},
      {"an indented root", "  model: fast\n", "  model: fast\n  reactions:\n" + entry("    ")},
      {"after the last item",
       "reactions:\n  - id: a\n    on: [x]\nmodel: fast\n",
       "reactions:\n  - id: a\n    on: [x]\n" + entry("  ") + "model: fast\n"},
      {"past a blank line and a deeper comment",
       "reactions:\n  - id: a\n\n      # about a\nmodel: fast\n",
       "reactions:\n  - id: a\n\n      # about a\n" + entry("  ") + "model: fast\n"},
      {"a shallow comment ends the item",
       "reactions:\n  - id: a\n# next\n",
       "reactions:\n  - id: a\n" + entry("  ") + "# next\n"},
      {"items at the key's indentation", "reactions:\n- id: a\n  on: [x]\nz: 1\n",
       "reactions:\n- id: a\n  on: [x]\n" + entry("") + "z: 1\n"},
      {"a dash alone on its line", "reactions:\n    -\n      id: a\n",
       "reactions:\n    -\n      id: a\n" + entry("    ")},
      {"last item without the final line break", "reactions:\n  - id: a", "reactions:\n  - id: a\n" + entry("  ")},
      {"CR LF list", "reactions:\r\n  - id: a\r\n", "reactions:\r\n  - id: a\r\n" + entry("  ", "\r\n")},
  };
  for (const auto& c : kCases) {
    auto got = MergeTessal(c.in);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(got->status, Status::Added) << c.name;
    EXPECT_EQ(got->content, c.want) << c.name;
  }
}

TEST(MergeTessal, AnExistingReactionIsPresent) {
  // Either the id or the advise list is enough. Quoting and flow style do not matter, so a flow
  // list that already holds the reaction is Present, although a flow list without it is refused.
  for (std::string_view in : {"reactions:\n  - id: mine\n    advise: [dornic, prime]\n",
                              "reactions:\n  - id: dornic-prime\n    advise: [other]\n",
                              "reactions: [{id: dornic-prime}]\n",
                              "reactions: [{advise: ['dornic', \"prime\"]}]\n"}) {
    auto got = MergeTessal(in);
    ASSERT_TRUE(got) << in << ": " << got.error().Message();
    EXPECT_EQ(got->status, Status::Present) << in;
    EXPECT_EQ(got->content, in);
  }
  // The advise list has to match as a whole; a third word makes it another reaction.
  auto near = MergeTessal("reactions:\n  - advise: [dornic, prime, now]\n");
  ASSERT_TRUE(near);
  EXPECT_EQ(near->status, Status::Added);
}

TEST(MergeTessal, RefusalsLeaveTheFileUnchanged) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"a: 1\n... # end\nb: 2\n", ".tessal/config.yaml:2: a `...` document end line is not allowed; remove it"},
      {"a: 1\n---\nb: 2\n", ".tessal/config.yaml:2: only one YAML document is allowed"},
      {"{a: 1}\n", ".tessal/config.yaml:1: the config must be a block mapping; add the dornic-prime entry by hand"},
      {"- a\n", ".tessal/config.yaml:1: the config must be a mapping of keys"},
      {"a: 1\nreactions: []\n", ".tessal/config.yaml:2: reactions must be a block list; add the dornic-prime entry by hand"},
      {"reactions:\n  id: x\n", ".tessal/config.yaml:1: reactions must be a block list; add the dornic-prime entry by hand"},
      {"a: 1\nb: [\n", ".tessal/config.yaml:2: invalid config: did not find expected node content"},
  };
  for (auto [in, want] : kCases) {
    auto got = MergeTessal(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().Message(), want) << in;
  }
  testutil::TempDir t;
  // The same refusal through the installer must leave the file on disk as it was.
  testutil::WriteFile(t / ".tessal/config.yaml", "reactions: []\n");
  EXPECT_FALSE(InstallTessal(t.Path()));
  EXPECT_EQ(testutil::ReadFile(t / ".tessal/config.yaml"), "reactions: []\n");
}

}  // namespace
}  // namespace dornic::hooks
