/*
 * Feeds YAML text to Parse and checks either the resulting Config, with defaults filled in for
 * missing keys, or the exact message with its path and line. The text is passed in directly, so
 * the path serves as a label in messages; only the plan lookup test writes files, in a temporary
 * directory. The remaining tests call the queries of Config and Category and the internal readers
 * for durations, integers and local paths, whose limits show up again in the error table.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "config/reader.h"
#include "testutil/testutil.h"

namespace dornic::config {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPath = ".dornic/config.yaml";

// A refusal is reported with the input and the message, and the test goes on with an empty Config,
// so the caller does not read through an error. ASSERT cannot be used here, because it needs a
// function that returns void.
Config mustParse(std::string_view data) {
  auto c = Parse(kPath, data);
  EXPECT_TRUE(c.has_value()) << data << "\n" << (c ? "" : c.error().Message());
  return c ? *c : Config{};
}

// A config that declares no format counts as format 1, not as the newest, so the expected value is
// Default with that one number changed.
Config defaultsWithFormat(int format) {
  Config c = Default();
  c.Format = format;
  return c;
}

TEST(Parse, NoDocumentGivesTheFormatOneDefaults) {
  // Each input amounts to an empty document: nothing at all, comments, a bare start marker, a null
  // value or a lone UTF-8 byte order mark.
  for (std::string_view data : {"", "\n\n", "# only a comment\n\n# another\n", "---\n", "--- # start\n", "~\n",
                                "null\n", "\xEF\xBB\xBF"}) {
    EXPECT_EQ(mustParse(data), defaultsWithFormat(1)) << data;
  }
}

TEST(Parse, DefaultDeclaresTheNewestFormat) {
  Config c = Default();
  // The same 8 is the upper limit in the message about stores that are too new, so the two have to
  // change together.
  EXPECT_EQ(c.Format, 8);
  EXPECT_EQ(c.Types, (std::vector<std::string>{"bug", "feature", "task", "chore"}));
  EXPECT_EQ(c.Plans, (std::vector<std::string>{"docs/plans", "docs/plans/archived"}));
  EXPECT_TRUE(c.Ready.Hide.empty());
  EXPECT_EQ(c.Lock.TTL, 2h);
  EXPECT_EQ(c.Elsewhere.Days, 30);
  EXPECT_EQ(c.Agents.File, "AGENTS.md");
  EXPECT_EQ(c.Agents.Guides, (std::vector<std::string>{"CLAUDE.md", "GEMINI.md"}));
  ASSERT_EQ(c.Statuses.size(), 5u);
  EXPECT_EQ(c.Statuses[1], (Status{"active", Category::Doing}));
}

TEST(Parse, ReadsEveryKey) {
  // The hide entries are taken by their written text, so 5 and ~ come out as strings and not as a
  // number and a null. The agents file docs/../AGENTS.MD is cleaned, and its different case still
  // yields AGENTS.md.
  Config c = mustParse(
      "format: 8\n"
      "statuses:\n"
      "  todo: todo\n"
      "  wip: doing\n"
      "  closed: done\n"
      "types: [bug]\n"
      "plans: []\n"
      "ready:\n"
      "  hide: [later, 5, ~]\n"
      "lock:\n"
      "  ttl: 1h30m\n"
      "elsewhere:\n"
      "  days: 0\n"
      "agents:\n"
      "  file: docs/../AGENTS.MD\n"
      "  guides: [a.md]\n");
  EXPECT_EQ(c.Format, 8);
  EXPECT_EQ(c.Statuses, (std::vector<Status>{{"todo", Category::Todo}, {"wip", Category::Doing},
                                             {"closed", Category::Done}}));
  EXPECT_EQ(c.Types, std::vector<std::string>{"bug"});
  EXPECT_TRUE(c.Plans.empty());
  EXPECT_EQ(c.Ready.Hide, (std::vector<std::string>{"later", "5", "~"}));
  EXPECT_EQ(c.Lock.TTL, 90min);
  EXPECT_EQ(c.Elsewhere.Days, 0);
  EXPECT_EQ(c.Agents.File, "AGENTS.md");
  EXPECT_EQ(c.Agents.Guides, std::vector<std::string>{"a.md"});
}

TEST(Parse, FormatValues) {
  struct Case {
    std::string_view data;
    int want;
  };
  // 08 is read as decimal 8, quotes and a plus sign are allowed, and format need not be the first
  // key.
  constexpr Case kCases[] = {
      {"format: 8\n", 8},    {"format: \"8\"\n", 8}, {"format: 08\n", 8}, {"format: +3\n", 3},
      {"types: [a]\nformat: 2\n", 2},
  };
  for (auto [data, want] : kCases) EXPECT_EQ(mustParse(data).Format, want) << data;
}

TEST(Parse, KeepsEmptyOptionalListsEmpty) {
  // A list written as [] stays empty, whereas a key left out gets its default, such as the two
  // plans directories. agents is present without file, so file falls back to AGENTS.md.
  Config c = mustParse("format: 6\nplans: []\nready:\n  hide: []\nagents:\n  guides: []\n");
  EXPECT_TRUE(c.Plans.empty());
  EXPECT_TRUE(c.Ready.Hide.empty());
  EXPECT_TRUE(c.Agents.Guides.empty());
  EXPECT_EQ(c.Agents.File, "AGENTS.md");
}

TEST(Parse, AcceptsLocalPathsAsWritten) {
  // Only agents.file is stored in cleaned form, ./docs//BLOCK.md as docs/BLOCK.md; plans and
  // guides keep their spelling. The format must be at least 6 here, because agents.file needs it.
  Config c = mustParse(
      "plans: [docs/../plans, ., a/b/]\nformat: 6\nagents:\n  file: ./docs//BLOCK.md\n  guides: [./g.md, x//y.md]\n");
  EXPECT_EQ(c.Plans, (std::vector<std::string>{"docs/../plans", ".", "a/b/"}));
  EXPECT_EQ(c.Agents.File, "docs/BLOCK.md");
  EXPECT_EQ(c.Agents.Guides, (std::vector<std::string>{"./g.md", "x//y.md"}));
}

TEST(Parse, NamesThatOnlyBeginLikeTheGitDirectoryAreLocal) {
  // What counts is the first part of the path, compared as a whole: .github and .gitnotes.md
  // merely share letters with .git, and docs/.git/x.md has it further down.
  Config c = mustParse("format: 6\nagents:\n  file: .github/AGENTS.md\n  guides: [.gitnotes.md, docs/.git/x.md]\n");
  EXPECT_EQ(c.Agents.File, ".github/AGENTS.md");
  EXPECT_EQ(c.Agents.Guides, (std::vector<std::string>{".gitnotes.md", "docs/.git/x.md"}));
}

TEST(Parse, ElsewhereDaysBounds) {
  // Both bounds are inside the range; the error table has their neighbours 36501 and -1.
  EXPECT_EQ(mustParse("elsewhere:\n  days: 36500\n").Elsewhere.Days, 36500);
  EXPECT_EQ(mustParse("elsewhere:\n  days: 0\n").Elsewhere.Days, 0);
}

// Every located message of the reader, with the line it names.
TEST(Parse, ErrorsNameThePathAndLine) {
  struct Case {
    std::string_view data, want;
  };
  const Case kCases[] = {
      {"a: [\n", ".dornic/config.yaml: invalid YAML: "},
      {"types: [a]\n---\ntypes: [b]\n", ".dornic/config.yaml:2: only one YAML document is allowed"},
      {"- a\n", ".dornic/config.yaml:1: the config must be a mapping of keys"},
      {"just text\n", ".dornic/config.yaml:1: the config must be a mapping of keys"},
      {"format: 0\n", ".dornic/config.yaml:1: format: expected a whole number, 1 or more"},
      {"format: -1\n", ".dornic/config.yaml:1: format: expected a whole number, 1 or more"},
      {"format: 2.0\n", ".dornic/config.yaml:1: format: expected a whole number, 1 or more"},
      {"format: x\n", ".dornic/config.yaml:1: format: expected a whole number, 1 or more"},
      {"format:\n  - 1\n", ".dornic/config.yaml:2: format: expected a whole number, 1 or more"},
      {"format: 99999999999999999999\n", ".dornic/config.yaml:1: format: expected a whole number, 1 or more"},
      {"types: [a]\nformat:\n  9\n",
       ".dornic/config.yaml:2: store format 9 is newer than this dornic reads (up to 8); upgrade dornic"},
      {"colour: red\n", ".dornic/config.yaml:1: unknown key \"colour\""},
      {"Types: [a]\n", ".dornic/config.yaml:1: unknown key \"Types\""},
      {"types: [a]\nplans: []\ntypes: [b]\n", ".dornic/config.yaml:3: duplicate key \"types\""},
      {"statuses:\n  open: todo\n  open: done\n", ".dornic/config.yaml:3: duplicate key \"open\""},
      {"statuses: open\n", ".dornic/config.yaml:1: expected a mapping of keys"},
      {"statuses:\n  \"\": todo\n", ".dornic/config.yaml:2: a status name must not be empty"},
      {"statuses:\n  open: later\n",
       ".dornic/config.yaml:2: status \"open\": category must be one of [todo doing waiting done dropped]"},
      {"statuses:\n  open: [todo]\n",
       ".dornic/config.yaml:2: status \"open\": category must be one of [todo doing waiting done dropped]"},
      {"statuses: {}\n", ".dornic/config.yaml:1: statuses: at least one status must be in the todo category"},
      {"statuses:\n  open: todo\n  gone: dropped\n",
       ".dornic/config.yaml:2: statuses: at least one status must be in the done category"},
      {"types: bug\n", ".dornic/config.yaml:1: types: expected a list"},
      {"types: []\n", ".dornic/config.yaml:1: types: at least one entry is required"},
      {"types:\n  - bug\n  - \"\"\n", ".dornic/config.yaml:3: types: every entry must be a non-empty string"},
      {"types:\n  - bug\n  - [x]\n", ".dornic/config.yaml:3: types: every entry must be a non-empty string"},
      {"types: [bug, bug]\n", ".dornic/config.yaml:1: types: duplicate entry \"bug\""},
      {"plans:\n  - ../outside\n",
       ".dornic/config.yaml:2: plans: \"../outside\" must be a slash-separated path inside the repository"},
      {"plans: [C:/x]\n", ".dornic/config.yaml:1: plans: \"C:/x\" must be a slash-separated path inside the repository"},
      {"plans: [/abs]\n", ".dornic/config.yaml:1: plans: \"/abs\" must be a slash-separated path inside the repository"},
      {"plans: ['a\\b']\n",
       ".dornic/config.yaml:1: plans: \"a\\\\b\" must be a slash-separated path inside the repository"},
      {"plans: [docs/nul.txt]\n",
       ".dornic/config.yaml:1: plans: \"docs/nul.txt\" must be a slash-separated path inside the repository"},
      {"ready: [a]\n", ".dornic/config.yaml:1: expected a mapping of keys"},
      {"ready:\n  show: [a]\n", ".dornic/config.yaml:2: unknown key \"show\" in ready"},
      {"ready:\n  hide: a\n", ".dornic/config.yaml:2: ready.hide: expected a list"},
      {"lock:\n  ttl: 7200\n", ".dornic/config.yaml:2: lock.ttl: expected a positive duration such as 2h or 90m"},
      {"lock:\n  ttl: 0\n", ".dornic/config.yaml:2: lock.ttl: expected a positive duration such as 2h or 90m"},
      {"lock:\n  ttl: -5m\n", ".dornic/config.yaml:2: lock.ttl: expected a positive duration such as 2h or 90m"},
      {"lock:\n  ttl: [2h]\n", ".dornic/config.yaml:2: lock.ttl: expected a positive duration such as 2h or 90m"},
      {"lock:\n  for: 2h\n", ".dornic/config.yaml:2: unknown key \"for\" in lock"},
      {"elsewhere:\n  days: 36501\n",
       ".dornic/config.yaml:2: elsewhere.days: expected a whole number of days, 0 to 36500"},
      {"elsewhere:\n  days: -1\n", ".dornic/config.yaml:2: elsewhere.days: expected a whole number of days, 0 to 36500"},
      {"elsewhere:\n  days: 1.5\n",
       ".dornic/config.yaml:2: elsewhere.days: expected a whole number of days, 0 to 36500"},
      {"elsewhere:\n  weeks: 2\n", ".dornic/config.yaml:2: unknown key \"weeks\" in elsewhere"},
      {"types: [a]\nagents:\n  guides: []\nformat: 3\n",
       ".dornic/config.yaml:2: agents needs store format 4, but the store declares format 3: set format: 4"},
      {"agents: nothing\n",
       ".dornic/config.yaml:1: agents needs store format 4, but the store declares format 1: set format: 4"},
      {"agents:\n  file: X.md\nformat: 5\n",
       ".dornic/config.yaml:2: agents.file needs store format 6, but the store declares format 5: set format: 6"},
      {"format: 6\nagents: [a]\n", ".dornic/config.yaml:2: expected a mapping of keys"},
      {"format: 6\nagents:\n  hosts: []\n", ".dornic/config.yaml:3: unknown key \"hosts\" in agents"},
      {"format: 6\nagents:\n  file: null\n", ".dornic/config.yaml:3: agents.file: expected a path"},
      {"format: 6\nagents:\n  file: ~\n", ".dornic/config.yaml:3: agents.file: expected a path"},
      {"format: 6\nagents:\n  file: \"\"\n", ".dornic/config.yaml:3: agents.file: expected a path"},
      {"format: 6\nagents:\n  file: [a]\n", ".dornic/config.yaml:3: agents.file: expected a path"},
      {"format: 6\nagents:\n  file: ../AGENTS.md\n",
       ".dornic/config.yaml:3: agents.file: \"../AGENTS.md\" must be a slash-separated path inside the repository"},
      {"format: 6\nagents:\n  file: C:/AGENTS.md\n",
       ".dornic/config.yaml:3: agents.file: \"C:/AGENTS.md\" must be a slash-separated path inside the repository"},
      {"format: 6\nagents:\n  file: docs/aux.md\n",
       ".dornic/config.yaml:3: agents.file: \"docs/aux.md\" must be a slash-separated path inside the repository"},
      {"format: 6\nagents:\n  guides: [a.md, \"x:y.md\"]\n",
       ".dornic/config.yaml:3: agents.guides: \"x:y.md\" must be a slash-separated path inside the repository"},
      {"format: 6\nagents:\n  guides:\n    - ./agents.md\n",
       ".dornic/config.yaml:4: agents.guides: \"./agents.md\" is AGENTS.md itself, the file that holds the Managed "
       "block"},
      {"format: 6\nagents:\n  guides:\n    - a.md\n    - ./a.md\n",
       ".dornic/config.yaml:5: agents.guides: duplicate entry \"./a.md\""},
      {"format: 6\nagents:\n  guides: [CON]\n",
       ".dornic/config.yaml:3: agents.guides: \"CON\" must be a slash-separated path inside the repository"},
      {"format: 6\nagents:\n  file: .git/config\n",
       ".dornic/config.yaml:3: agents.file: \".git/config\" is inside the git directory"},
      {"format: 6\nagents:\n  file: ./.git/config\n",
       ".dornic/config.yaml:3: agents.file: \"./.git/config\" is inside the git directory"},
      {"format: 6\nagents:\n  file: docs/../.git\n",
       ".dornic/config.yaml:3: agents.file: \"docs/../.git\" is inside the git directory"},
      {"format: 6\nagents:\n  guides:\n    - a.md\n    - .git//hooks/pre-commit\n",
       ".dornic/config.yaml:5: agents.guides: \".git//hooks/pre-commit\" is inside the git directory"},
      {"format: 6\nagents:\n  file: CLAUDE.md\n",
       ".dornic/config.yaml:3: agents.file: \"CLAUDE.md\" is also listed in agents.guides"},
      {"format: 6\nagents:\n  file: ./docs/G.md\n  guides: [docs/g.md]\n",
       ".dornic/config.yaml:3: agents.file: \"./docs/G.md\" is also listed in agents.guides"},
  };
  for (const auto& [data, want] : kCases) {
    auto c = Parse(kPath, data);
    ASSERT_FALSE(c.has_value()) << data;
    std::string got = c.error().Message();
    // For broken YAML only the prefix is fixed; some detail must follow it, but its wording is
    // left open.
    if (want.ends_with("invalid YAML: "))
      EXPECT_TRUE(got.starts_with(want) && got.size() > want.size()) << data << "\n" << got;
    else
      EXPECT_EQ(got, want) << data;
  }
}

TEST(Parse, ErrorCarriesItsPartsAndTheTooNewSentinel) {
  auto c = Parse(kPath, "types: [a]\nformat: 9\n");
  ASSERT_FALSE(c.has_value());
  // Inside this namespace Error is the config type with path, line and message. As gives null for
  // an error of another type, so the check has to come before the reads below.
  const Error* e = platform::As<Error>(c.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, kPath);
  EXPECT_EQ(e->line, 2);
  EXPECT_EQ(e->message, "store format 9 is newer than this dornic reads (up to 8); upgrade dornic");
  // The sentinel identifies this case without comparing text. The empty types list further down
  // must not match it, or an ordinary mistake would pass for a store that is too new.
  EXPECT_TRUE(platform::Is(c.error(), ErrFormatTooNew));

  auto other = Parse(kPath, "types: []\n");
  ASSERT_FALSE(other.has_value());
  EXPECT_FALSE(platform::Is(other.error(), ErrFormatTooNew));
}

TEST(Parse, ErrorWithoutLinePrintsPathAndMessage) {
  EXPECT_EQ(Error("a.yaml", 0, "broken").Message(), "a.yaml: broken");
  EXPECT_EQ(Error("a.yaml", 3, "broken").Message(), "a.yaml:3: broken");
}

TEST(Parse, RepeatedKeyIsFoundAfterTheKeysAboveWereChecked) {
  // The bad types list above the repetition is reported first.
  auto c = Parse(kPath, "types: []\nplans: []\nplans: []\n");
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Message(), ".dornic/config.yaml:1: types: at least one entry is required");
}

TEST(Parse, AliasIsNeverFollowed) {
  // The anchor holds a valid list, yet the alias is refused like a value that is no list. The line
  // reported is that of the alias, 3, not that of the anchor.
  auto c = Parse(kPath, "types: &t [a]\nready:\n  hide: *t\n");
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Message(), ".dornic/config.yaml:3: ready.hide: expected a list");
}

TEST(Config, CategoryOfAndDefaultStatus) {
  Config c = mustParse("statuses:\n  new: todo\n  triage: todo\n  gone: dropped\n  fixed: done\n");
  EXPECT_EQ(c.CategoryOf("triage"), Category::Todo);
  EXPECT_EQ(c.CategoryOf("fixed"), Category::Done);
  EXPECT_EQ(c.CategoryOf("Fixed"), std::nullopt);
  EXPECT_EQ(c.CategoryOf("open"), std::nullopt);
  EXPECT_EQ(c.DefaultStatus(Category::Todo), "new");
  EXPECT_EQ(c.DefaultStatus(Category::Dropped), "gone");
  EXPECT_EQ(c.DefaultStatus(Category::Doing), std::nullopt);
}

TEST(Category, NamesOrderAndClosedOnes) {
  std::vector<std::string_view> names;
  for (Category c : Categories()) names.push_back(CategoryName(c));
  EXPECT_EQ(names, (std::vector<std::string_view>{"todo", "doing", "waiting", "done", "dropped"}));
  EXPECT_EQ(ParseCategory("waiting"), Category::Waiting);
  EXPECT_EQ(ParseCategory("Done"), std::nullopt);
  // The list and IsClosed answer the same question in two forms; the loop goes through every
  // category to keep them in step.
  EXPECT_EQ(ClosedCategories(), (std::vector<Category>{Category::Done, Category::Dropped}));
  for (Category c : Categories())
    EXPECT_EQ(IsClosed(c), c == Category::Done || c == Category::Dropped) << CategoryName(c);
}

TEST(Config, ValidatePlanNameRefusesAnythingButABareName) {
  Config c = Default();
  for (std::string_view ok : {"x", "x.md", "my plan", ".hidden"}) EXPECT_TRUE(c.ValidatePlanName(ok)) << ok;
  // Separators of both kinds, a colon and the names . and .. are refused, since they make more
  // than a bare file name. A leading dot alone is fine: .hidden passes above.
  for (std::string_view bad : {"", ".", "..", "a/b", "a\\b", "/abs", "c:x"}) {
    auto r = c.ValidatePlanName(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(),
              "not a plan basename: name a file in one of the plans directories [docs/plans docs/plans/archived] "
              "by its name alone, with or without .md");
  }
}

TEST(Config, PlanPathTriesMarkdownFirstAndEarlierDirectoriesWin) {
  testutil::TempDir dir;
  Config c = Default();
  // Files are added in rising priority, so each new one must change the answer. The directory
  // decides before the extension: a bare x in docs/plans beats the archived x.md. Within one
  // directory x.md beats x.
  testutil::WriteFile(dir / "docs/plans/archived/x.md", "late");
  EXPECT_EQ(c.PlanPath(dir.Path(), "x"), dir / "docs/plans/archived/x.md");
  testutil::WriteFile(dir / "docs/plans/x", "bare");
  EXPECT_EQ(c.PlanPath(dir.Path(), "x"), dir / "docs/plans/x");
  testutil::WriteFile(dir / "docs/plans/x.md", "md");
  EXPECT_EQ(c.PlanPath(dir.Path(), "x"), dir / "docs/plans/x.md");
  EXPECT_EQ(c.PlanPath(dir.Path(), "x.md"), dir / "docs/plans/x.md");
  // A directory of that name is not a plan file.
  testutil::WriteFile(dir / "docs/plans/y/inner", "");
  EXPECT_EQ(c.PlanPath(dir.Path(), "y"), std::nullopt);
  // Followed from docs/plans, this would lead to a file that exists, so nullopt shows that the
  // name itself is refused and not merely missing.
  EXPECT_EQ(c.PlanPath(dir.Path(), "../plans/x"), std::nullopt);
  EXPECT_EQ(c.PlanPath(dir.Path(), "missing"), std::nullopt);
}

TEST(Config, MissingPlanMessageQuotesThePlan) {
  // Quotes inside the name are escaped, so the message still shows where the name begins and ends.
  EXPECT_EQ(Default().MissingPlanMessage("a \"b\""),
            "plan \"a \\\"b\\\"\" is in none of the plans directories [docs/plans docs/plans/archived]");
}

TEST(Duration, ReadsTheDurationGrammar) {
  using std::chrono::nanoseconds;
  struct Case {
    std::string_view in;
    std::optional<nanoseconds> want;
  };
  // Parts add up and each needs a unit; only zero may go without. The result is a signed 64-bit
  // count of nanoseconds, so 9223372036854775807ns fits and one more does not. 2562048h is refused
  // for the same reason: it makes 9223372800 seconds, or 9223372800000000000 nanoseconds. The two
  // escaped microsecond spellings are different characters that look alike, and both are accepted.
  const Case kCases[] = {
      {"2h", 2h},
      {"90m", 90min},
      {"1h30m", 90min},
      {"1.5h", 90min},
      {".5s", 500ms},
      {"1.s", 1s},
      {"+3s", 3s},
      {"-3s", -3s},
      {"0", nanoseconds(0)},
      {"-0", nanoseconds(0)},
      {"1ns", nanoseconds(1)},
      {"1us", 1us},
      {"1\u00b5s", 1us},
      {"1\u03bcs", 1us},
      {"2ms", 2ms},
      {"1h1m1s1ms", 1h + 1min + 1s + 1ms},
      {"0.000000001s", nanoseconds(1)},
      {"9223372036854775807ns", nanoseconds(9223372036854775807)},
      {"9223372036854775808ns", std::nullopt},
      {"2562048h", std::nullopt},
      {"7200", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {".s", std::nullopt},
      {"1", std::nullopt},
      {"1d", std::nullopt},
      {"1h 30m", std::nullopt},
      {"h", std::nullopt},
      {"1H", std::nullopt},
  };
  for (const auto& [in, want] : kCases) EXPECT_EQ(internal::parseDuration(in), want) << in;
}

TEST(LocalPath, RefusesWhatLeavesTheRepositoryOrNamesADevice) {
  // A path may go up as long as it stays inside, as a/../b does. Device names count only in full:
  // console and com10 are longer than one, and COM0 is not among the refused numbers.
  for (std::string_view ok : {"a", ".", "a/../b", "docs/plans", "a/b/", "console", "com10", "COM0", "nul-x", "lpt"})
    EXPECT_TRUE(internal::isLocalPath(ok)) << ok;
  // a/../../b goes one level down and two up, so it ends outside. A device name is refused
  // whatever its letter case, also in a later part of the path, and a suffix does not change that:
  // aux.tar.gz counts as aux. Nor does the trailing space after PRN or the superscript digit after
  // COM.
  for (std::string_view bad : {"", "/a", "..", "../a", "a/../../b", "a\\b", "C:/x", "a:b", "NUL", "nul.txt",
                               "docs/Con", "aux.tar.gz", "COM1", "lpt9.md", "x/PRN ", "COM\u00b9", "conin$",
                               "CONOUT$.log"})
    EXPECT_FALSE(internal::isLocalPath(bad)) << bad;
}

TEST(ParseInt, TakesASignAndDigitsWithinSixtyFourBits) {
  EXPECT_EQ(internal::parseInt("08"), 8);
  EXPECT_EQ(internal::parseInt("-12"), -12);
  // Both ends of the range are read exactly. One past the top gives nullopt instead of a wrapped
  // number, and the error table shows an oversized format refused as not being a whole number.
  EXPECT_EQ(internal::parseInt("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(internal::parseInt("-9223372036854775808"), INT64_MIN);
  // The whole text must be the number: a leading space, a digit separator, a base prefix, a point
  // or an exponent refuses it.
  for (std::string_view bad : {"", "-", "9223372036854775808", "1_0", "0x10", " 1", "1.0", "1e3"})
    EXPECT_EQ(internal::parseInt(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace dornic::config
