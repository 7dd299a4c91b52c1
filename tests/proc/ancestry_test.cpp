/*
 * Checks how a process's chain of ancestors is built, cut short and reduced to one anchor process.
 * Most tests feed walk a reader over a hand-written table, so every parent id and creation time is
 * chosen by the test. The parser for a stat line and the wrapper check are tested on plain
 * strings. The last two tests use the live system: a helper program started under bash prints its
 * own ancestry, which must lead back to this test process.
 */
#include "proc/ancestry.h"

#include <unistd.h>

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace dornic::proc {
namespace {

// A reader over a fixed table of processes: pid -> {parent, creation time}.
struct Row {
  int parent;
  std::int64_t created;
};
// The returned reader owns its table, since the map is moved into the lambda, so a call may pass a
// temporary. A pid without a row gives an error, which is how the cases stage a vanished parent or
// an unreadable start.
Reader tableReader(std::map<int, Row> table) {
  return [table = std::move(table)](int pid) -> platform::Result<Entry> {
    auto it = table.find(pid);
    if (it == table.end()) return platform::Fail(platform::New("process not in the snapshot"));
    Entry e;
    e.process = Process{pid, std::to_string(it->second.created), "p" + std::to_string(pid)};
    e.parentPID = it->second.parent;
    e.order = it->second.created;
    return e;
  };
}

std::vector<int> pids(const std::vector<Process>& chain) {
  std::vector<int> out;
  for (const auto& p : chain) out.push_back(p.PID);
  return out;
}

TEST(Walk, EndsWhereTheTableSays) {
  struct Case {
    std::string name;
    std::map<int, Row> table;
    int start;
    std::vector<int> want;
  };
  // In the reused-id case 5 was created at 20 and its parent 4 at 25. A real parent cannot be
  // younger than its child, so the walk keeps 5 and stops before 4. With equal times, 30 and 30,
  // the parent stays, because only a strictly later creation time cuts the chain.
  const Case cases[] = {
      {"parent id 1 ends the chain", {{10, {5, 30}}, {5, {1, 20}}, {1, {0, 10}}}, 10, {5}},
      {"parent id 0 ends the chain", {{10, {5, 30}}, {5, {0, 20}}}, 10, {5}},
      {"a vanished parent ends the chain", {{10, {5, 30}}, {5, {4, 20}}}, 10, {5}},
      {"a younger parent is a reused id", {{10, {5, 30}}, {5, {4, 20}}, {4, {1, 25}}}, 10, {5}},
      {"an equal creation time is kept", {{10, {5, 30}}, {5, {4, 30}}, {4, {1, 30}}}, 10, {5, 4}},
      {"an unreadable start gives nothing", {{5, {1, 20}}}, 10, {}},
      {"the process itself is left out", {{10, {1, 30}}}, 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pids(walk(c.start, tableReader(c.table))), c.want) << c.name;
}

TEST(Walk, CutsACycleAtSixtyFourEntries) {
  // Two processes naming each other as parent, with one creation time.
  auto chain = walk(10, tableReader({{10, {11, 5}}, {11, {10, 5}}}));
  // Equal creation times never end this walk, so only the cap does. ASSERT stops the test before
  // the indexing below if the chain is too short.
  ASSERT_EQ(chain.size(), 64u);
  EXPECT_EQ(chain[0].PID, 11);
  EXPECT_EQ(chain[1].PID, 10);

  std::map<int, Row> deep;
  // Each parent is one tick older than its child: pid 2 has 998, pid 3 has 997. Without the cap
  // the walk from 2 would return 197 entries, 3 to 199.
  for (int pid = 2; pid < 200; ++pid) deep[pid] = {pid + 1, 1000 - pid};
  EXPECT_EQ(walk(2, tableReader(deep)).size(), 64u);
}

TEST(ParseStat, ReadsFieldsAfterTheLastParenthesis) {
  auto f = parseStat("4242 (a ) (b c) S 77 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 123456 "
                     "1000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->comm, "a ) (b c");
  EXPECT_EQ(f->parentPID, 77);
  EXPECT_EQ(f->startTicks, 123456u);
}

TEST(ParseStat, RefusesShortOrBrokenLines) {
  // The last line has enough fields, so it is refused only for its parent id, which is no number.
  for (std::string_view in : {"", "12 noparen S 1", "12 (x) S 1 2 3", "12 (x) S notanumber 1 2 3 4 5 6 7 8 9 10 11 "
                                                                        "12 13 14 15 16 17 18 19"})
    EXPECT_FALSE(parseStat(in)) << in;
}

TEST(IsWrapper, KnowsShellsAndWrappersByTheirBaseName) {
  struct Case {
    std::string_view name;
    bool want;
  };
  // Either slash ends a directory part, case is ignored and a trailing .exe is dropped. What
  // remains must match as a whole, so "bashful" and a directory called sh do not count.
  constexpr Case cases[] = {
      {"C:\\Tools\\Bash.EXE", true}, {"/usr/bin/env", true}, {"dornic", true},   {"busybox", true},
      {"node.exe", false},           {".exe", false},        {"", false},        {"bashful", false},
      {"/opt/sh/node", false},       {"ZSH", true},          {"sudo.exe", true}, {"python3", false},
  };
  for (auto [name, want] : cases) EXPECT_EQ(isWrapper(name), want) << name;
}

TEST(Anchor, IsTheFirstProcessThatIsNoWrapper) {
  std::vector<Process> chain = {{1, "1", "bash"}, {2, "2", "dornic"}, {3, "3", "node"}, {4, "4", "claude"}};
  auto a = Anchor(chain);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->PID, 3);
  EXPECT_FALSE(Anchor({{1, "1", "sh"}, {2, "2", "env"}}));
  EXPECT_FALSE(Anchor({}));
}

TEST(Ancestry, OfAHelperUnderBashStartsWithBashAndAnchorsAtThisProgram) {
  // "; :" keeps bash from replacing itself with the helper.
  auto out = platform::Run({.argv = {"bash", "-c", std::string("'") + DORNIC_PROC_HELPER + "'; :"}});
  ASSERT_TRUE(out) << out.error().Message();
  ASSERT_EQ(out->exitCode, 0) << out->err;
  std::vector<Process> chain;
  std::istringstream lines(out->out);
  for (Process p; lines >> p.PID >> p.Started >> p.Name;) chain.push_back(p);
  ASSERT_GE(chain.size(), 2u) << out->out;
  EXPECT_EQ(chain[0].Name, "bash");
  auto anchor = Anchor(chain);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->PID, static_cast<int>(::getpid()));
  EXPECT_EQ(anchor->Name, "test_proc");

  // This process reads the same creation time for itself as the helper did.
  auto read = openReader();
  ASSERT_TRUE(read);
  auto self = (*read)(static_cast<int>(::getpid()));
  ASSERT_TRUE(self);
  EXPECT_EQ(self->process, *anchor);
}

TEST(OpenReader, NamesAMissingProcess) {
  auto read = openReader();
  ASSERT_TRUE(read);
  // Above the kernel's largest pid limit (2^22).
  auto e = (*read)(1 << 23);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message(), "process 8388608: not in the snapshot");
}

}  // namespace
}  // namespace dornic::proc
