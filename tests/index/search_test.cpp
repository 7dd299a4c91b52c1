/*
 * Checks the full-text search over Issues, from splitting the text into words to the order of the
 * hits. A search text is split, each word is quoted into an FTS5 expression that asks for every
 * word or for any word, and the hits come back ranked by title and body, with ties going by id.
 * The fixtures fill a query store through a Filler and commit it before a test searches. Several
 * tests compare two ways to the same answer: with and without lists, or the rank function against
 * FTS5's own bm25.
 */
#include "index/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "index/query_fixture.h"
#include "index/rank.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::IssuePath;
using testing::NotePath;
using testing::QueryStore;

// Keeps the order of the hits, so comparing the result with a list also checks the ranking.
std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.ID);
  return out;
}

TEST(MatchExpression, QuotesEveryWord) {
  struct Case {
    std::vector<std::string> words;
    std::string every, any;
  };
  // Inside quotes, NOT, OR, the column filter title: and the prefix star are ordinary text to
  // FTS5, and a quote within a word is doubled. Strings side by side must all match, while OR asks
  // for at least one, so the two forms are the same for a single word.
  const Case cases[] = {
      {{"login", "form"}, "\"login\" \"form\"", "\"login\" OR \"form\""},
      {{"say\"hi"}, "\"say\"\"hi\"", "\"say\"\"hi\""},
      {{"NOT", "OR"}, "\"NOT\" \"OR\"", "\"NOT\" OR \"OR\""},
      {{"title:x*"}, "\"title:x*\"", "\"title:x*\""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchExpression(c.words), c.every);
    EXPECT_EQ(anyMatchExpression(c.words), c.any);
  }
  // Wide and no-break blanks separate words as well, and runs of blanks or blanks at either end
  // yield no empty words.
  EXPECT_EQ(splitWords(" login\u00a0form\u3000 x\t"), (std::vector<std::string>{"login", "form", "x"}));
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("login-page"), .id = "login-page", .title = "Unrelated", .body = "nothing here"});
    f.Issue({.path = IssuePath("t2"), .id = "t2", .title = "Login form broken", .body = "the form fails"});
    f.Issue({.path = IssuePath("t1"), .id = "t1", .title = "Login form broken", .body = "the form fails"});
    // Has login once, as t1 does, but in a longer text: with id, title and body it comes to 20
    // tokens against 7. bm25 favours the shorter one, so this hit ranks behind t1 and t2.
    f.Issue({.path = IssuePath("body-only"), .id = "body-only", .title = "Misc",
             .body = "a long body that mentions login once among very many other words of no interest at all"});
    f.Issue({.path = IssuePath("quote"), .id = "quote", .title = "Quoting", .body = "they say hi to or not to be"});
    // The tokenizer splits "E-Mail" into e and mail, the same two tokens as in "Send e mail"
    // below, while "Email" stays one token and must not match e-mail.
    f.Issue({.path = IssuePath("mail"), .id = "mail", .title = "E-Mail sending", .body = "no email here"});
    f.Issue({.path = IssuePath("mail2"), .id = "mail2", .title = "Send e mail", .body = ""});
    f.Issue({.path = IssuePath("mail3"), .id = "mail3", .title = "Email only", .body = ""});
    // Its title matches login form, yet it is in no expected result: an Issue with this verdict is
    // left out. The note below matches as well and is left out because it is no Issue.
    f.Issue({.path = IssuePath("gone"), .id = "gone", .title = "Login form", .verdict = "repeated-id"});
    f.Note({.path = NotePath("n"), .id = "n", .title = "Login form note"});
    f.Commit();
  }
  QueryStore s;
};

TEST_F(SearchTest, RanksTitleAndBodyAboveIdAndTiesById) {
  auto got = SearchIssues(*s.ix, "login");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // t1 and t2 tie and go by id; a word only in the id weighs nothing.
  EXPECT_EQ(idsOf(*got), (std::vector<std::string>{"t1", "t2", "body-only", "login-page"}));
  // The search that returns ids alone has to agree with the one that returns entries, order
  // included.
  auto ids = Search(*s.ix, "login");
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(*ids, idsOf(*got));
}

