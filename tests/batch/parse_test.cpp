/*
 * Feeds YAML text to Parse and checks either the operations it builds or the exact message, line
 * and operation number of the error. mustParse and mustFail turn an unexpected outcome into a test
 * failure and hand back the part to inspect. The error table covers malformed files, keys and
 * values; the later tests follow accepted values into the create, update and smaller kinds, where
 * an absent key, an empty value and a false value can mean different things.
 */
#include "batch/parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dornic::batch {
namespace {

using ::testing::ElementsAre;

// A parse failure is recorded without stopping the test and yields an empty vector, so callers
// assert the size before they index into it.
std::vector<Op> mustParse(std::string_view data) {
  auto ops = Parse("ops.yaml", data);
  EXPECT_TRUE(ops.has_value()) << data << "\n" << (ops ? "" : ops.error().Message());
  return ops ? *ops : std::vector<Op>{};
}

// The parse error of data; it lives as long as the last failure.
const Error* mustFail(std::string_view name, std::string_view data) {
  // Static because the returned pointer is taken from this object and must outlive the call. The
  // next failing call assigns over it, so finish with one pointer before asking for another.
  static platform::Error last;
  auto ops = Parse(name, data);
  if (ops) {
    ADD_FAILURE() << "no error for\n" << data;
    return nullptr;
  }
  last = ops.error();
  // Null when the error is of another type; callers have to check before they read its fields.
  const Error* e = platform::As<Error>(last);
  EXPECT_NE(e, nullptr) << last.Message();
  return e;
}

constexpr std::string_view kindList = "create, update, dep add, close or log";
// The unknown-key message prints these names in this order, so a change to the keys of update has
// to be made here too.
constexpr std::string_view updateKeyList =
    "op, id, if-match, title, status, type, priority, plan, standing, no-standing, add-label, remove-label, "
    "body-append, body-replace-old, body-replace-new, ext";

TEST(Parse, RefusesEachProblemAtItsLine) {
  struct Case {
    std::string_view data;
    // Lines count from 1, even for empty input. The position is the number of the operation in the
    // list, or 0 when the problem belongs to the whole file. In the row with "- [x]" on the fourth
    // line, the line is 4 and the position 2.
    int line, position;
    // The bare message; the file name and line are added by Message().
    std::string message;
  };
  // Used while the kind is not known: op is absent, has the wrong type or names no known kind.
  // Once op is read the kind joins the prefix, even when it is not the first key, as in the row
  // that gives op twice after id.
  const std::string pre1 = "operation 1: ";
  const std::string create1 = "operation 1 (create): ";
  const std::string update1 = "operation 1 (update): ";
  const Case cases[] = {
      {"", 1, 0, "the file holds no operations; give a list of them"},
      {"~\n", 1, 0, "the file holds no operations; give a list of them"},
      {"# only a comment\n", 1, 0, "the file holds no operations; give a list of them"},
      {"- op: log\n  id: a\n  text: t\n---\n- op: log\n", 4, 0,
       "a second YAML document; an apply file holds one list of operations"},
      {"op: create\nid: a\n", 1, 0,
       "the file is a mapping; give a list of operations, such as:\n- op: create\n  id: first-issue\n  title: The first issue"},
      {"\n\"just text\"\n", 2, 0,
       "the file is \"just text\"; give a list of operations, such as:\n- op: create\n  id: first-issue\n  title: The first issue"},
      {"[]\n", 1, 0, "the list holds no operations"},
      {"- create\n", 1, 1, pre1 + "is \"create\"; give a mapping of op and flag names"},
      {"- op: log\n  id: a\n  text: t\n- [x]\n", 4, 2, "operation 2: is a list; give a mapping of op and flag names"},
      {"- id: a\n  title: t\n", 1, 1, pre1 + "no op key; give one of " + std::string(kindList)},
      {"- op: [create]\n", 1, 1, pre1 + "op is a list; give one of " + std::string(kindList)},
      {"- op: delete\n  id: a\n", 1, 1, pre1 + "unknown op \"delete\"; give one of " + std::string(kindList)},
      {"- id: a\n  op: log\n  op: log\n", 3, 1, "operation 1 (log): op given twice; give it once"},
      {"- op: log\n  [a]: b\n", 2, 1, "operation 1 (log): a key is a list; keys are flag names"},
      {"- op: log\n  id: a\n  id: b\n", 3, 1, "operation 1 (log): id given twice; give it once"},
      {"- op: create\n  id: a\n  body-file: x.md\n", 3, 1, create1 + "body-file is refused: apply files take text inline"},
      {"- op: update\n  id: a\n  body-append-file: x\n", 3, 1,
       update1 + "body-append-file is refused: apply files take text inline"},
      {"- op: update\n  id: a\n  labels: x\n", 3, 1, update1 + "unknown key \"labels\"; update takes " + std::string(updateKeyList)},
      {"- op: close\n  id: a\n  text: t\n", 3, 1,
       "operation 1 (close): unknown key \"text\"; close takes op, id, reason, status, if-match"},
      {"- op: update\n  id: a\n  no-standing: true\n  standing: true\n", 4, 1,
       update1 + "standing and no-standing cannot be combined"},
      {"- op: update\n  id: a\n  standing: true\n  no-standing: false\n", 4, 1,
       update1 + "standing and no-standing cannot be combined"},
      {"- op: create\n  id: a\n  title: t\n  label: x\n  labels: y\n", 5, 1,
       create1 + "label and labels are one key; give one of them"},
      {"- op: dep add\n  id: a\n  deps: b\n  dep: c\n", 4, 1, "operation 1 (dep add): deps and dep are one key; give one of them"},
      {"- op: close\n  id: a\n  status: done\n", 1, 1, "operation 1 (close): missing required key reason"},
      {"- op: create\n  title: t\n", 1, 1, create1 + "missing required key id"},
      {"- op: log\n  id: a\n  text: t\n- op: log\n  id: b\n", 4, 2, "operation 2 (log): missing required key text"},
      {"- op: update\n  id: a\n  body-replace-old: [x, y]\n  body-replace-new: z\n", 1, 1,
       update1 + "2 body-replace-old and 1 body-replace-new given; give them in pairs"},
      {"- op: update\n  id: a\n  if-match: abc\n", 1, 1, update1 + "update needs at least one flag that changes the issue"},
      {"- op: update\n  id: a\n  body-replace-old: []\n  body-replace-new: []\n", 0, 0, ""},  // old counts as a changing key
      {"- op: update\n  id: a\n  body-replace-new: []\n", 1, 1, update1 + "update needs at least one flag that changes the issue"},
      // Value kinds.
      {"- op: create\n  id: a\n  title:\n    - t\n", 4, 1, create1 + "title is a list; give a string"},
      {"- op: create\n  id: a\n  title: t\n  priority: \"2\"\n", 4, 1, create1 + "priority is \"2\"; give an integer"},
      {"- op: create\n  id: a\n  title: t\n  priority: 2.0\n", 4, 1, create1 + "priority is \"2.0\"; give an integer"},
      {"- op: create\n  id: a\n  title: t\n  priority: 9223372036854775808\n", 4, 1,
       create1 + "priority is \"9223372036854775808\"; give an integer"},
      {"- op: create\n  id: a\n  title: t\n  priority:\n", 4, 1, create1 + "priority is \"\"; give an integer"},
      {"- op: create\n  id: a\n  title: t\n  standing: \"true\"\n", 4, 1, create1 + "standing is \"true\"; give true or false"},
      {"- op: create\n  id: a\n  title: t\n  standing: yes\n", 4, 1, create1 + "standing is \"yes\"; give true or false"},
      {"- op: create\n  id: a\n  title: t\n  label: {a: b}\n", 4, 1,
       create1 + "label is a mapping; give a string or a list of strings"},
      {"- op: create\n  id: a\n  title: t\n  acceptance:\n    - x\n    - [y]\n", 6, 1, create1 + "acceptance is a list; give a string"},
      {"- op: create\n  id: a\n  title: t\n  ext: text\n", 4, 1, create1 + "ext is \"text\"; give a mapping of keys to strings"},
      {"- op: create\n  id: a\n  title: t\n  ext:\n    [k]: v\n", 5, 1, create1 + "a key of ext is a list; give a string"},
      {"- op: create\n  id: a\n  title: t\n  ext:\n    k: v\n    k: w\n", 6, 1, create1 + "ext: k given twice; give it once"},
      {"- op: create\n  id: a\n  title: t\n  ext:\n    k: [v]\n", 5, 1, create1 + "ext.k is a list; give a string"},
      {"- op: create\n  id: &x a\n  title: *x\n", 3, 1, create1 + "title is an alias; give a string"},
      {"- &m {op: log, id: a, text: t}\n- *m\n", 2, 2, "operation 2: is an alias; give a mapping of op and flag names"},
      // Reader errors.
      {"- op: log\n  id: a\n  text: a: b\n", 3, 0, "invalid YAML: mapping values are not allowed in this context"},
      {"- op: log\n  id: a\n  text: [x\n", 2, 0, "invalid YAML: did not find expected ',' or ']'"},
  };
  for (const Case& c : cases) {
    if (c.message.empty() && c.line == 0) {
      mustParse(c.data);
      continue;
    }
    const Error* e = mustFail("ops.yaml", c.data);
    // The failure is already recorded; going on lets the remaining rows run.
    if (!e) continue;
    EXPECT_EQ(e->message, c.message) << c.data;
    EXPECT_EQ(e->line, c.line) << c.data;
    EXPECT_EQ(e->position, c.position) << c.data;
    EXPECT_EQ(e->name, "ops.yaml");
  }
}

TEST(Parse, NamesTheFileAndLineInItsText) {
  // The name "-" is shown as stdin.
  const Error* e = mustFail("-", "");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Message(), "stdin:1: the file holds no operations; give a list of them");
  EXPECT_EQ(Error("ops.yaml", 0, 0, "invalid YAML: x").Message(), "ops.yaml: invalid YAML: x");
}

