/*
 * Tests the queries over Notes: listing, reading by id, resolving what a user typed, full-text
 * search and refs. The tests of the fixture share one set of Notes, set up anew for each, whose
 * ids, titles and retired parts are chosen to clash. Resolving by title builds on ids and prefixes
 * and adds titles and slugs, so the tables of cases fix which of these wins. Failures come back as
 * results whose error kinds are checked next to their texts.
 */
#include "index/notes.h"

#include <gtest/gtest.h>

#include "index/query_fixture.h"
#include "index/search.h"
#include "tree/errors.h"
#include "tree/resolve.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::NotePath;
using testing::QueryStore;

std::vector<std::string> idsOf(const std::vector<NoteEntry>& notes) {
  std::vector<std::string> out;
  for (const NoteEntry& n : notes) out.push_back(n.ID);
  return out;
}

// api (with children api/auth and a retired api/old holding api/old/deep),
// api-guide, release-v2-0-notes, two Notes titled "Setup" in two cases, one
// titled "Configuration: details", "Straße", a left-out Note and one Note
// with every list.
class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Filler f(*s.ix);
    // The blanks around this title are part of the data; the title lookups below must ignore them.
    f.Note({.path = NotePath("api"), .id = "api", .title = "  The API: overview ", .labels = {"web"},
            .body = "how the api works"});
    f.Note({.path = NotePath("api/auth"), .id = "auth", .parent = "api", .title = "Auth",
            .labels = {"web", "security"}, .refs = {"src/auth.cpp"}, .body = "login tokens"});
    // Retiring old is meant to hide deep below it too, though deep is not marked retired itself.
    f.Note({.path = NotePath("api/old"), .id = "old", .parent = "api", .title = "Old API", .retired = true,
            .refs = {"src/old.cpp"}, .body = "login legacy"});
    f.Note({.path = NotePath("api/old/deep"), .id = "deep", .parent = "old", .title = "Deep", .refs = {"src/deep.cpp"},
            .body = "login deep"});
    f.Note({.path = NotePath("api-guide"), .id = "api-guide", .title = "Guide"});
    f.Note({.path = NotePath("release-v2-0-notes"), .id = "release-v2-0-notes", .title = "Changes"});
    f.Note({.path = NotePath("install-one"), .id = "install-one", .title = "Setup"});
    // Differs from the title before it just by a leading blank and by case, so the two count as
    // the same title.
    f.Note({.path = NotePath("install-two"), .id = "install-two", .title = " setup"});
    f.Note({.path = NotePath("cfg-x"), .id = "cfg-x", .title = "Configuration: details"});
    f.Note({.path = NotePath("street"), .id = "street", .title = "Stra\u00dfe"});
    f.Note({.path = NotePath("gone"), .id = "gone", .title = "Gone", .verdict = "repeated-id"});
    f.Note({.path = NotePath("full"), .id = "full", .title = "Full",
            .labels = {"z", "a"}, .refs = {"b.cpp#x", "a.cpp"}, .aliases = {"everything", "all"},
            .supersededBy = {"new2", "new1"}});
    f.Commit();
  }
  QueryStore s;
};

TEST_F(NotesTest, NotesHideRetiredSubtrees) {
  // The false leaves out retired Notes with what lies below them: old and deep are missing here
  // and present in the second list. The left-out "gone" is in neither.
  auto visible = Notes(*s.ix, false);
  ASSERT_TRUE(visible.has_value()) << visible.error().Message();
  // api-guide.md sorts before api.md, which sorts before the api/ directory.
  EXPECT_EQ(idsOf(*visible), (std::vector<std::string>{"api-guide", "api", "auth", "cfg-x", "full", "install-one",
                                                       "install-two", "release-v2-0-notes", "street"}));
  auto all = Notes(*s.ix, true);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(idsOf(*all), (std::vector<std::string>{"api-guide", "api", "auth", "old", "deep", "cfg-x", "full",
                                                   "install-one", "install-two", "release-v2-0-notes", "street"}));
}

TEST_F(NotesTest, NoteByIdWithListsInFileOrder) {
  auto full = Note(*s.ix, "full");
  ASSERT_TRUE(full.has_value()) << full.error().Message();
  ASSERT_TRUE(full->has_value());
  // The first star opens the result, the second the optional inside it. A failed read and a Note
  // that is not there are thus two different answers.
  EXPECT_EQ(**full, (NoteEntry{"full", NotePath("full"), "", "Full", {"z", "a"}, {"b.cpp#x", "a.cpp"},
                               {"everything", "all"}, false, {"new2", "new1"}}));
  // "all" is an alias of full, "gone" is a left-out Note and "nothing" is unknown. This lookup
  // goes by id alone, and none of the three is an error.
  for (const char* id : {"all", "gone", "nothing"}) {
    auto none = Note(*s.ix, id);
    ASSERT_TRUE(none.has_value()) << id;
    EXPECT_FALSE(none->has_value()) << id;
  }
  auto deep = Note(*s.ix, "deep");
  ASSERT_TRUE(deep.has_value() && deep->has_value());
  // Reading by id does not hide Notes below a retired one.
  EXPECT_EQ((*deep)->ParentID, "old");
}

