// What the know commands share, run in-process over a small store: the
// resolution of a Note argument and its failures, the Resolver over the
// index, and the Notes kind whose writes refresh the agents block.

#include <memory>

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/know.h"
#include "cli/knowrun.h"
#include "index/index.h"
#include "nodestore/edit.h"
#include "store/store.h"

namespace dornic::cli {
namespace {

class KnowShared : public KnowRun {
 protected:
  void SetUp() override {
    Store();
    WriteNote("release-steps", "---\ntitle: Release steps\naliases: [shipping]\n---\n");
    WriteNote("release-tags", "---\ntitle: Release tags\nretired: true\n---\n");
    ASSERT_EQ(Run({"agents"}).code, 0);
    auto st = store::Open(Repo());
    ASSERT_TRUE(st.has_value());
    m.a.store = *st;
    auto ix = index::Open(*st, index::ModeRefresh);
    ASSERT_TRUE(ix.has_value());
    m.a.issueIndex = std::move(*ix);
  }
  memoryApp m;
};

TEST_F(KnowShared, ResolveNoteByIdAliasPrefixRetiredIncluded) {
  struct Case {
    const char* arg;
    std::string id, code, message;
    std::vector<std::string> suggestions;
  };
  // release-t fits just the retired Note, so the prefix resolves. release fits both ids, so it is
  // refused as invalid instead of picking one, and its empty message leaves the wording unchecked.
  const Case cases[] = {
      {"release-steps", "release-steps", "", "", {}},
      {"shipping", "release-steps", "", "", {}},
      {"release-t", "release-tags", "", "", {}},
      {"release-stepsx", "", "not_found", "id \"release-stepsx\" not found", {"release-steps", "release-tags"}},
      {"release", "", "invalid", "", {}},
  };
  for (const Case& c : cases) {
    auto got = resolveNote(m.a, c.arg);
    if (c.code.empty()) {
      ASSERT_TRUE(got.has_value()) << c.arg << ": " << got.error().Message();
      EXPECT_EQ(got->ID, c.id) << c.arg;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.arg;
    const output::Error err = output::AsError(got.error());
    EXPECT_EQ(err.Code, c.code) << c.arg;
    if (!c.message.empty()) {
      EXPECT_EQ(err.Message, c.message) << c.arg;
    }
    EXPECT_EQ(err.Suggestions, c.suggestions) << c.arg;
    EXPECT_EQ(err.Hint, c.code == "not_found" ? "dornic know search <text>" : "") << c.arg;
  }
}

TEST_F(KnowShared, TheNotesKindResolvesThroughTheIndexAndRefreshesTheBlock) {
  noteResolver resolver(*m.a.issueIndex);
  auto target = resolver.Resolve("shipping");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(*target, (nodestore::Target{"release-steps", ".dornic/knowledge/release-steps.md"}));

  const auto kind = notes(m.a, std::make_shared<noteResolver>(*m.a.issueIndex));
  // The inner function captures title by copy, because it runs after this call has returned and
  // its parameter is gone.
  const auto retitle = [](std::string title) {
    return [title](knowledge::Note n) -> platform::Result<knowledge::Note> {
      n.Title = title;
      return n;
    };
  };
  // A new top-level title leaves the block outdated, so the hook rewrites it.
  nodestore::Edited edited = nodestore::Edit<knowledge::Note>(kind, "shipping", "", retitle("Shipping steps"));
  ASSERT_FALSE(edited.Err) << edited.Err.Message();
  EXPECT_TRUE(edited.Written.Effects.IsSynced);
  EXPECT_NE(testutil::ReadFile(Repo() + "/AGENTS.md").find("Shipping steps"), std::string::npos);
  // The block already shows this title after the first edit, so the hook finds nothing to rewrite
  // and IsSynced stays false.
  edited = nodestore::Edit<knowledge::Note>(kind, "release-steps", "", retitle("Shipping steps"));
  ASSERT_FALSE(edited.Err) << edited.Err.Message();
  EXPECT_FALSE(edited.Written.Effects.IsSynced);
}

}  // namespace
}  // namespace dornic::cli
