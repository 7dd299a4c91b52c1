/*
 * Checks the steps that ready a command to run: guarding its flags, choosing a renderer, and
 * opening the store and index. The flag parts depend on each other: guardSingleValueFlags wraps
 * values in onceValue, which counts each Set, and refuseRepeatedFlags later reads those counts, so
 * the guard has to be in place before values are set. What prepareIndex opens is chosen by an
 * annotation on the command.
 */
#include "cli/prepare.h"

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/root.h"
#include "index/errors.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

// The wrapper passes values on to b and counts attempts, not successes: the refused "maybe" still
// raises setCount from 2 to 3.
TEST(OnceValue, CountsEverySetAndAnswersForTheWrappedValue) {
  bool b = false;
  onceValue v(cmdline::NewBoolValue(&b));
  EXPECT_EQ(v.Type(), "bool");
  EXPECT_TRUE(v.IsBoolFlag());
  ASSERT_TRUE(v.Set("false"));
  ASSERT_TRUE(v.Set("true"));
  EXPECT_TRUE(b);
  EXPECT_EQ(v.setCount, 2);
  EXPECT_EQ(v.String(), "true");
  EXPECT_FALSE(v.Set("maybe"));
  EXPECT_EQ(v.setCount, 3);
}

// The whole type name has to fit: "counter" is not accumulating although it starts with "count".
// The fake value varies nothing but its type name.
TEST(IsAccumulating, ByTypeName) {
  struct fakeValue : cmdline::Value {
    std::string type;
    explicit fakeValue(std::string t) : type(std::move(t)) {}
    platform::Result<> Set(std::string_view) override { return {}; }
    std::string Type() const override { return type; }
    std::string String() const override { return ""; }
  };
  struct Case {
    std::string type;
    bool want;
  };
  const Case kCases[] = {{"stringSlice", true}, {"intSlice", true}, {"stringArray", true}, {"count", true},
                         {"string", false},     {"int", false},     {"bool", false},       {"duration", false},
                         {"counter", false}};
  for (const auto& c : kCases) EXPECT_EQ(isAccumulating(fakeValue(c.type)), c.want) << c.type;
}

// All three flags are set twice, but label is a list and so is not counted. Of the other two,
// alpha is reported although zeta was added first, because the names decide the order. Before any
// value is set, the same check passes.
TEST(RefuseRepeatedFlags, FirstCountedFlagInNameOrder) {
  std::string s1, s2;
  std::vector<std::string> list;
  cmdline::FlagSet set;
  set.String("zeta", &s1, "", "");
  set.String("alpha", &s2, "", "");
  set.StringSlice("label", &list, "");
  cmdline::Command cmd;
  for (const auto& f : set.All()) cmd.Flags().Add(f->Name, f->value, "");
  guardSingleValueFlags(cmd);
  std::vector<const cmdline::Flag*> flags = cmd.OwnFlags();
  EXPECT_TRUE(refuseRepeatedFlags(flags));
  for (const cmdline::Flag* f : flags) {
    ASSERT_TRUE(f->value->Set("a"));
    ASSERT_TRUE(f->value->Set("b"));
  }
  auto r = refuseRepeatedFlags(flags);
  ASSERT_FALSE(r);
  output::Error e = output::typedFailure(r.error());
  EXPECT_EQ(e.Message, "--alpha given 2 times; give it once");
  EXPECT_TRUE(e.IsUsage());
}

// Guarding again must leave the same wrapper in place, which comparing the pointers shows. The
// list flag sits among the persistent flags and keeps its own value, since repeating it is how a
// list grows.
TEST(GuardSingleValueFlags, WrapsOnceAndLeavesListsAlone) {
  cmdline::Command cmd;
  std::string s;
  std::vector<std::string> list;
  cmd.Flags().String("s", &s, "", "");
  cmd.PersistentFlags().StringArray("many", &list, "");
  guardSingleValueFlags(cmd);
  auto* first = cmd.Flags().Lookup("s")->value.get();
  guardSingleValueFlags(cmd);
  EXPECT_EQ(cmd.Flags().Lookup("s")->value.get(), first);
  EXPECT_NE(dynamic_cast<onceValue*>(first), nullptr);
  EXPECT_EQ(dynamic_cast<onceValue*>(cmd.PersistentFlags().Lookup("many")->value.get()), nullptr);
}