// Several Notes read at once carry the same entries as each read alone, in
// the order asked, repeats kept; a missing id fails as a missing Note.
TEST_F(NotesTest, SeveralNotesReadAsEachAlone) {
  auto all = Notes(*s.ix, true);
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  for (const NoteEntry& n : *all) {
    auto alone = Note(*s.ix, n.ID);
    ASSERT_TRUE(alone.has_value() && alone->has_value()) << n.ID;
    EXPECT_EQ(n, **alone);
  }
  auto some = noteList(*s.ix, s.ix->db, {"full", "auth", "full"});
  ASSERT_TRUE(some.has_value()) << some.error().Message();
  EXPECT_EQ(idsOf(*some), (std::vector<std::string>{"full", "auth", "full"}));
  EXPECT_EQ((*some)[1].Refs, std::vector<std::string>{"src/auth.cpp"});
  EXPECT_EQ((*some)[2].SupersededBy, (std::vector<std::string>{"new2", "new1"}));
  // Here a missing id is an error, unlike in Note, which gives an empty optional. The message
  // names "gone", the first one missing in the order asked, and the api entry found before it is
  // not returned.
  auto missing = noteList(*s.ix, s.ix->db, {"api", "gone", "nothing"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "Note id \"gone\" not found");
  EXPECT_TRUE(platform::Is(missing.error(), tree::ErrNotFound));
}

TEST_F(NotesTest, ResolveNoteByIdAliasAndPrefix) {
  struct Case {
    const char* arg;
    const char* want;
  };
  // An exact id wins over a prefix, or "api" would be ambiguous with api-guide. "All" finds the
  // alias "all" in spite of its case, and "de" is enough for deep because no other id starts so.
  const Case cases[] = {
      {"api", "api"},
      {"All", "full"},
      {"api-g", "api-guide"},
      {"de", "deep"},
      {"ap", "ambiguous id prefix \"ap\": matches api, api-guide"},
      {"zzz", "id \"zzz\" not found"},
  };
  for (const Case& c : cases) {
    auto got = ResolveNote(*s.ix, c.arg);
    // A case passes on the id found or else on the error's text, so one column of the table serves
    // both outcomes.
    EXPECT_EQ(got ? got->ID : got.error().Message(), c.want) << c.arg;
  }
}

TEST_F(NotesTest, ResolveNoteByTitle) {
  struct Case {
    const char* arg;
    const char* want;  // an id, or the error's text
  };
  // The order of the attempts decides: id, then titles, then the slug. "Release v2.0" matches no
  // title; its slug release-v2-0 is a prefix of one id. "A" becomes "a" and fits three ids, so it
  // is ambiguous. "SETUP" fits two titles, and the error lists both instead of choosing one.
  const Case cases[] = {
      {"api", "api"},                       // the id comes first
      {"  the api: OVERVIEW", "api"},       // the whole title, trimmed, case folded
      {"THE API", "api"},                   // the part before the colon
      {"configuration", "cfg-x"},           // likewise
      {"old api", "old"},                   // retired Notes take part
      {"SETUP", "id \"SETUP\" not found: it matches several Notes: install-one, install-two"},
      {"stra\u00dfe", "street"},
      {"STRA\u00dfE", "street"},
      {"STRASSE", "id \"STRASSE\" not found"},  // simple folding: no ß to ss
      {"Release v2.0", "release-v2-0-notes"},   // by the slug, as an id prefix
      {"ins", "ambiguous id prefix \"ins\": matches install-one, install-two"},  // titles not looked at
      {"A", "ambiguous id prefix \"A\": matches api, api-guide, auth"},
      {"nothing at all", "id \"nothing at all\" not found"},
      {"", "id \"\" not found"},
  };
  for (const Case& c : cases) {
    auto got = ResolveNoteByTitle(*s.ix, c.arg);
    EXPECT_EQ(got ? got->ID : got.error().Message(), c.want) << c.arg;
  }
}

TEST_F(NotesTest, TitleErrorsAnswerToNotFound) {
  auto several = ResolveNoteByTitle(*s.ix, "Setup ");
  ASSERT_FALSE(several.has_value());
  // Both errors answer to ErrNotFound, so a caller that cares just about a missing Note needs one
  // check.
  EXPECT_TRUE(platform::Is(several.error(), tree::ErrNotFound));
  auto* tm = platform::As<TitleMatchesError>(several.error());
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->IDs, (std::vector<std::string>{"install-one", "install-two"}));
  // The two kinds stay apart by type: code that looks for a NotFoundError with As will not see the
  // case of several titles, and has to ask for TitleMatchesError to get the ids.
  EXPECT_EQ(platform::As<tree::NotFoundError>(several.error()), nullptr);
  auto none = ResolveNoteByTitle(*s.ix, "Nothing");
  ASSERT_FALSE(none.has_value());
  auto* nf = platform::As<tree::NotFoundError>(none.error());
  ASSERT_NE(nf, nullptr);
  // Arg holds the text as it was asked, with its case, and not the folded form or the slug.
  EXPECT_EQ(nf->Arg, "Nothing");
}

