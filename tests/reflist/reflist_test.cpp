/*
 * Tests adding to, removing from and matching text in a reference list, against a small set of
 * nodes held in memory. World supplies the two lookups a List takes: a resolution of a typed
 * argument that can fail, and a plain search for the owner of an exact name. Add answers in one
 * step with a resolved id or a Refusal. Remove first settles what the argument stands for, and
 * Drop then applies that to the entries. The tests take the Refusal out of the returned error so
 * that they can compare its reason as well as its message.
 */
#include "reflist/reflist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/resolve.h"

namespace dornic::reflist {
namespace {

using V = std::vector<std::string>;

// A small world of nodes: ids with their aliases. Resolution goes by exact
// id, then alias, then unique id prefix, on the normalised argument; "dup"
// is a name several files claim.
struct World {
  // cache and cache-two share a prefix, so "ca" is ambiguous while "cache" still matches exactly.
  // lexer and old-cache exist only as aliases.
  std::map<std::string, V> nodes = {
      {"cache", {"old-cache"}}, {"cache-two", {}}, {"parser", {"lexer"}}, {"api", {}}, {"holder", {}}};

  // Matches the entry as written, without normalising it, so "Old-Cache" finds nothing although
  // "old-cache" leads to cache. No result marks a dangling entry.
  std::optional<std::string> names(std::string_view entry) const {
    if (nodes.contains(std::string(entry))) return std::string(entry);
    for (const auto& [id, aliases] : nodes)
      for (const auto& a : aliases)
        if (a == entry) return id;
    return std::nullopt;
  }
  platform::Result<std::string> resolve(const std::string& arg) const {
    // The two special names are tested before any lookup. Neither is in nodes, so later they would
    // come out as plain "not found".
    std::string n = tree::NormalizeArg(arg);
    if (n == "dup") return platform::Fail(platform::Wrapped("name \"dup\" is duplicate", {tree::ErrDuplicate}));
    if (n == "broken") return platform::Fail(platform::New("index unreadable"));
    if (auto id = names(n)) return *id;
    // Prefixes are tried against ids only, never aliases: "pars" finds parser, but "lex" would
    // find nothing. The map iterates in key order, which fixes the order of the matches in the
    // ambiguity message.
    V hits;
    for (const auto& [id, _] : nodes)
      if (id.starts_with(n)) hits.push_back(id);
    if (hits.size() == 1) return hits[0];
    if (hits.empty()) return platform::Fail(platform::Error::Make<tree::NotFoundError>(arg));
    return platform::Fail(platform::Error::Make<tree::AmbiguousError>(arg, hits));
  }
  // Both lookups capture this, so the World must outlive the List. A list made without cycles
  // serves here only for removals and for adds that already fail in resolution.
  List list(std::string holder, V entries, CycleFunc cycles = nullptr) const {
    return List{std::move(holder), std::move(entries), [this](const std::string& a) { return resolve(a); },
                [this](std::string_view e) { return names(e); }, std::move(cycles)};
  }
};

// Null when the error holds no Refusal, which is how the tests tell a refusal from another
// failure.
const Refusal* refusalOf(const platform::Error& err) { return platform::As<Refusal>(err); }

TEST(ReflistAdd, Cases) {
  World w;
  // "api" depends on "holder" already, so holder -> api closes a cycle.
  CycleFunc cycles = [](std::string_view holder, std::string_view target) -> std::optional<V> {
    // The path starts and ends with the holder, and the refusal prints it in this order, joined by
    // arrows.
    if (holder == "holder" && target == "api") return V{"holder", "api", "holder"};
    return std::nullopt;
  };
  struct Case {
    std::string holder;
    V entries;
    std::string arg;
    std::string wantID;
    bool wantPresent;
    // Zero selects the success branch below, so this works only while no Reason constant is zero.
    int wantReason;  // 0: no refusal
    std::string wantMessage;
  };
  // The rows also fix the order of the checks. A holder naming itself is refused even when the
  // entry is already held, so the self check beats the presence check. An api already held is
  // reported as present although the cycle function would object, so presence beats the cycle
  // check.
  const std::vector<Case> cases = {
      {"holder", {}, "parser", "parser", false, 0, ""},
      {"holder", {"lexer"}, "parser", "parser", true, 0, ""},           // present by alias
      {"holder", {"parser"}, "Lexer", "parser", true, 0, ""},            // alias argument, id entry
      {"holder", {}, "pars", "parser", false, 0, ""},                    // unique prefix
      {"holder", {}, "holder", "", false, ReasonSelf, "holder cannot refer to itself"},
      {"holder", {"holder"}, "holder", "", false, ReasonSelf, "holder cannot refer to itself"},
      {"holder", {}, "api", "", false, ReasonCycle,
       "holder cannot refer to api: that would create the cycle holder -> api -> holder"},
      {"holder", {"api"}, "api", "api", true, 0, ""},                    // present: no cycle looked for
      {"holder", {}, "nothing", "", false, ReasonNotFound, "id \"nothing\" not found"},
      {"holder", {}, "ca", "", false, ReasonAmbiguous, "ambiguous id prefix \"ca\": matches cache, cache-two"},
      {"holder", {}, "dup", "", false, ReasonDuplicate, "name \"dup\" is duplicate"},
      {"", {}, "holder", "holder", false, 0, ""},                        // no holder: no self check
      {"", {"holder"}, "holder", "holder", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg + " with holder " + c.holder);
    auto got = w.list(c.holder, c.entries, cycles).Add(c.arg);
    if (c.wantReason == 0) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      // The id is the resolved one, not the typed text: "pars" must come back as parser.
      EXPECT_EQ(*got, (Addition{c.wantID, c.wantPresent}));
      continue;
    }
    ASSERT_FALSE(got.has_value());
    const Refusal* r = refusalOf(got.error());
    ASSERT_NE(r, nullptr) << got.error().Message();
    EXPECT_EQ(r->Reason, c.wantReason);
    EXPECT_EQ(got.error().Message(), c.wantMessage);
    EXPECT_EQ(r->Arg, c.arg);
    EXPECT_EQ(r->Holder, c.holder);
  }
}

// Callers may test for the tree's own sentinels, so a Refusal has to keep the resolution error
// reachable underneath it.
TEST(ReflistAdd, RefusalsAnswerToTheResolutionSentinels) {
  World w;
  auto nf = w.list("holder", {}).Add("nothing");
  EXPECT_TRUE(platform::Is(nf.error(), tree::ErrNotFound));
  auto amb = w.list("holder", {}).Add("ca");
  EXPECT_TRUE(platform::Is(amb.error(), tree::ErrAmbiguous));
  auto dup = w.list("holder", {}).Add("dup");
  EXPECT_TRUE(platform::Is(dup.error(), tree::ErrDuplicate));
  // A failure of another kind is no refusal.
  auto other = w.list("holder", {}).Add("broken");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(refusalOf(other.error()), nullptr);
  EXPECT_EQ(other.error().Message(), "index unreadable");
}

TEST(ReflistRemove, Cases) {
  World w;
  struct Case {
    V entries;
    std::string arg;
    std::string wantID;  // "" for a removal by text
    V wantDropped;       // empty: Drop refuses with "no entry names ARG"
  };
  // An exact id or alias goes by id, even if an entry is spelt the same way. A unique prefix gives
  // way to an entry with that spelling: "pars" resolves to parser, yet with {pars, parser} only
  // pars is dropped. In the old-cache row, "Old-Cache" stays because entries are looked up as
  // written.
  const std::vector<Case> cases = {
      {{"parser", "lexer", "api"}, "parser", "parser", {"parser", "lexer"}},  // by id drops alias entries too
      {{"lexer"}, "Lexer", "parser", {"lexer"}},
      {{"old-cache", "Old-Cache"}, "Old Cache", "cache", {"old-cache"}},      // alias: by id
      {{"gone-one", "Gone-One"}, "Gone One", "", {"gone-one"}},               // dangling, by text
      {{"api"}, "gone", "", {}},                                              // not found, not spelt
      {{"ca", "cache"}, "ca", "", {"ca"}},                                    // ambiguous but spelt
      {{"pars", "parser"}, "pars", "", {"pars"}},                             // prefix spelt: by text
      {{"parser"}, "pars", "parser", {"parser"}},                             // prefix not spelt: by id
      {{"api"}, "parser", "parser", {}},                                      // resolves, not held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto rm = w.list("holder", c.entries).Remove(c.arg);
    // Remove succeeds in each of these rows, even for "gone", which resolves to nothing. The
    // refusal for having no matching entry is left to Drop.
    ASSERT_TRUE(rm.has_value()) << rm.error().Message();
    EXPECT_EQ(rm->ID, c.wantID);
    auto dropped = rm->Drop(c.entries);
    if (c.wantDropped.empty()) {
      ASSERT_FALSE(dropped.has_value());
      const Refusal* r = refusalOf(dropped.error());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Reason, ReasonNotFound);
      // Drop makes this refusal itself, so no resolution error hangs below it, not even in the
      // "gone" row, where resolution did fail.
      EXPECT_FALSE(r->Err);
      EXPECT_EQ(dropped.error().Message(), "no entry names " + c.arg);
      EXPECT_TRUE(platform::JoinedParts(dropped.error()).size() == 1);
      continue;
    }
    ASSERT_TRUE(dropped.has_value()) << dropped.error().Message();
    EXPECT_EQ(*dropped, c.wantDropped);
  }
}