TEST(SelectRenderer, RefusesJSONWithKVAndLeavesTheRendererUnset) {
  memoryApp m;
  // Cleared first, so that a null renderer after the refusal shows that the failed call set
  // nothing.
  m.a.renderer.reset();
  m.a.isJSON = m.a.isKV = true;
  cmdline::Command cmd;
  auto r = selectRenderer(m.a, cmd, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(output::typedFailure(r.error()).Message, "--json and --kv cannot be combined");
  EXPECT_EQ(m.a.renderer, nullptr);
  // With JSON off, isKV is still true, so the same app now gets the KV renderer. It adds the
  // STATUS=ok line itself; the result holds only A=b.
  m.a.isJSON = false;
  ASSERT_TRUE(selectRenderer(m.a, cmd, {}));
  ASSERT_NE(m.a.renderer, nullptr);
  output::Result result;
  result.KV = std::vector<output::KVRecord>{{{{"A", "b"}}, ""}};
  ASSERT_TRUE(m.a.renderer->Render(result));
  EXPECT_EQ(m.out.str(), "A=b\nSTATUS=ok\n");
}

class PrepareIndex : public ::testing::Test {
 protected:
  void SetUp() override { testutil::NewStoreRepo(dir.Path()); }
  // Changes the one command of the fixture and returns it, so a test can go through several
  // annotation values in turn, and flags added earlier stay on it.
  cmdline::Command& annotated(std::string value) {
    cmd.Annotations[std::string(indexAnnotation)] = std::move(value);
    return cmd;
  }
  testutil::TempDir dir;
  memoryApp m;
  cmdline::Command cmd;
};

// Each value asks for more than the last: the empty one opens nothing, "store" opens the store but
// no index, and "refresh" opens the index as well. The fixture has no teardown, so the test closes
// the index itself.
TEST_F(PrepareIndex, OpensWhatTheAnnotationAsksFor) {
  inDirectory here(dir.Path());
  ASSERT_TRUE(prepareIndex(m.a, annotated("")));
  EXPECT_FALSE(m.a.store);
  ASSERT_TRUE(prepareIndex(m.a, annotated("store")));
  ASSERT_TRUE(m.a.store);
  EXPECT_EQ(m.a.store->WorktreeRoot, dir.Path());
  EXPECT_EQ(m.a.issueIndex, nullptr);
  ASSERT_TRUE(prepareIndex(m.a, annotated("refresh")));
  ASSERT_NE(m.a.issueIndex, nullptr);
  EXPECT_TRUE(m.a.issueIndex->Close());
}

// The same damaged file meets both modes. A refresh fails, leaves issueIndex null and gives the
// reindex command as its hint; a rebuild then succeeds over that file and reports that it rebuilt.
TEST_F(PrepareIndex, ACorruptIndexNamesReindexWhileARebuildSucceeds) {
  testutil::WriteFile(dir / ".git/dornic/index.db", std::string(8192, 'x'));
  inDirectory here(dir.Path());
  auto r = prepareIndex(m.a, annotated("refresh"));
  ASSERT_FALSE(r);
  output::Error e = output::typedFailure(r.error());
  EXPECT_EQ(e.Code, output::CodeInvalid);
  EXPECT_EQ(e.hintText(), "dornic reindex");
  EXPECT_NE(e.Message.find("index.db"), std::string::npos) << e.Message;
  EXPECT_EQ(m.a.issueIndex, nullptr);

  ASSERT_TRUE(prepareIndex(m.a, annotated("rebuild")));
  ASSERT_NE(m.a.issueIndex, nullptr);
  EXPECT_TRUE(m.a.indexReport.rebuilt);
  EXPECT_TRUE(m.a.issueIndex->Close());
}

// Run outside any repository with a required flag missing, so two failures compete and the
// annotation decides which is reported. With "store" the missing flag comes first, before the
// store is looked for.
TEST_F(PrepareIndex, StoreCommandsCheckRequiredFlagsBeforeOpening) {
  testutil::TempDir outside;
  inDirectory here(outside.Path());
  std::string purpose;
  annotated("store").Flags().String("purpose", &purpose, "", "").Required = true;
  auto r = prepareIndex(m.a, cmd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "required flag(s) \"purpose\" not set");
  EXPECT_TRUE(output::typedFailure(r.error()).IsUsage());

  // The required flag is still unset, but with "refresh" the failed search for a repository is
  // what gets reported.
  cmd.Annotations[std::string(indexAnnotation)] = "refresh";
  r = prepareIndex(m.a, cmd);
  ASSERT_FALSE(r);
  EXPECT_EQ(output::typedFailure(r.error()).hintText(), "run dornic from inside the repository");
}

}  // namespace
}  // namespace dornic::cli
