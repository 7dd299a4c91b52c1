/*
 * Runs whole Programs against an in-memory output and hand-fired timers, then checks both the
 * messages that reached the model and the exact bytes written. Each test scripts a ScriptModel
 * through its init and update callbacks; commands started by init send back messages, and update
 * returns Quit once the awaited one has arrived, which lets Run return. Run blocks until then, so
 * a message that never comes shows up as a hang rather than a failed check. The last tests cover
 * the clipboard encoding and the real system timers without a Program.
 */
#include "tui/program.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "fake_timers.h"
#include "tui/events.h"

namespace dornic::tui {
namespace {

// The message the tests send to themselves; its name tells which command produced it.
struct Named {
  std::string name;
};

// A model whose steps the test writes; it records what reached Update.
struct ScriptModel : Model {
  std::function<Cmd()> init;
  // The model is passed in rather than captured because RunValue works on a copy, and a captured
  // reference would reach the caller's model instead. An empty callback means no command.
  std::function<Cmd(ScriptModel&, const Msg&)> update;
  std::vector<std::string> seen;
  std::string view = "view";
  std::function<void()> viewed;  // called at every View

  Cmd Init() override { return init ? init() : Cmd(); }
  Cmd Update(const Msg& msg) override {
    // Recorded before the script runs, so a check such as seen.size() == 3 already counts the
    // current message.
    if (auto* n = msg.As<Named>()) seen.push_back(n->name);
    return update ? update(*this, msg) : Cmd();
  }
  std::string View() override {
    if (viewed) viewed();
    return view;
  }
};

// The program's output, kept in memory.
class Capture {
 public:
  // The descriptor belongs to this object and is only lent out by Fd, so a Capture must outlive
  // the Program that writes to it.
  Capture() : fd_(memfd_create("tui-output", MFD_CLOEXEC)) {}
  ~Capture() { close(fd_); }
  int Fd() const { return fd_; }
  std::string Bytes() const {
    // Seeking to the end yields the size and leaves the offset there, so later writes would still
    // append; pread then reads from 0 without moving it.
    std::string out(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    pread(fd_, out.data(), out.size(), 0);
    return out;
  }

 private:
  int fd_;
};

Cmd named(std::string name) {
  return [name] { return Msg(Named{name}); };
}

Options noTerminal(const Capture& out, Timers* timers) {
  Options o;
  // With no input descriptor no keys can arrive, so the scripted commands have to drive the
  // program.
  o.input = -1;
  o.output = out.Fd();
  o.timers = timers;
  o.catchSignals = false;
  return o;
}

TEST(Batch, DropsNoneAndUnwrapsOne) {
  EXPECT_FALSE(Batch({}));
  EXPECT_FALSE(Batch({Cmd(), Cmd()}));
  const Cmd one = named("a");
  const Cmd b = Batch({Cmd(), one, Cmd()});
  // Compares node pointers: a single remaining command is handed back as it is, not wrapped in a
  // batch. The next check shows that two copies of the same command are not merged into one.
  EXPECT_EQ(b.Node(), one.Node());
  EXPECT_TRUE(std::holds_alternative<detail::BatchOf>(*Batch({one, one}).Node()));
}

TEST(Program, RunsBatchedCommandsAndQuits) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  // "c" answers only once a frame was drawn, so the quit it leads to comes
  // after one: all three answers may otherwise be waiting before the first
  // frame, and a quit among them draws none.
  std::promise<void> drawn;
  // Shared because the lambdas below are copied around as commands, and a plain future cannot be
  // copied.
  std::shared_future<void> isDrawn = drawn.get_future().share();
  std::once_flag once;
  // View may run for several frames, and a second set_value on the same promise would throw.
  m.viewed = [&] { std::call_once(once, [&] { drawn.set_value(); }); };
  m.init = [isDrawn] {
    return Batch({named("a"), named("b"), Cmd(), [isDrawn] {
                    isDrawn.wait();
                    return Msg(Named{"c"});
                  }});
  };
  m.update = [](ScriptModel& self, const Msg&) { return self.seen.size() == 3 ? Quit() : Cmd(); };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  // Batched commands finish in no fixed order, so the names are sorted before comparing.
  std::sort(m.seen.begin(), m.seen.end());
  EXPECT_EQ(m.seen, (std::vector<std::string>{"a", "b", "c"}));
  const std::string bytes = out.Bytes();
  // The terminal is taken and given back in reverse order, and the modes
  // are asked for.
  EXPECT_TRUE(bytes.starts_with("\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?2026$p\x1b[?2027$p"));
  EXPECT_TRUE(bytes.ends_with("\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l"));
  // One drawn row: the cursor goes to row 1, column 1, the style is reset, the text follows, and
  // the rest of the line is erased after another reset.
  EXPECT_NE(bytes.find("\x1b[1;1H\x1b[mview\x1b[m\x1b[K"), std::string::npos);
}

TEST(Program, TimersFireWithTheirTime) {
  Capture out;
  FakeTimers timers;
  const Clock::time_point fired = Clock::time_point{} + std::chrono::hours(5);
  ScriptModel m;
  m.init = [&] {
    return Batch({Timer(std::chrono::seconds(1),
                        [](Clock::time_point t) {
                          return Msg(Named{std::to_string(
                              std::chrono::duration_cast<std::chrono::hours>(t.time_since_epoch()).count())});
                        }),
                  [&]() -> Msg {
                    // The two commands may run in either order. Firing before the timer was
                    // recorded would find nothing to fire, and the program would wait for its
                    // message forever.
                    timers.WaitPending(1);
                    EXPECT_EQ(timers.PendingDurations(), std::vector<Duration>{std::chrono::seconds(1)});
                    timers.FireAll(fired);
                    return {};
                  }});
  };
  m.update = [](ScriptModel& self, const Msg&) { return self.seen.empty() ? Cmd() : Quit(); };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  // The timer got the time passed to FireAll, five hours after the epoch, and not a reading of the
  // real clock.
  EXPECT_EQ(m.seen, std::vector<std::string>{"5"});
}

TEST(Program, QuitDropsTimersAndWaitsForRunningCommands) {
  Capture out;
  FakeTimers timers;
  std::atomic<bool> finished = false;
  ScriptModel m;
  m.init = [&] {
    return Batch({Timer(std::chrono::seconds(1), [](Clock::time_point) { return Msg(Named{"timer"}); }),
                  [&]() -> Msg {
                    // Still running when the program quits: it ends only
                    // once the timers were stopped.
                    timers.WaitStopped();
                    finished = true;
                    return Named{"late"};
                  },
                  named("quit")});
  };
  m.update = [](ScriptModel&, const Msg& msg) {
    auto* n = msg.As<Named>();
    // The command batched with Quit checks that work started alongside quitting no longer reaches
    // Update.
    return n && n->name == "quit" ? Batch({Quit(), named("after")}) : Cmd();
  };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  EXPECT_TRUE(finished);
  EXPECT_TRUE(timers.Stopped());
  EXPECT_EQ(timers.FireAll(Clock::time_point{}), 0u);
  // Neither the timer's message, nor "late", nor "after" may show up, although the command behind
  // "late" did run to its end.
  EXPECT_EQ(m.seen, std::vector<std::string>{"quit"});
}

TEST(Program, RunValueReturnsTheFinalModel) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  m.init = [] { return named("only"); };
  m.update = [](ScriptModel&, const Msg&) { return Quit(); };
  auto final = RunValue(m, noTerminal(out, &timers));
  ASSERT_TRUE(final);
  EXPECT_EQ(final->seen, std::vector<std::string>{"only"});
  EXPECT_TRUE(m.seen.empty());  // the caller's copy is untouched
}

TEST(Program, MessagesWaitingBehindQuitNeverReachUpdate) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  m.init = [] { return Quit(); };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  EXPECT_TRUE(m.seen.empty());
}