TEST_F(SearchTest, EveryWordFirstFallsBackOnlyOnZeroHits) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
    // Tells which search gave the result. It is false once the any-word search was used, even if
    // that found nothing either, as for "zebra giraffe".
    bool isEveryWord;
  };
  // No Issue has both login and zebra, so that text falls back and finds each one with login,
  // login-page through its id. Case does not matter: "NOT OR" finds the body with "or not" in it.
  const Case cases[] = {
      {"login form", {"t1", "t2"}, true},
      {"form LOGIN", {"t1", "t2"}, true},
      {"login zebra", {"t1", "t2", "body-only", "login-page"}, false},
      {"zebra giraffe", {}, false},
      {"NOT OR", {"quote"}, true},
      {"say\"hi", {"quote"}, true},
      {"say hi", {"quote"}, true},
      {"e-mail", {"mail", "mail2"}, true},
  };
  for (const Case& c : cases) {
    // Both searches are passed as callables, so the any-word one need not run when the first has
    // hits.
    auto got = SearchEveryWordFirst<Entry>([&] { return SearchIssues(*s.ix, c.text); },
                                           [&] { return SearchIssuesAnyWord(*s.ix, c.text); });
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    auto ids = idsOf(got->first);
    // Only the set of hits matters here, so both sides are sorted; the ranking has its own tests.
    std::sort(ids.begin(), ids.end());
    auto want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want) << c.text;
    EXPECT_EQ(got->second, c.isEveryWord) << c.text;
  }
}

TEST_F(SearchTest, QuoteInsideAWordMatchesAsPhrase) {
  // Quoted as one string, the word breaks into the tokens say and hi, which FTS5 then wants next
  // to each other, as in "they say hi".
  auto got = SearchIssues(*s.ix, "say\"hi");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(idsOf(*got), std::vector<std::string>{"quote"});
}

TEST_F(SearchTest, BlankTextReadsNothing) {
  // With the index closed a statement could not succeed, so getting a value back shows that blank
  // text is answered without reading the database.
  ASSERT_TRUE(s.ix->Close().has_value());
  for (auto search : {SearchIssues, SearchIssuesAnyWord}) {
    auto got = search(*s.ix, " \t\u00a0");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->empty());
  }
  auto ids = Search(*s.ix, "  ");
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(ids->empty());
}

