/*
 * Checks that issue files survive the trip through Parse and Serialize, and that a malformed value
 * is refused with a message giving path, line and key. Most tests go from text in to text out:
 * mustParse turns a literal into an Issue, and the test compares its Serialize output, its fields
 * or the line numbers it kept. The failure table calls Parse directly, because mustParse records a
 * test failure when parsing fails. The rules for ext keys and the size limit of their values are
 * also tested without a file around them.
 */
#include "issue/issue.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "frontmatter/error.h"

namespace dornic::issue {
namespace {

using namespace std::chrono;

// No test creates a file here. The text goes to Parse as a separate argument, and the path is
// expected back as the prefix of each error message.
constexpr std::string_view kPath = ".dornic/issues/login.md";

// EXPECT is used since ASSERT_TRUE leaves the function with a bare return, which does not compile
// where an Issue must be returned. After a failed parse the caller goes on with an empty Issue, so
// further mismatches can follow the first message.
Issue mustParse(std::string_view data) {
  auto rec = Parse(kPath, data);
  EXPECT_TRUE(rec) << (rec ? "" : rec.error().Message()) << "\n" << data;
  return rec ? *rec : Issue{};
}

// These files are already in the form Serialize writes, so one changed byte fails: key order,
// quoting, blank lines after the closing fence, a missing final line feed. Quotes stay where plain
// text would read differently: "true" and "null" would not be text, "a: b" looks like a key, and
// "a, b" would split into two list entries.
TEST(IssueParse, CanonicalFilesRoundTripByteForByte) {
  constexpr std::string_view kFiles[] = {
      "---\npriority: 2\n---\n",
      "---\ntitle: Login form\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n",
      "---\n"
      "title: Fix login\n"
      "status: done\n"
      "type: bug\n"
      "priority: 0\n"
      "labels: [auth, ui]\n"
      "deps: [sso, db.migrate]\n"
      "related: [signup]\n"
      "plan: docs/plans/login.md\n"
      "standing: true\n"
      "aliases: [signin]\n"
      "created: 2026-10-11T09:30:00Z\n"
      "closed: 2026-10-12T00:00:01Z\n"
      "reason: \"true\"\n"
      "ext:\n"
      "  a-b: \"\"\n"
      "  jira: \"PROJ-1: x\"\n"
      "  z_9: plain text\n"
      "---\n"
      "\n"
      "## Why\n"
      "Because.\n"
      "\n"
      "## Log\n"
      "\n"
      "- 2026-10-11 ann: started\n"
      "  more\n",
      "---\ntitle: \"a: b\"\npriority: 4\nlabels: [\"a, b\", \"null\"]\n---\nno final line feed",
      "---\npriority: -1\n---\n\n\n",
  };
  for (std::string_view file : kFiles) EXPECT_EQ(mustParse(file).Serialize(), file);
}

TEST(IssueParse, NonCanonicalFilesAreRewrittenCanonically) {
  struct Case {
    std::string_view in, want;
  };
  // Two time cases in numbers: 11:30:45.75+02:00 loses its fraction and two hours and becomes
  // 09:30:45Z, while 23:59:59-00:30 gains half an hour and lands on the next day at 00:29:59Z.
  // Byte order of the ext keys puts '-' before '0' before '_', hence a-, a0, a_, z.
  constexpr Case kCases[] = {
      // priority is always written, 2 when absent or null.
      {"---\ntitle: T\n---\n", "---\ntitle: T\npriority: 2\n---\n"},
      {"---\npriority:\n---\n", "---\npriority: 2\n---\n"},
      {"---\npriority: ~\n---\n", "---\npriority: 2\n---\n"},
      {"---\npriority: \"3\"\n---\n", "---\npriority: 3\n---\n"},
      {"---\npriority: +1\n---\n", "---\npriority: 1\n---\n"},
      {"---\npriority: -1\n---\n", "---\npriority: -1\n---\n"},
      // standing is written only when true.
      {"---\nstanding: false\n---\n", "---\npriority: 2\n---\n"},
      {"---\nstanding:\n---\n", "---\npriority: 2\n---\n"},
      {"---\nstanding: \"\"\n---\n", "---\npriority: 2\n---\n"},
      {"---\nstanding: \"true\"\n---\n", "---\npriority: 2\nstanding: true\n---\n"},
      // Times are written in UTC, whole seconds.
      {"---\ncreated: 2026-10-11T11:30:45.75+02:00\n---\n", "---\npriority: 2\ncreated: 2026-10-11T09:30:45Z\n---\n"},
      {"---\nclosed: '2026-10-11T23:59:59-00:30'\ncreated: ~\n---\n",
       "---\npriority: 2\nclosed: 2026-10-12T00:29:59Z\n---\n"},
      // Keys in schema order; ext keys sorted by bytes; empty values vanish.
      {"---\next:\n  z: 1\n  a_: 2\n  a-: 3\n  a0: 4\nreason: r\ntitle: T\n---\n",
       "---\ntitle: T\npriority: 2\nreason: r\next:\n  a-: 3\n  a0: 4\n  a_: 2\n  z: 1\n---\n"},
      {"---\next: {}\nlabels: []\ndeps: ~\ntitle: ''\n---\n", "---\npriority: 2\n---\n"},
      {"---\next: {b: x, a: 'y'}\n---\n", "---\npriority: 2\next:\n  a: y\n  b: x\n---\n"},
      // Block lists become flow lists; needless quotes go.
      {"---\nlabels:\n  - \"ui\"\n  - auth\n---\n", "---\npriority: 2\nlabels: [ui, auth]\n---\n"},
      // CR LF line ends of the file become LF; the body is otherwise kept.
      {"---\r\ntitle: T\r\n---\r\n\r\nbody\r\n", "---\ntitle: T\npriority: 2\n---\n\nbody\n"},
      // Comments are dropped.
      {"---\n# c\ntitle: T # t\n---\n", "---\ntitle: T\npriority: 2\n---\n"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(mustParse(in).Serialize(), want) << in;
}

TEST(IssueParse, ReportsReaderFailuresAtTheValuesLine) {
  std::string many = "---\next:\n";
  for (int i = 0; i < 65; ++i) many += fmt::format("  k{}: v\n", i);
  many += "---\n";
  const std::string big = "---\ntitle: T\next:\n  ok: x\n  k: " + std::string(1025, 'x') + "\n---\n";
  struct Case {
    std::string in, want;
  };
  // 9223372036854775808 is one more than a signed 64-bit integer holds, so overflow must be an
  // error and not wrap. The two range cases have valid years as written and leave the range only
  // in UTC: 23:30-01:00 on the last day of 9999 is already the year 10000. Where several ext keys
  // are bad, the first one is reported.
  const Case cases[] = {
      {"---\ntitle: T\npriority: 2.5\n---\n", "3: priority: expected a whole number from 0 to 4"},
      {"---\npriority: 0x10\n---\n", "2: priority: expected a whole number from 0 to 4"},
      {"---\npriority: two\n---\n", "2: priority: expected a whole number from 0 to 4"},
      {"---\npriority: 9223372036854775808\n---\n", "2: priority: expected a whole number from 0 to 4"},
      {"---\npriority: \"\"\n---\n", "2: priority: expected a whole number from 0 to 4"},
      // A block value is located at its first line.
      {"---\npriority:\n  - 1\n---\n", "3: priority: expected a whole number from 0 to 4"},
      {"---\nstanding: yes\n---\n", "2: standing: expected true or false"},
      {"---\nstanding: True\n---\n", "2: standing: expected true or false"},
      {"---\nstanding: [true]\n---\n", "2: standing: expected true or false"},
      {"---\ncreated: 2026-10-11\n---\n", "2: created: expected an RFC3339 timestamp such as 2026-10-11T09:30:00Z"},
      {"---\nclosed: 2026-10-11 09:30:00Z\n---\n",
       "2: closed: expected an RFC3339 timestamp such as 2026-10-11T09:30:00Z"},
      {"---\ncreated: [2026-10-11T09:30:00Z]\n---\n",
       "2: created: expected an RFC3339 timestamp such as 2026-10-11T09:30:00Z"},
      {"---\ncreated: 9999-12-31T23:30:00-01:00\n---\n",
       "2: created: the timestamp falls outside the years 0000 to 9999 in UTC"},
      {"---\nclosed: 0000-01-01T00:00:00+00:01\n---\n",
       "2: closed: the timestamp falls outside the years 0000 to 9999 in UTC"},
      {many, "67: ext: 65 keys; at most 64 are allowed"},
      {"---\next:\n  a: x\n  B: y\n  c d: z\n---\n", "4: ext: key \"B\" must match [a-z0-9][a-z0-9_-]*"},
      {big, "5: ext: k: the value is 1025 bytes; at most 1024 are allowed"},
      {"---\nlabels: a\n---\n", "2: labels: expected a list such as [a, b]"},
      {"---\ndeps: [a, \"\"]\n---\n", "2: deps: every entry must be non-empty text"},
      {"---\ntitle: {a: b}\n---\n", "2: title: expected text"},
      {"---\nowner: me\n---\n",
       "2: unknown key \"owner\"; an issue has title, status, type, priority, labels, deps, related, plan, "
       "standing, aliases, created, closed, reason and ext"},
  };
  for (const auto& c : cases) {
    auto rec = Parse(kPath, c.in);
    // Stops the test here, because the next lines read an error that a successful result does not
    // hold.
    ASSERT_FALSE(rec) << c.in;
    EXPECT_EQ(rec.error().Message(), fmt::format("{}:{}", kPath, c.want));
    EXPECT_NE(platform::As<frontmatter::Error>(rec.error()), nullptr);
  }
}

// A key's line is where the key itself stands, even when its value starts below: aliases is on 7
// though its entry is on 8. A key absent from the file gives 0, also for priority, which still has
// a value.
TEST(IssueParse, KeepsTheLineOfEachKey) {
  Issue rec = mustParse(
      "---\ntitle: T\ndeps: [a]\nrelated: [b]\nplan: p\nstanding: false\naliases:\n  - x\next:\n  k: v\n---\n");
  EXPECT_EQ(rec.Line("title"), 2);
  EXPECT_EQ(rec.DepsLine(), 3);
  EXPECT_EQ(rec.RelatedLine(), 4);
  EXPECT_EQ(rec.PlanLine(), 5);
  EXPECT_EQ(rec.StandingLine(), 6);
  EXPECT_EQ(rec.AliasesLine(), 7);
  EXPECT_EQ(rec.ExtLine(), 9);
  EXPECT_EQ(rec.Line("priority"), 0);
  EXPECT_EQ(Issue{}.DepsLine(), 0);
}

TEST(IssueParse, ReadsFieldValues) {
  Issue rec = mustParse(
      "---\ntitle: T\nstatus: open\ntype: bug\npriority: \"3\"\nlabels: [a]\nstanding: true\n"
      "created: 2026-10-11T11:30:45.75+02:00\next:\n  k: \"v\"\n---\n\nbody\n");
  EXPECT_EQ(rec.Title, "T");
  EXPECT_EQ(rec.Priority, 3);
  EXPECT_TRUE(rec.IsStanding);
  ASSERT_TRUE(rec.Created);
  // The fraction .75 is cut, not rounded up to 46 seconds.
  EXPECT_EQ(*rec.Created, sys_days(year(2026) / 10 / 11) + hours(9) + minutes(30) + seconds(45));
  EXPECT_FALSE(rec.Closed);
  EXPECT_EQ(rec.Ext, (std::map<std::string, std::string>{{"k", "v"}}));
  // A blank line after the closing fence belongs to the body.
  EXPECT_EQ(rec.Body, "\nbody\n");
}

TEST(IsExtKey, FollowsTheKeyPattern) {
  for (std::string_view k : {"a", "0", "jira", "a_b-c", "9-"}) EXPECT_TRUE(IsExtKey(k)) << k;
  for (std::string_view k : {"", "_a", "-a", "A", "aB", "a.b", "a b", "\xc3\xa9"}) EXPECT_FALSE(IsExtKey(k)) << k;
  // 1024 bytes is the largest value allowed, one less than the one refused in the failure table.
  // An empty string means there is no problem.
  EXPECT_EQ(extEntryProblem("k", std::string(1024, 'x')), "");
  // The key rule wins when both fail.
  EXPECT_EQ(extEntryProblem("K\n", std::string(2000, 'x')), "ext: key \"K\\n\" must match [a-z0-9][a-z0-9_-]*");
}

}  // namespace
}  // namespace dornic::issue