TEST(Program, GraphemeReportSwitchesCuttingAndSetsTheMode) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  m.init = [] {
    // Setting 2 in a mode report means known but currently off, so the program can turn mode 2027
    // on. The window is made only 4 cells wide so that the way widths are counted shows in the
    // output.
    return Batch({[] { return Msg(WindowSizeMsg{4, 3}); }, [] { return Msg(ModeReportMsg{2027, 2}); }});
  };
  int reports = 0;
  m.update = [&](ScriptModel& self, const Msg& msg) {
    if (msg.Is<ModeReportMsg>()) ++reports;
    if (reports == 1 && msg.Is<ModeReportMsg>()) {
      // Two letters, then two emoji joined by a zero-width joiner. Counted by code point that is 2
      // + 2 + 0 + 2 = 6 cells and would be cut; as one cluster it is 2 + 2 = 4 and just fits.
      self.view = "ab\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";
      // The answer to this command is what leads to Quit, so the changed view gets a chance to be
      // drawn first.
      return Cmd([] { return Msg(Named{"drawn"}); });
    }
    return msg.Is<Named>() ? Quit() : Cmd();
  };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  const std::string bytes = out.Bytes();
  EXPECT_NE(bytes.find("\x1b[?2027h"), std::string::npos);
  // Mode 2027 was switched on last, after the report came in, so it is the first to be switched
  // off.
  EXPECT_TRUE(bytes.ends_with("\x1b[?2027l\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l"));
  // The whole cluster fits in 4 cells by grapheme widths.
  EXPECT_NE(bytes.find("ab\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\x1b[m"), std::string::npos);
}