TEST(ReflistRemove, RefusesAnAmbiguousPrefixNoEntrySpellsAndOtherFailures) {
  World w;
  auto amb = w.list("holder", {"cache"}).Remove("ca");
  ASSERT_FALSE(amb.has_value());
  const Refusal* r = refusalOf(amb.error());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Reason, ReasonAmbiguous);
  EXPECT_EQ(amb.error().Message(), "ambiguous id prefix \"ca\": matches cache, cache-two");

  // Unlike an ambiguous prefix, a duplicate name is refused even though an entry spells it
  // exactly.
  auto dup = w.list("holder", {"dup"}).Remove("dup");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(refusalOf(dup.error())->Reason, ReasonDuplicate);

  auto other = w.list("holder", {}).Remove("broken");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(refusalOf(other.error()), nullptr);
}

TEST(ReflistText, SpellingIsExactOrTheNormalisedForm) {
  struct Case {
    std::string_view entry, arg;
    bool want;
  };
  // Only the argument is normalised, never the entry. "  a   b " becomes "a-b", with its ends
  // trimmed and each run of spaces turned into one hyphen. "Old-Cache" equals neither "Old Cache"
  // nor "old-cache", so it does not match.
  constexpr Case cases[] = {
      {"old-cache", "Old Cache", true}, {"Old-Cache", "Old Cache", false}, {"Old Cache", "Old Cache", true},
      {"a-b", "  a   b ", true},        {"ab", "a b", false},
  };
  for (auto [entry, arg, want] : cases) EXPECT_EQ(isText(entry, arg), want) << entry << " / " << arg;
}

}  // namespace
}  // namespace dornic::reflist