TEST(Parse, ReaderErrorWithoutLineKeepsLineZero) {
  // A control character makes the input undecodable, a problem without a line.
  const Error* e = mustFail("ops.yaml", "- op: log\x01\n");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 0);
  EXPECT_TRUE(e->message.starts_with("invalid YAML: ")) << e->message;
  // These 24 characters are the file name and the fixed prefix, with no line number between them.
  // The reader's own wording after them is left open.
  EXPECT_EQ(e->Message().substr(0, 24), "ops.yaml: invalid YAML: ");
}

TEST(Parse, ReadsTheExample) {
  auto got = mustParse(
      "- op: create\n  id: parse-config\n  title: Parse the config file\n  body: dornic ignores its config file.\n"
      "- op: create\n  id: load-plugins\n  title: Load the plugins the config names\n  dep: parse-config\n"
      "- op: log\n  id: parse-config\n  text: load-plugins now waits for this Issue.\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Kind, "create");
  EXPECT_EQ(got[0].Position, 1);
  // Line is where the operation starts: the first two take four lines each, so they start at 1 and
  // 5 and the third at 9.
  EXPECT_EQ(got[0].Line, 1);
  EXPECT_EQ(got[0].ID, "parse-config");
  EXPECT_EQ(got[0].Create.ID, "parse-config");
  EXPECT_EQ(got[0].Create.Title, "Parse the config file");
  // Body is a callable that yields the text when invoked, and an unset one means no body. That is
  // why it is tested before the call below.
  ASSERT_TRUE(got[0].Create.Body);
  EXPECT_EQ(got[0].Create.Body().value(), "dornic ignores its config file.");
  // Parse leaves the creation time at the epoch; batch::Run receives the time as an argument.
  EXPECT_EQ(got[0].Create.Created, std::chrono::sys_seconds{});
  EXPECT_EQ(got[1].Position, 2);
  EXPECT_EQ(got[1].Line, 5);
  EXPECT_THAT(got[1].Create.Deps, ElementsAre("parse-config"));
  EXPECT_FALSE(got[1].Create.Body);
  EXPECT_EQ(got[2].Kind, "log");
  EXPECT_EQ(got[2].Line, 9);
  EXPECT_EQ(got[2].Text, "load-plugins now waits for this Issue.");
}

TEST(Parse, ReadsValueKinds) {
  auto got = mustParse(
      "- op: create\n  id: a\n  title: 12\n  label: a, b\n  dep: [x, ' y ', '']\n  acceptance: [x, y]\n"
      "  priority: 0x1F\n  standing: True\n  why: |\n    two\n    lines\n  status: ~\n"
      "- op: create\n  id: b\n  title: true\n  labels: ''\n  acceptance:\n    - ' x, y '\n    -\n  standing: FALSE\n"
      "- op: create\n  id: c\n  title: t\n  label: ['a,,b']\n  body: ''\n");
  ASSERT_EQ(got.size(), 3u);
  const ops::NewIssue& a = got[0].Create;
  // Plain numbers and booleans are accepted as strings and keep their written form.
  EXPECT_EQ(a.Title, "12");
  EXPECT_THAT(a.Labels, ElementsAre("a", "b"));
  // Items are trimmed, and the empty third item adds nothing.
  EXPECT_THAT(a.Deps, ElementsAre("x", "y"));
  EXPECT_THAT(a.Acceptance, ElementsAre("x", "y"));
  // Hexadecimal is accepted: 0x1F is 16 + 15 = 31.
  EXPECT_EQ(a.Priority, 31);
  EXPECT_TRUE(a.IsStanding);
  EXPECT_EQ(a.Why, "two\nlines\n");
  EXPECT_EQ(a.Status, "");
  const ops::NewIssue& b = got[1].Create;
  EXPECT_EQ(b.Title, "true");
  EXPECT_TRUE(b.Labels.empty());
  // Unlike labels and deps, acceptance items are neither split at commas nor trimmed, and a bare
  // dash gives an empty item.
  EXPECT_THAT(b.Acceptance, ElementsAre(" x, y ", ""));
  // An absent priority stays unset, so it can be told from a given number.
  EXPECT_FALSE(b.Priority.has_value());
  EXPECT_FALSE(b.IsStanding);
  const ops::NewIssue& c = got[2].Create;
  // An empty piece between two commas is kept, although an entirely empty text gives no label at
  // all.
  EXPECT_THAT(c.Labels, ElementsAre("a", "", "b"));
  // An empty body is treated like an absent one.
  EXPECT_FALSE(c.Body);
}

TEST(Parse, ListsSplitAtCommasAndJoinTheirItems) {
  auto got = mustParse(
      "- op: update\n  id: a\n  add-label: a, b\n"
      "- op: update\n  id: a\n  add-label:\n    - a\n    - ' b '\n"
      "- op: update\n  id: a\n  add-label: ['a, b', c]\n  remove-label: '  '\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_THAT(got[0].Update.AddLabels, ElementsAre("a", "b"));
  EXPECT_THAT(got[1].Update.AddLabels, ElementsAre("a", "b"));
  // Each item is split first and the pieces are joined in order: "a, b" gives two labels and c the
  // third.
  EXPECT_THAT(got[2].Update.AddLabels, ElementsAre("a", "b", "c"));
  EXPECT_TRUE(got[2].Update.RemoveLabels.empty());
}

TEST(Parse, BuildsUpdates) {
  auto got = mustParse(
      "- op: update\n  id: a\n  if-match: 0123456789abcdef\n  title: ''\n  plan: ''\n  priority: -1\n  no-standing: TRUE\n"
      "  body-append: [one, two]\n  body-replace-old: [x, y]\n  body-replace-new: [X, Y]\n"
      "  ext:\n    z: 1\n    b: ''\n    a: ~\n    m: v\n"
      "- op: update\n  id: b\n  ext: {}\n"
      "- op: update\n  id: c\n  no-standing: false\n"
      "- op: update\n  id: d\n  standing: false\n  status: doing\n  type: bug\n");
  ASSERT_EQ(got.size(), 4u);
  const ops::IssueUpdate& u = got[0].Update;
  EXPECT_EQ(got[0].IfMatch, "0123456789abcdef");
  // An empty string is a value to set, unlike an absent key such as status, which leaves its field
  // without a value.
  EXPECT_EQ(u.Title, std::optional<std::string>(""));
  EXPECT_EQ(u.Plan, std::optional<std::string>(""));
  EXPECT_FALSE(u.Status.has_value());
  EXPECT_EQ(u.Priority, -1);
  // no-standing: TRUE is stored as standing false; there is no separate field for it.
  EXPECT_EQ(u.IsStanding, std::optional<bool>(false));
  EXPECT_THAT(u.Appends, ElementsAre("one", "two"));
  ASSERT_EQ(u.Replacements.size(), 2u);
  // Old and new texts are paired by their place in the two lists: x with X, then y with Y.
  EXPECT_EQ(u.Replacements[1].Old, "y");
  EXPECT_EQ(u.Replacements[1].New, "Y");
  // A non-empty ext value is set, with the plain 1 read as text. An empty or null one goes to the
  // keys to unset, which come out sorted although the file gives b before a.
  EXPECT_EQ(u.SetExt, (std::map<std::string, std::string>{{"m", "v"}, {"z", "1"}}));
  EXPECT_THAT(u.UnsetExt, ElementsAre("a", "b"));
  EXPECT_FALSE(u.AppendText);
  // An empty ext mapping and no-standing: false satisfy the rule that an update needs a changing
  // key, yet they leave every field checked here untouched.
  for (int i : {1, 2}) {
    const ops::IssueUpdate& e = got[i].Update;
    EXPECT_TRUE(!e.Title && !e.Status && !e.Type && !e.Priority && !e.Plan && !e.IsStanding && e.AddLabels.empty() &&
                e.RemoveLabels.empty() && e.Replacements.empty() && e.Appends.empty() && e.SetExt.empty() &&
                e.UnsetExt.empty())
        << i;
  }
  // standing: false does set the field, in contrast to no-standing: false above.
  EXPECT_EQ(got[3].Update.IsStanding, std::optional<bool>(false));
  EXPECT_EQ(got[3].Update.Status, std::optional<std::string>("doing"));
  EXPECT_EQ(got[3].Update.Type, std::optional<std::string>("bug"));
}

TEST(Parse, CreateKeepsOnlyExtValuesThatAreSet) {
  auto got = mustParse("- op: create\n  id: a\n  title: t\n  ext: {a: '1', b: ''}\n- op: create\n  id: b\n  title: t\n  ext: {b: ''}\n");
  ASSERT_EQ(got.size(), 2u);
  // A new issue has no keys to unset, so an empty value is simply dropped.
  EXPECT_EQ(got[0].Create.Ext, (std::map<std::string, std::string>{{"a", "1"}}));
  EXPECT_TRUE(got[1].Create.Ext.empty());
}

TEST(Parse, ReadsTheSmallKinds) {
  auto got = mustParse(
      "- op: dep add\n  id: a\n  deps: b, c\n  if-match: e1\n"
      "- op: close\n  id: a\n  reason:\n"
      "- op: close\n  id: b\n  reason: done it\n  status: dropped\n  if-match: e2\n"
      "- op: log\n  id: a\n  text: \"line\\nnext\"\n");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Dep, "b, c");  // one reference, not split
  EXPECT_EQ(got[0].IfMatch, "e1");
  // A reason key without a value counts as given and reads as empty; only leaving the key out is
  // refused.
  EXPECT_EQ(got[1].Reason, "");
  EXPECT_EQ(got[1].Status, "");
  EXPECT_EQ(got[2].Kind, "close");
  EXPECT_EQ(got[2].Status, "dropped");
  EXPECT_EQ(got[2].Reason, "done it");
  EXPECT_EQ(got[2].IfMatch, "e2");
  // The YAML text holds a backslash and an n, which the double quotes turn into a real line feed.
  EXPECT_EQ(got[3].Text, "line\nnext");
  EXPECT_EQ(got[3].Line, 13);
}

}  // namespace
}  // namespace dornic::batch