TEST(Program, ModeReportsThatDoNotSwitchLeaveTheModeAlone) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  m.init = [] {
    // Setting 4 means the mode is permanently off, so the program must neither set it nor reset it
    // on leaving.
    return [] { return Msg(ModeReportMsg{2027, 4}); };
  };
  m.update = [](ScriptModel&, const Msg& msg) { return msg.Is<ModeReportMsg>() ? Quit() : Cmd(); };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  EXPECT_EQ(out.Bytes().find("\x1b[?2027h"), std::string::npos);
  EXPECT_EQ(out.Bytes().find("\x1b[?2027l"), std::string::npos);
}

TEST(Program, ExecReportsHowTheProgramEnded) {
  struct Done {
    std::string err;
  };
  struct Case {
    std::vector<std::string> argv;
    std::string want;
  };
  // A program that ran and failed reports its exit status, while one that could not be started
  // reports "start", its name and the system error. A path and a bare name looked up on PATH must
  // read alike.
  const Case cases[] = {
      {{"sh", "-c", "exit 0"}, ""},
      {{"sh", "-c", "exit 1"}, "exit status 1"},
      {{"/nonexistent/editor"}, "start /nonexistent/editor: no such file or directory"},
      {{"dornic-no-such-program-on-path"}, "start dornic-no-such-program-on-path: no such file or directory"},
  };
  for (const auto& c : cases) {
    Capture out;
    FakeTimers timers;
    ScriptModel m;
    // Optional, so a callback that never ran differs from a success, whose message is the empty
    // string.
    std::optional<std::string> got;
    m.init = [&] { return Exec(c.argv, [](platform::Error err) { return Msg(Done{err.Message()}); }); };
    m.update = [&](ScriptModel&, const Msg& msg) {
      if (auto* d = msg.As<Done>()) {
        got = d->err;
        return Quit();
      }
      return Cmd();
    };
    ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
    EXPECT_EQ(got, c.want) << c.argv[0];
  }
}

TEST(Program, ExecHandsOverTheTerminalAndRepaints) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  struct Done {};
  m.init = [] { return Exec({"sh", "-c", "printf child-output"}, [](platform::Error) { return Msg(Done{}); }); };
  // Quits only after the frame that follows the program was drawn.
  m.update = [](ScriptModel&, const Msg& msg) {
    if (msg.Is<Done>()) return named("drawn");
    return msg.Is<Named>() ? Quit() : Cmd();
  };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  const std::string bytes = out.Bytes();
  const std::string leave = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[?1049l";
  const std::string take = "\x1b[?1049h\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h";
  const auto child = bytes.find("child-output");
  ASSERT_NE(child, std::string::npos);
  // Searching backwards from the child's output, the leaving sequence must end exactly where that
  // output begins; the next check wants the terminal taken back right after its last byte.
  EXPECT_EQ(bytes.rfind(leave, child), child - leave.size());
  EXPECT_EQ(bytes.find(take, child), child + std::string("child-output").size());
  // The view is drawn again in full after the program.
  EXPECT_NE(bytes.find("\x1b[H\x1b[2J\x1b[1;1H\x1b[mview", child), std::string::npos);
}

TEST(Program, ClipboardAndBackgroundQueriesReachTheTerminal) {
  Capture out;
  FakeTimers timers;
  ScriptModel m;
  m.init = [] { return Batch({SetClipboard("h\xc3\xa9llo"), QueryBackgroundColor(), Quit()}); };
  ASSERT_TRUE(Program(m, noTerminal(out, &timers)).Run());
  const std::string bytes = out.Bytes();
  // The UTF-8 bytes are encoded, not the characters: é takes two, which makes six bytes and so
  // eight base64 characters without padding.
  EXPECT_NE(bytes.find("\x1b]52;c;aMOpbGxv\a"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b]11;?\x1b\\"), std::string::npos);
}

TEST(ClipboardSequence, EncodesBase64WithPadding) {
  EXPECT_EQ(ClipboardSequence(""), "\x1b]52;c;\a");
  // Three bytes make four characters, so one byte over leaves two "=" and two bytes over leave
  // one.
  EXPECT_EQ(ClipboardSequence("a"), "\x1b]52;c;YQ==\a");
  EXPECT_EQ(ClipboardSequence("ab"), "\x1b]52;c;YWI=\a");
  EXPECT_EQ(ClipboardSequence("abc"), "\x1b]52;c;YWJj\a");
}

// Stop while the timer thread waits for a later timer: the thread is
// inside its wait whenever Stop gets the lock after a fire, since fires run
// under it. The waiting thread must not read the dropped timer's deadline.
TEST(SystemTimers, StopWhileWaitingForALaterTimer) {
  auto timers = NewSystemTimers();
  std::promise<void> fired;
  timers->Start(std::chrono::hours(1), [](Clock::time_point) {});
  // Started second but due after a single clock tick, so it must overtake the one-hour timer;
  // otherwise the wait below would last the full hour.
  timers->Start(Duration(1), [&](Clock::time_point) { fired.set_value(); });
  fired.get_future().wait();
  timers->Stop();
}

}  // namespace
}  // namespace dornic::tui