// Every entry as SearchIssues gives it, lists and all, and the same hits in
// the same order without their lists, for every word and every-word or
// any-word search.
TEST(SearchLists, HitsCarryTheirListsOrNoneInTheSameOrder) {
  QueryStore s;
  Filler f(*s.ix);
  // Has cache four times in title and body, against twice for a and once for c, which gives the
  // order b, a, c. The labels are not in alphabetical order, so sorting them on the way would be
  // noticed.
  f.Issue({.path = IssuePath("b"), .id = "b", .title = "Broken cache", .labels = {"ui", "p1"}, .deps = {"a"},
           .related = {"c"}, .aliases = {"bee"}, .body = "cache cache cache"});
  f.Issue({.path = IssuePath("a"), .id = "a", .title = "Cache", .labels = {"core"}, .body = "the cache"});
  f.Issue({.path = IssuePath("c"), .id = "c", .title = "Other", .deps = {"a", "b"}, .body = "a cache"});
  f.Note({.path = NotePath("n"), .id = "n", .title = "Cache note"});
  f.Commit();
  auto every = SearchIssues(*s.ix, "cache");
  ASSERT_TRUE(every.has_value()) << every.error().Message();
  // Stops the test on a wrong order, since the checks below reach the entries by position.
  ASSERT_EQ(idsOf(*every), (std::vector<std::string>{"b", "a", "c"}));
  const Entry& b = (*every)[0];
  EXPECT_EQ(b.Labels, (std::vector<std::string>{"ui", "p1"}));
  EXPECT_EQ(b.Deps, std::vector<std::string>{"a"});
  EXPECT_EQ(b.Related, std::vector<std::string>{"c"});
  EXPECT_EQ(b.Aliases, std::vector<std::string>{"bee"});
  EXPECT_EQ((*every)[2].Deps, (std::vector<std::string>{"a", "b"}));
  using searchFunc = Result<std::vector<Entry>> (*)(Index&, std::string_view);
  // Each pair holds a search with lists and its counterpart without them.
  const std::pair<searchFunc, searchFunc> searches[] = {{SearchIssues, SearchIssuesWithoutLists},
                                                        {SearchIssuesAnyWord, SearchIssuesAnyWordWithoutLists}};
  // "cache broken" is in b alone as a whole, "broken zebra" finds something only with any word,
  // and "zebra" finds nothing in either search.
  for (const char* text : {"cache", "cache broken", "broken zebra", "zebra"})
    for (auto [listed, bare] : searches) {
      auto want = listed(*s.ix, text);
      auto got = bare(*s.ix, text);
      ASSERT_TRUE(want.has_value() && got.has_value()) << text;
      // Emptying the lists first lets whole entries be compared, so a difference in any other
      // compared field shows up too.
      for (Entry& e : *want) e.Labels.clear(), e.Deps.clear(), e.Related.clear(), e.Aliases.clear();
      EXPECT_EQ(*got, *want) << text;
    }
}

// Hits that tie or nearly tie: equal sizes and counts, sizes one token
// apart, words in the id alone, repeated words, a phrase, a closed Issue
// and an unused word, so that the order of the hits is decided by the
// smallest differences of rank and by id.
class RankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Filler f(*s.ix);
    struct Row {
      const char *id, *title, *body;
    };
    // r-a, r-b and r-h are equal but for their ids, and r-b is inserted before r-a, so insertion
    // order cannot pass for id order. r-c has a body one word longer, 6 against 5.
    const Row rows[] = {
        {"r-b", "cache line", "the cache holds a line"},
        {"r-a", "cache line", "the cache holds a line"},
        {"r-c", "cache line", "the cache holds one more line"},
        {"r-d", "Line", "cache cache cache line of the e-mail"},
        {"cache", "Nothing", "no word of it"},
        {"r-e", "E-Mail cache", ""},
        {"r-f", "cache", "line line line line line line line line line line line line"},
        {"r-g", "", "cache\nline\ncache\n\nline\u00e9 caf\u00e9 cache"},
        {"line-cache", "other", "words"},
        {"r-h", "cache line", "the cache holds a line"},
    };
    for (const Row& r : rows) f.Issue({.path = IssuePath(r.id), .id = r.id, .title = r.title, .body = r.body});
    f.Issue({.path = IssuePath("r-x"), .id = "r-x", .title = "cache line", .verdict = "repeated-id"});
    f.Note({.path = NotePath("n"), .id = "n", .title = "cache line note", .body = "line"});
    f.Commit();
  }
  QueryStore s;
};

// "r" occurs in ids alone, where the weight is 0, so its hits all tie and the id decides. "zebra"
// covers a search without hits.
constexpr const char* rankTexts[] = {"cache", "line", "cache line", "line cache", "e-mail", "cache zebra",
                                     "zebra",  "r",    "other words", "caf\u00e9 line"};

