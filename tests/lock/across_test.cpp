// Locks across processes, through the helper program: each helper process
// is another run of the program, each helper session another agent session.

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "fixture.h"
#include "lock/token.h"
#include "nodefile/fileinfo.h"
#include "platform/digest.h"
#include "platform/process.h"

namespace dornic::lock {
namespace {

using namespace std::chrono;

// Reads one byte at a time, so nothing after the line feed is taken from the pipe and lost to the
// next call. End of file or a read error also ends the line, so a helper that has exited gives an
// empty string.
std::string readLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The line goes out in a single write, and a short write fails the test.
void writeLine(int fd, const std::string& line) {
  std::string data = line + "\n";
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A helper session: a long-lived process that runs each lock operation in
// a child of its own.
class Session {
 public:
  // The helper first prints a line of two words, the second being its process id. Reading it here
  // also keeps that line from being taken for the answer to the first command.
  Session() {
    auto c = platform::Child::Start({.argv = {DORNIC_LOCK_HELPER, "session"}});
    EXPECT_TRUE(c) << c.error().Message();
    child_.emplace(std::move(*c));
    auto ready = words(readLine(child_->StdoutFd()));
    EXPECT_EQ(ready.size(), 2u);
    if (ready.size() == 2) pid = std::stoi(ready[1]);
  }
  // Standard input is closed before the wait, so that a helper still reading commands sees the end
  // of its input and can exit.
  ~Session() {
    child_->CloseStdin();
    (void)child_->Wait();
  }
  // Each command line is answered by one line, so calls must not overlap.
  std::string run(const std::string& line) {
    writeLine(child_->StdinFd(), line);
    return readLine(child_->StdoutFd());
  }
  int pid = 0;

 private:
  std::optional<platform::Child> child_;
};

class AcrossTest : public ::testing::Test {
 protected:
  // The tests age records by three hours, which is past the two given here. common is declared
  // before locks because its path is needed to open them.
  AcrossTest() : locks(Open(common.Path(), hours(2))) {}
  std::string op(const std::string& rest) const { return common.Path() + " _main " + rest; }
  // Moves the heartbeat back instead of sleeping. The rest of the record, its token included,
  // stays as it was, so the holder is still recognised.
  void ageRecord(nanoseconds by) {
    auto st = locks->Read("_main");
    ASSERT_TRUE(st);
    Record r = st->Record;
    r.Heartbeat -= by;
    ASSERT_TRUE(locks->write("_main", r));
  }
  testutil::TempDir common;
  std::shared_ptr<const Locks> locks;
};

TEST_F(AcrossTest, OfConcurrentAcquiresExactlyOneTakesTheLock) {
  constexpr int n = 8;
  std::vector<platform::Child> children;
  for (int i = 0; i < n; ++i) {
    auto c = platform::Child::Start(
        {.argv = {DORNIC_LOCK_HELPER, "wait", "op", common.Path(), "_main", "acquire", "fix-" + std::to_string(i)}});
    ASSERT_TRUE(c) << c.error().Message();
    children.push_back(std::move(*c));
  }
  // Every helper is started before any of them goes.
  for (auto& c : children) writeLine(c.StdinFd(), "go");
  int acquired = 0, held = 0;
  std::string winner, winnerPurpose;
  for (int i = 0; i < n; ++i) {
    auto answer = words(readLine(children[i].StdoutFd()));
    ASSERT_FALSE(answer.empty());
    if (answer[0] == "acquired") {
      ++acquired;
      winner = answer[1];
      winnerPurpose = "fix-" + std::to_string(i);
    } else {
      EXPECT_EQ(answer[0], "held");
      ++held;
    }
    // Losing the race is a normal answer, not a failure, so every helper exits with 0.
    auto code = children[i].Wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
  }
  EXPECT_EQ(acquired, 1);
  EXPECT_EQ(held, n - 1);

  auto st = locks->Read("_main");
  ASSERT_TRUE(st) << st.error().Message();
  // The record keeps only the digest of the token; the token itself went to the winner in its
  // answer.
  EXPECT_EQ(st->Record.Token, digestToken(winner));
  EXPECT_EQ(st->Record.Purpose, winnerPurpose);
  auto entries = nodefile::ReadDir(locks->dir);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name);
  // The record, the lock file and the winner's kept token, whose name contains the SHA-256 of the
  // purpose. Only this list is sorted, so ReadDir has to return its entries in name order.
  std::vector<std::string> want = {"_main.json", "_main.lck", "_main." + platform::Sha256Hex(winnerPurpose) + ".token"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want) << "no temporary file and no kept file of a loser left behind";
  EXPECT_EQ(testutil::ReadFile(locks->dir + "/_main.lck"), "");
}

TEST_F(AcrossTest, TheHolderSessionRenewsAndAnotherSessionIsWarned) {
  Session holder, other;
  auto taken = words(holder.run(op("acquire fix-a")));
  // The answer has four words: acquired, the token, 0 for a new lock or 1 for a resumed one, and
  // the process id of the session.
  ASSERT_EQ(taken.size(), 4u) << testing::PrintToString(taken);
  EXPECT_EQ(taken[0], "acquired");
  EXPECT_EQ(taken[2], "0");
  EXPECT_EQ(std::stoi(taken[3]), holder.pid) << "the session is the anchor of its child";

  ageRecord(hours(3));
  // The other session goes first, while the record is still aged; its attempt must be answered
  // with held and not renew the lock.
  EXPECT_EQ(other.run(op("touchholder")), "held");
  EXPECT_EQ(holder.run(op("touchholder")), "renewed");
  auto st = locks->Read("_main");
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->IsStale);

  // Aged again, so that a fresh record afterwards can only be due to the write check.
  ageRecord(hours(3));
  EXPECT_EQ(holder.run(op("checkwrites other-issue -")), "none");
  st = locks->Read("_main");
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->IsStale) << "the write check renewed the holder's lock";

  EXPECT_EQ(other.run(op("checkwrites other-issue")), "warn fix-a");
  // The first argument is fix-a in this call and the next; only the list fix-a,b spares the other
  // session the warning.
  EXPECT_EQ(other.run(op("checkwrites fix-a fix-a,b")), "none");
  EXPECT_EQ(other.run(op("checkwrites fix-a -")), "warn fix-a");
  EXPECT_EQ(other.run(op("acquire fix-b")), "held");

  // A later run of the holder's session finds its kept token and resumes.
  auto resumed = words(holder.run(op("acquire fix-a")));
  ASSERT_EQ(resumed.size(), 4u);
  // The same token comes back, and the third word changes from 0 to 1.
  EXPECT_EQ(resumed[1], taken[1]);
  EXPECT_EQ(resumed[2], "1");
}

}  // namespace
}  // namespace dornic::lock
