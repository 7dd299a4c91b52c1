/*
 * Tests how Notes are matched to a piece of work, first the path matcher on a table of its own,
 * then the whole lookup on five Notes in a real store. NotesStore writes the Notes, opens the
 * store and then the index, in that order, so that the refresh finds the files. Its applying
 * method turns each hit into one string, so a test compares order, IDs and matched Refs together.
 */
#include "briefing/applying.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "briefing/fixture.h"
#include "index/index.h"

namespace dornic::briefing {
namespace {

struct MentionCase {
  std::string_view body, path;
  bool want;
};

// A path counts as mentioned when the text around it does not make it a longer name: a full stop
// that ends the text is fine, ".bak" after the path is not. A following slash is allowed, so
// "docs" is found in "docs/guide.md". Bytes of a non-ASCII letter extend a name too. In "src/apps
// and then src/app, too" the first hit fails, so the search has to go on to the second.
TEST(MentionsPath, Cases) {
  constexpr MentionCase cases[] = {
      {"See docs/guide.md.", "docs/guide.md", true},
      {"See `docs/guide.md` first", "docs/guide.md", true},
      {"docs/guide.md", "docs/guide.md", true},
      {"see docs/guide.mdx", "docs/guide.md", false},
      {"see mydocs/guide.md", "docs/guide.md", false},
      {"see docs/guide.md.bak", "docs/guide.md", false},
      {"see docs/guide.md", "docs/", true},
      {"open docs/guide.md now", "docs", true},
      {"(src/app)", "src/app", true},
      {"src/app/main", "src/app", true},
      {"only src/apps here", "src/app", false},
      {"src/apps and then src/app, too", "src/app", true},
      {"Docs/guide.md", "docs/guide.md", false},
      {"anything", "", false},
      {"anything /", "/", false},
      {"src/app_x", "src/app", false},
      {"src/app-x", "src/app", false},
      {"src/app\xc3\xa9", "src/app", false},
      {"\xc3\xa9src/app", "src/app", false},
      {"end src/app.", "src/app", true},
      {"src/app.c", "src/app", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mentionsPath(c.body, c.path), c.want) << c.body << " / " << c.path;
}

// Notes with Refs and titles, in a store whose index is open.
class NotesStore {
 public:
  NotesStore() {
    note("a", "Alpha rules", "refs: [src/x.cpp, docs/guide.md#intro]\n");
    note("b", "Beta rules", "refs: [docs/guide.md]\n");
    note("c", "Login flow", "");
    note("d", "Retired", "refs: [docs/guide.md]\nretired: true\n");
    note("e", "Login screen colours", "");
    st = repo.Open();
    auto opened = index::Open(st, index::ModeRefresh);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().Message());
    ix = std::move(*opened);
  }
  ~NotesStore() {
    if (ix) (void)ix->Close();
  }
  // The extra text goes inside the front matter, so each of its lines must end in a newline or the
  // closing "---" would not stand on its own line.
  void note(std::string_view id, std::string_view title, std::string_view extra) {
    repo.Write(".dornic/knowledge/" + std::string(id) + ".md",
               "---\ntitle: " + std::string(title) + "\n" + std::string(extra) + "---\nText.\n");
  }
  std::vector<std::string> applying(std::string_view title, std::string_view body, int limit) {
    auto got = ApplyingNotes(*ix, title, body, limit);
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message());
    std::vector<std::string> out;
    if (got)
      for (const auto& n : *got) out.push_back(n.Entry.ID + (n.Ref.empty() ? "" : " " + n.Ref));
    return out;
  }

  testing::Repo repo;
  store::Store st;
  std::unique_ptr<index::Index> ix;
};

TEST(ApplyingNotes, RefsFirstThenTitleHitsEachNoteOnce) {
  NotesStore s;
  using V = std::vector<std::string>;
  // a's second Ref and b's Ref both match; the retired Note d never does.
  EXPECT_EQ(s.applying("", "See docs/guide.md and src/x.cpp.", 10), (V{"a src/x.cpp", "b docs/guide.md"}));
  // The "#intro" part plays no role in the match but stays in the Ref that is reported.
  EXPECT_EQ(s.applying("", "See docs/guide.md.", 10), (V{"a docs/guide.md#intro", "b docs/guide.md"}));
  // Found by a Ref and by the title: listed once, with the Ref.
  EXPECT_EQ(s.applying("Alpha rules", "docs/guide.md", 10), (V{"a docs/guide.md#intro", "b docs/guide.md"}));
  // Note e shares the word "login" but stays out, because c holds both words.
  EXPECT_EQ(s.applying("Login flow", "nothing", 10), (V{"c"}));
  // No Note holds both words: any word suffices then.
  EXPECT_EQ(s.applying("login unrelated", "nothing", 10).size(), 2u);
  EXPECT_EQ(s.applying("   ", "nothing", 10), V{});
}

TEST(ApplyingNotes, Limit) {
  NotesStore s;
  using V = std::vector<std::string>;
  // The two Ref hits use up the limit, so c, which the title would find, is cut.
  EXPECT_EQ(s.applying("Login flow", "docs/guide.md", 2), (V{"a docs/guide.md#intro", "b docs/guide.md"}));
  EXPECT_EQ(s.applying("Login flow", "docs/guide.md", 0), V{});
}

}  // namespace
}  // namespace dornic::briefing