// The rank is bm25's value to the last bit, whether the size comes from the
// joined size row or from FTS5's own lookup (no size row given).
TEST_F(RankTest, GivesBm25sValueForEveryHit) {
  // The statement below calls dornic_rank by name, so the function must be registered on this
  // connection first.
  ASSERT_TRUE(registerHitRank(s.ix->db).has_value());
  int hits = 0;
  for (const char* text : rankTexts)
    for (auto expr : {matchExpression, anyMatchExpression}) {
      std::string match = expr(splitWords(text));
      // Computes the rank three ways for the same hit: from the joined size row, with NULL in
      // place of that row, and with bm25. The five weights are those of the table's rank setting.
      auto rows = s.ix->db.Query(
          "SELECT fts.rowid, " + std::string(hitRankCall) +
              ", dornic_rank(fts, NULL, 0.0, 0.0, 0.0, 1.0, 1.0), bm25(fts, 0.0, 0.0, 0.0, 1.0, 1.0)\n"
              "FROM fts LEFT JOIN fts_docsize AS size ON size.id = fts.rowid WHERE fts MATCH ?",
          match);
      ASSERT_TRUE(rows.has_value()) << match << ": " << rows.error().Message();
      for (;;) {
        auto more = rows->Next();
        ASSERT_TRUE(more.has_value()) << match << ": " << more.error().Message();
        if (!*more) break;
        hits++;
        double joined = rows->Real(1), looked = rows->Real(2), want = rows->Real(3);
        // Compares the bytes because == would let 0.0 pass for -0.0.
        EXPECT_EQ(std::memcmp(&joined, &want, sizeof want), 0) << match << " row " << rows->Int(0);
        EXPECT_EQ(std::memcmp(&looked, &want, sizeof want), 0) << match << " row " << rows->Int(0);
      }
    }
  // Guards against a loop that passes because it compared next to nothing.
  EXPECT_GT(hits, 80);
}

// The hits come in the order of "ORDER BY fts.rank, issues.id", which Search
// still asks of SQLite, with and without their lists.
TEST_F(RankTest, OrdersHitsAsTheStatementsRankAndId) {
  for (const char* text : rankTexts) {
    auto every = Search(*s.ix, text);
    auto any = searchIDs(*s.ix, s.ix->db, text, anyMatchExpression);
    ASSERT_TRUE(every.has_value() && any.has_value()) << text;
    // The first member is a reference, so the expected ids are not copied; they live until the end
    // of this pass over the texts.
    const std::pair<std::vector<std::string>&, Result<std::vector<Entry>> (*)(Index&, std::string_view)> cases[] = {
        {*every, SearchIssues},
        {*every, SearchIssuesWithoutLists},
        {*any, SearchIssuesAnyWord},
        {*any, SearchIssuesAnyWordWithoutLists},
    };
    for (const auto& [want, search] : cases) {
      auto got = search(*s.ix, text);
      ASSERT_TRUE(got.has_value()) << text << ": " << got.error().Message();
      EXPECT_EQ(idsOf(*got), want) << text;
    }
  }
  // The three equal Issues tie and follow one another by id.
  auto ties = SearchIssues(*s.ix, "cache line");
  ASSERT_TRUE(ties.has_value());
  auto ids = idsOf(*ties);
  // Where the group of ties begins depends on the other hits, so it is looked up by its first id.
  auto first = std::find(ids.begin(), ids.end(), "r-a");
  ASSERT_LE(first + 3, ids.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 3), (std::vector<std::string>{"r-a", "r-b", "r-h"}));
}

TEST_F(SearchTest, BodiesOfIndexedFiles) {
  auto body = Body(*s.ix, IssuePath("t1"));
  ASSERT_TRUE(body.has_value()) << body.error().Message();
  EXPECT_EQ(*body, "the form fails");
  auto missing = Body(*s.ix, IssuePath("nothing"));
  ASSERT_TRUE(missing.has_value());
  // A path that is not indexed gives an empty body and no error, so Body alone cannot tell it from
  // a file without text. Bodies can: it leaves the unknown path out but keeps the note with its
  // empty body.
  EXPECT_EQ(*missing, "");
  auto all = Bodies(*s.ix, {IssuePath("t1"), NotePath("n"), IssuePath("nothing")});
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  EXPECT_EQ(*all, (std::unordered_map<std::string, std::string>{{IssuePath("t1"), "the form fails"},
                                                                 {NotePath("n"), ""}}));
}

}  // namespace
}  // namespace dornic::index