TEST(NoteSlug, KeepsAsciiLettersAndDigits) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"\u00dcber: the API (v2)", "ber-the-api-v2"},
      {"Release v2.0", "release-v2-0"},
      {"login flow", "login-flow"},
      {"  --  ", ""},
      {"\u00e9\u00e8", ""},
      {"a\u00e9b", "a-b"},
      {"ABC123", "abc123"},
  };
  for (const Case& c : cases) EXPECT_EQ(noteSlug(c.in), c.want) << c.in;
}

TEST_F(NotesTest, SearchNotesWithLabelsAndRetired) {
  struct Case {
    const char* text;
    std::vector<std::string> labels;
    bool retired;
    std::vector<std::string> want;
  };
  // A Note must carry all the labels asked for, and their case counts, so "Web" finds nothing.
  // With retired Notes let in, "login" also finds old and deep; the label "web" takes them out
  // again. Blank text gives an empty result and not an error.
  const Case cases[] = {
      {"login", {}, false, {"auth"}},
      {"login", {}, true, {"auth", "deep", "old"}},
      {"login", {"web"}, true, {"auth"}},
      {"login", {"web", "security"}, false, {"auth"}},
      {"login", {"Web"}, false, {}},
      {"api", {"web"}, false, {"api"}},
      {"   ", {}, true, {}},
  };
  for (const Case& c : cases) {
    auto got = SearchNotes(*s.ix, c.text, c.labels, c.retired);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    auto ids = idsOf(*got);
    // Sorted so that the cases do not depend on how the search ranks its hits.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.want) << c.text;
  }
  // No Note holds both words, so the search for every word comes back empty and the one for any
  // word finds auth by "tokens". The false in second tells the caller that the looser search gave
  // the result.
  auto any = SearchEveryWordFirst<NoteEntry>([&] { return SearchNotes(*s.ix, "tokens zebra", {}, false); },
                                             [&] { return SearchNotesAnyWord(*s.ix, "tokens zebra", {}, false); });
  ASSERT_TRUE(any.has_value());
  EXPECT_FALSE(any->second);
  EXPECT_EQ(idsOf(any->first), std::vector<std::string>{"auth"});
}

// A caller's own match expression goes to the full-text table as built:
// here each word as a prefix, so "log" finds "login".
TEST_F(NotesTest, SearchNotesWithTheCallersExpression) {
  expressionFunc prefixes = [](const std::vector<std::string>& words) {
    std::string out;
    // Puts a star after each quoted term and a blank between terms. Terms side by side must all
    // match in SQLite's full-text syntax, so old, with "login" but nothing starting with "tok", is
    // not found.
    for (const std::string& t : quotedTerms(words)) out += (out.empty() ? "" : " ") + t + "*";
    return out;
  };
  auto got = searchNotes(*s.ix, "log tok", {}, false, prefixes);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(idsOf(*got), std::vector<std::string>{"auth"});
  // The usual expression looks for whole words, and no Note has "log" or "tok" as a word. That
  // shows the hit above came from the caller's expression.
  auto plain = searchNotes(*s.ix, "log tok", {}, false, matchExpression);
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  EXPECT_TRUE(plain->empty());
}

TEST_F(NotesTest, NoteRefsOfVisibleNotesInPathAndFileOrder) {
  auto got = NoteRefs(*s.ix);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // old and deep have refs too, but are hidden with the retired subtree. b.cpp#x stays before
  // a.cpp because refs keep the order of their Note.
  EXPECT_EQ(*got, (std::vector<NoteRef>{{"auth", "src/auth.cpp"}, {"full", "b.cpp#x"}, {"full", "a.cpp"}}));
}

}  // namespace
}  // namespace dornic::index
