// The built dornic ui in a terminal: each test starts a private tmux server
// whose socket lies in the test's temporary directory, runs the UI in it,
// sends keys and reads the screen back. Every tmux call names that socket
// and its own empty configuration; the server is stopped by the fixture,
// also after a failure.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nodestore/writelock.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::ui {
namespace {

const std::string worktreeHeader =
    "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\n";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

class TmuxUI : public ::testing::Test {
 protected:
  testutil::TempDir tmp;
  std::string repo, home, socket;
  std::vector<std::string> env;

  void SetUp() override {
    repo = tmp / "repo";
    home = tmp / "home";
    socket = tmp / "tmux.sock";
    std::filesystem::create_directories(repo);
    testutil::InitRepo(repo);
    ASSERT_EQ(testutil::RunDornic({{"init"}, repo, "", home}).code, 0);
    env = testutil::FixedEnvironment(home);
    env.push_back("TERM=xterm-256color");
  }

  void TearDown() override {
    if (started_) tmux({"kill-server"}, false);  // the server may have ended with its session
  }

  // One tmux call on the private server; its standard output.
  std::string tmux(std::vector<std::string> args, bool mustSucceed = true) {
    args.insert(args.begin(), {"tmux", "-u", "-S", socket, "-f", "/dev/null"});
    auto out = platform::Run({args, repo, env});
    if (mustSucceed) {
      EXPECT_TRUE(out) << (out ? "" : out.error().Message());
      if (out) {
        EXPECT_EQ(out->exitCode, 0) << out->err;
      }
    }
    return out ? out->out : "";
  }

  // Starts dornic ui with the arguments in a window of cols × rows (120 × 30
  // unless given); its exit code and standard error go to files of the
  // temporary directory.
  void start(const std::string& args, const std::vector<std::string>& extraEnv = {}, int cols = 120,
             int rows = 30) {
    std::string command = "cd " + shellQuoted(repo) + " && ";
    for (const auto& e : extraEnv) command += "export " + shellQuoted(e) + "; ";
    command += shellQuoted(testutil::DornicBinary()) + " ui " + args + " 2>" + shellQuoted(tmp / "stderr") + "; echo $? >" +
               shellQuoted(tmp / "exit.tmp") + "; mv " + shellQuoted(tmp / "exit.tmp") + " " + shellQuoted(tmp / "exit");
    // Each session gets a server of its own: the server of an earlier
    // session may still be shutting down on its socket, and a client that
    // reaches it then fails.
    if (started_) tmux({"kill-server"}, false);
    socket = tmp / ("tmux" + std::to_string(++sessions_) + ".sock");
    tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command});
    started_ = true;
  }

  void keys(const std::string& k) { tmux({"send-keys", "-t", "0", k}); }

  // The screen once it satisfies ok, polled until a deadline so that a UI
  // that never gets there fails instead of hanging.
  std::vector<std::string> screenWhen(const std::function<bool(const std::vector<std::string>&)>& ok) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> rows;
    while (std::chrono::steady_clock::now() < deadline) {
      rows = splitLines(tmux({"capture-pane", "-p", "-t", "0"}, false));
      if (ok(rows)) return rows;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never got there:\n" << [&] {
      std::string all;
      for (const auto& r : rows) all += r + "\n";
      return all;
    }();
    return rows;
  }

  // Whether ok came true before a deadline, polled, so that a UI that never
  // gets there fails instead of hanging.
  static bool eventually(const std::function<bool()>& ok) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The exit code of the UI once it has ended.
  int exitCode() {
    if (eventually([&] { return testutil::Exists(tmp / "exit"); })) return std::stoi(testutil::ReadFile(tmp / "exit"));
    ADD_FAILURE() << "dornic ui never ended";
    return -1;
  }

  // The process id of the UI: the one child of the pane's shell.
  pid_t uiPid() {
    std::string shell = tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
    while (!shell.empty() && shell.back() == '\n') shell.pop_back();
    std::string children = testutil::ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : pid_t(std::stoi(children));
  }

  // Whether the lock was read and every tab answered (each tab's label
  // carries its count).
  static bool isStarted(const std::vector<std::string>& rows) {
    if (rows.size() < 30 || !rows[29].starts_with(" lock  free")) return false;
    for (std::string_view label : {"Issues [", "Ready [", "Knowledge [", "Closed ["})
      if (rows[0].find(label) == std::string::npos) return false;
    return true;
  }

  // The frame once it has started.
  std::vector<std::string> started() { return screenWhen(isStarted); }

 private:
  bool started_ = false;
  int sessions_ = 0;
};

TEST_F(TmuxUI, FrameHelpAndQuit) {
  start("");
  auto rows = started();
  ASSERT_GE(rows.size(), 30u);
  EXPECT_TRUE(rows[0].starts_with(" Issues [0]  │  Ready [0]  │  Knowledge [0]  │  Closed [0] ")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with(" · dornic")) << rows[0];
  EXPECT_EQ(rows[1], repeat("─", 41) + "┬" + repeat("─", 78));
  EXPECT_TRUE(rows[29].starts_with(" lock  free · ? help · q quit")) << rows[29];
  EXPECT_TRUE(rows[29].ends_with("───")) << rows[29];

  keys("?");
  rows = screenWhen([](const auto& r) { return r.size() >= 30 && r[2] == "  Keys"; });
  EXPECT_EQ(rows[1], repeat("─", 120));
  EXPECT_TRUE(rows[29].starts_with(" lock  free · esc close · q quit")) << rows[29];

  keys("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"), "");

  std::string config = home + "/.config/dornic/config.yaml";
  EXPECT_EQ(testutil::Mode(config), 0644u);
  auto lines = splitLines(testutil::ReadFile(config));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("# ")) << lines[0];
  for (const auto& l : lines) EXPECT_TRUE(l.empty() || l.starts_with("#")) << l;
}

TEST_F(TmuxUI, TabIsRememberedAndTheTraceIsOwnerOnly) {
  std::string trace = tmp / "trace.log";
  start("", {"DORNIC_UI_TRACE=" + trace});
  started();
  keys("4");
  keys("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_EQ(testutil::ReadFile(repo + "/.git/dornic/ui-state.yaml"), worktreeHeader + "ui:\n  tab: \"closed\"\n");
  EXPECT_EQ(testutil::Mode(trace), 0600u);
}

TEST_F(TmuxUI, TracePathInAMissingDirectoryFailsBeforeTheScreen) {
  std::string trace = tmp / "missing/trace.log";
  start("", {"DORNIC_UI_TRACE=" + trace});
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"),
            "dornic: DORNIC_UI_TRACE: " + trace + ": no such file or directory\nhint: dornic ui --help\n");
}

TEST_F(TmuxUI, StdoutThatIsNoTerminalFails) {
  start(">" + shellQuoted(tmp / "stdout"));
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(testutil::ReadFile(tmp / "stdout"), "");
  EXPECT_EQ(testutil::ReadFile(tmp / "stderr"),
            "dornic: dornic ui needs a terminal: stdout is not a terminal\nhint: dornic ui --help\n");
}

TEST(UIWithoutTerminal, StdinFromTheNullDevice) {
  testutil::TempDir tmp;
  std::string repo = tmp / "repo";
  std::filesystem::create_directories(repo);
  testutil::InitRepo(repo);
  ASSERT_EQ(testutil::RunDornic({{"init"}, repo, "", tmp / "home"}).code, 0);
  auto out = platform::Run({{testutil::DornicBinary(), "ui"}, repo, testutil::FixedEnvironment(tmp / "home")});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exitCode, 1);
  EXPECT_EQ(out->out, "");
  EXPECT_EQ(out->err, "dornic: dornic ui needs a terminal: stdin is not a terminal\nhint: dornic ui --help\n");
}

// The sidebar's tabs and the detail pane in a terminal.

std::string issueFile(std::string_view title, std::string_view extra = "") {
  return "---\ntitle: " + std::string(title) + "\nstatus: open\ntype: task\npriority: 2\n" + std::string(extra) +
         "created: 2026-10-11T09:30:00Z\n---\nBody of " + std::string(title) + ".\n";
}

bool rowStarts(const std::vector<std::string>& rows, size_t i, std::string_view text) {
  return rows.size() > i && rows[i].starts_with(text);
}

TEST_F(TmuxUI, EmptyStoreShowsEachTabsEmptyText) {
  start("");
  auto rows = started();
  EXPECT_TRUE(rowStarts(rows, 2, "No issues are ready.")) << rows[2];
  const std::pair<std::string, std::string> cases[] = {
      {"1", "No open issues."}, {"3", "No Notes."}, {"4", "No issue is closed."}};
  for (const auto& [k, want] : cases) {
    keys(k);
    screenWhen([&](const auto& r) { return rowStarts(r, 2, want); });
  }
  keys("q");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(TmuxUI, TabsCountTheIssuesAndTheDetailShowsTheSelectedOne) {
  testutil::WriteFile(repo + "/.dornic/issues/a.md", issueFile("A"));
  testutil::WriteFile(repo + "/.dornic/issues/b.md", issueFile("B", "deps: [a]\n"));
  start("");
  // The Ready row can show before the other tabs have answered.
  auto rows = screenWhen([](const auto& r) {
    return rowStarts(r, 2, "a  open  P2  task  A") &&
           rowStarts(r, 0, " Issues [2]  │  Ready [1]  │  Knowledge [0]  │  Closed [0] ");
  });
  EXPECT_TRUE(rowStarts(rows, 0, " Issues [2]  │  Ready [1]  │  Knowledge [0]  │  Closed [0] ")) << rows[0];
  rows = screenWhen([](const auto& r) {
    for (const auto& row : r)
      if (row.find("│ status: open · P2 · task") != std::string::npos) return true;
    return false;
  });
  keys("q");
  EXPECT_EQ(exitCode(), 0);

  start("ready b");
  screenWhen([](const auto& r) { return r.size() >= 30 && r[29].find("b is not in the Ready queue") != std::string::npos; });
  keys("q");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(TmuxUI, SelectedNoteIsReadRenderedAndDrawnInTheTrace) {
  testutil::WriteFile(repo + "/.dornic/knowledge/store-layout.md", "---\ntitle: Store layout\n---\nWhere things are.\n");
  std::string trace = tmp / "trace.log";
  start("knowledge store-layout", {"DORNIC_UI_TRACE=" + trace});
  screenWhen([](const auto& r) {
    for (const auto& row : r)
      if (row.find("Where things are.") != std::string::npos) return true;
    return false;
  });
  keys("q");
  EXPECT_EQ(exitCode(), 0);
  std::string text = testutil::ReadFile(trace);
  for (std::string_view want : {" requested id=store-layout note=true seq=1", " applied id=store-layout note=true seq=1",
                                " rendered id=store-layout lines=", " drawn id=store-layout "})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(text.find(" width=75\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" left=43 width=75 rows=26\n"), std::string::npos) << text;
}

TEST_F(TmuxUI, SinglePaneOpensTheDetailWithEnterAndLeavesWithEsc) {
  testutil::WriteFile(repo + "/.dornic/issues/a.md", issueFile("A"));
  start("", {}, 60, 24);
  screenWhen([](const auto& r) { return rowStarts(r, 2, "a  open  P2  task  A"); });
  keys("Enter");
  screenWhen([](const auto& r) {
    for (const auto& row : r)
      if (row.starts_with("status: open · P2 · task")) return true;
    return false;
  });
  keys("Escape");
  screenWhen([](const auto& r) { return rowStarts(r, 2, "a  open  P2  task  A"); });
  keys("q");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(TmuxUI, NoColorPaintsTheSelectionInReverseVideoOnly) {
  testutil::WriteFile(repo + "/.dornic/issues/a.md", issueFile("A"));
  testutil::WriteFile(repo + "/.dornic/issues/b.md", issueFile("B"));
  start("", {"NO_COLOR=1"});
  screenWhen([](const auto& r) { return rowStarts(r, 3, "b  open  P2  task  B"); });
  std::string painted = tmux({"capture-pane", "-e", "-p", "-t", "0"});
  for (std::string_view colour : {"38;2;", "48;2;", "38;5;"}) EXPECT_EQ(painted.find(colour), std::string::npos) << colour;
  auto lines = splitLines(painted);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_NE(lines[2].find("\x1b[7m"), std::string::npos) << lines[2];
  keys("q");
  EXPECT_EQ(exitCode(), 0);
}


// The writes, the editor and the mouse in a terminal.

// The Issue's file wherever the store keeps it now (a close moves it).
std::string issueFileOf(const std::string& repo, const std::string& id) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(repo + "/.dornic"))
    if (e.path().filename() == id + ".md") return testutil::ReadFile(e.path().string());
  return "";
}

bool screenHas(const std::vector<std::string>& rows, std::string_view text) {
  for (const auto& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

bool statusBarHas(const std::vector<std::string>& rows, std::string_view text) {
  return rows.size() >= 30 && rows[29].find(text) != std::string::npos;
}

// An SGR mouse report: a press (or motion) "ESC [<b;x;yM" or a release
// "... m", the cell 0-based as the UI counts it.
std::vector<std::string> mouseBytes(int button, int x, int y, bool isRelease = false) {
  std::string text = "\x1b[<" + std::to_string(button) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
                     (isRelease ? "m" : "M");
  std::vector<std::string> args{"send-keys", "-t", "0", "-H"};
  for (unsigned char c : text) args.push_back(fmt::format("{:02x}", c));
  return args;
}

// The display column of byte offset at in a row of the screen.
int columnOf(const std::string& row, size_t at) {
  int col = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
  return col;
}

class TmuxWrites : public TmuxUI {
 protected:
  void SetUp() override {
    TmuxUI::SetUp();
    testutil::WriteFile(repo + "/.dornic/issues/a.md", issueFile("A"));
  }
  // Starts the UI with args, waiting until it has started and the detail
  // shows body. The detail of an id given on the command line can show
  // before its list has loaded, and a write key pressed then finds no
  // selection to act on.
  void startShowing(const std::string& args, const std::string& body, const std::vector<std::string>& extraEnv = {}) {
    start(args, extraEnv);
    screenWhen([&](const auto& r) {
      if (!isStarted(r)) return false;
      for (const auto& row : r)
        if (row.find(body) != std::string::npos) return true;
      return false;
    });
  }
  void startOverA(const std::vector<std::string>& extraEnv = {}) { startShowing("", "Body of A.", extraEnv); }
  void quit() {
    keys("q");
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(testutil::ReadFile(tmp / "stderr"), "");
  }
};

TEST_F(TmuxWrites, KeysClaimCloseAndSetAStatus) {
  // A key, and the text to wait for on the screen before the next key: the
  // status picker, for one, opens only once its statuses arrive, and a key
  // pressed before moves the list instead.
  struct press {
    std::string key, shows;
  };
  struct testCase {
    std::string id;
    std::vector<press> keys;
    std::string notice, fileLine;
  };
  const testCase cases[] = {
      {"a", {{"a", ""}}, "claimed a", "status: active\n"},
      {"b", {{"s", "status of b:"}, {"j", ""}, {"Enter", ""}}, "b: status active", "status: active\n"},
      {"c", {{"c", "close c, reason:"}, {"done-now", ""}, {"Enter", ""}}, "closed c", "reason: done-now\n"},
  };
  for (const auto& c : cases) testutil::WriteFile(repo + "/.dornic/issues/" + c.id + ".md", issueFile(c.id));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    std::filesystem::remove(tmp / "exit");
    startShowing("issues " + c.id, "Body of " + c.id + ".");
    for (const auto& k : c.keys) {
      keys(k.key);
      if (!k.shows.empty()) screenWhen([&](const auto& r) { return screenHas(r, k.shows); });
    }
    screenWhen([&](const auto& r) { return statusBarHas(r, c.notice); });
    EXPECT_NE(issueFileOf(repo, c.id).find(c.fileLine), std::string::npos) << issueFileOf(repo, c.id);
    quit();
  }
}

// A write waits for the store's write lock, which another writer holds;
// quitting ends the wait and the UI at once, and the write never lands, also
// once the lock is free.
TEST_F(TmuxWrites, QuittingWhileAWriteWaitsForTheWriteLockWritesNothing) {
  struct testCase {
    std::string name, key;  // no key: the termination signal
    int exitCode;
  };
  const testCase cases[] = {{"q", "q", 0}, {"ctrl+c", "C-c", 0}, {"SIGTERM", "", 128 + SIGTERM}};
  const std::string lock = repo + "/.git/dornic/write.lock", file = repo + "/.dornic/issues/a.md";
  const std::string before = testutil::ReadFile(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tmp / "exit");
    startOverA();
    auto other = nodestore::lockWrites(lock);
    ASSERT_TRUE(other) << other.error().Message();
    keys("a");
    EXPECT_TRUE(testutil::AwaitLockWaiters(lock, 1));
    if (c.key.empty()) {
      pid_t pid = uiPid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    } else {
      keys(c.key);
    }
    ASSERT_EQ(exitCode(), c.exitCode) << "the UI did not end";
    EXPECT_EQ(testutil::ReadFile(tmp / "stderr"), "");
    *other = nodestore::writeLock();
    // Free once released: no wait of the UI's outlived it to take it.
    EXPECT_TRUE(eventually([&] {
      auto taken = nodestore::tryLockWrites(lock);
      return taken && taken->has_value();
    }));
    EXPECT_EQ(testutil::ReadFile(file), before);
  }
}

TEST_F(TmuxWrites, TheEditorRunsAndTheStoreIsCheckedAfterwards) {
  std::string editor = tmp / "bin/editor";
  testutil::WriteFile(editor, "#!/bin/sh\nprintf 'Added by the editor.\\n' >> \"$1\"\n");
  ::chmod(editor.c_str(), 0755);
  startOverA({"EDITOR=" + editor});
  keys("e");
  screenWhen([](const auto& r) { return statusBarHas(r, ".dornic/issues/a.md: check found no problems"); });
  EXPECT_NE(issueFileOf(repo, "a").find("Added by the editor.\n"), std::string::npos);
  quit();
}

TEST_F(TmuxWrites, MouseClicksATabDragsTheDividerAndCopiesText) {
  std::string bin = tmp / "bin", copied = tmp / "copied";
  testutil::WriteFile(bin + "/xclip", "#!/bin/sh\ncat > " + shellQuoted(copied) + "\n");
  ::chmod((bin + "/xclip").c_str(), 0755);
  const char* path = std::getenv("PATH");
  startOverA({"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});

  // A press on the text of the tab bar's Knowledge label opens that tab.
  auto rows = started();
  size_t knowledge = rows[0].find("Knowledge");
  ASSERT_NE(knowledge, std::string::npos);
  int x = columnOf(rows[0], knowledge);
  tmux(mouseBytes(0, x, 0));
  tmux(mouseBytes(0, x, 0, true));
  screenWhen([](const auto& r) { return rowStarts(r, 2, "No Notes."); });
  keys("2");
  screenWhen([](const auto& r) { return rowStarts(r, 2, "a  open"); });

  // The divider at column 41 dragged ten columns right.
  tmux(mouseBytes(0, 41, 5));
  tmux(mouseBytes(32, 51, 5));
  tmux(mouseBytes(0, 51, 5, true));
  screenWhen([](const auto& r) { return r.size() > 1 && r[1].starts_with(repeat("─", 51) + "┬"); });

  // "Body" dragged over in the detail pane is copied.
  rows = screenWhen([](const auto& r) {
    for (const auto& row : r)
      if (row.find("Body of A.") != std::string::npos) return true;
    return false;
  });
  for (size_t y = 0; y < rows.size(); ++y) {
    size_t at = rows[y].find("Body of A.");
    if (at == std::string::npos) continue;
    int col = columnOf(rows[y], at);
    tmux(mouseBytes(0, col, int(y)));
    tmux(mouseBytes(32, col + 4, int(y)));
    tmux(mouseBytes(0, col + 4, int(y), true));
    break;
  }
  screenWhen([](const auto& r) { return statusBarHas(r, "copied 4 chars"); });
  // The clipboard program runs beside the flash: its file is awaited.
  eventually([&] { return testutil::Exists(copied) && testutil::ReadFile(copied) == "Body"; });
  EXPECT_EQ(testutil::ReadFile(copied), "Body");
  quit();
}

// A drag over the detail text shades the cells it covers, in reverse video
// without colours, from the first motion on; the copy keeps the shade and
// the next key takes it away.
TEST_F(TmuxWrites, TheDetailSelectionIsShadedUntilTheNextKey) {
  startOverA({"NO_COLOR=1"});
  auto rows = started();
  int x = -1, y = -1;
  for (size_t i = 0; i < rows.size() && y < 0; ++i)
    if (size_t at = rows[i].find("Body of A."); at != std::string::npos) {
      x = columnOf(rows[i], at);
      y = int(i);
    }
  ASSERT_GE(y, 0);
  // The detail part of row y as painted, escapes included.
  auto detailOf = [&](const std::vector<std::string>& painted) {
    if (painted.size() <= size_t(y)) return std::string();
    const std::string& row = painted[size_t(y)];
    const size_t divider = row.find("│");
    return divider == std::string::npos ? row : row.substr(divider);
  };
  auto paintedWhen = [&](const std::function<bool(const std::string&)>& ok) {
    std::string detail;
    const bool got = eventually([&] {
      detail = detailOf(splitLines(tmux({"capture-pane", "-e", "-p", "-t", "0"}, false)));
      return ok(detail);
    });
    EXPECT_TRUE(got) << detail;
    return detail;
  };
  const std::string shaded = "\x1b[7mBody\x1b[";
  EXPECT_EQ(paintedWhen([](const std::string& d) { return d.find("Body of A.") != std::string::npos; })
                .find("\x1b[7m"),
            std::string::npos);

  tmux(mouseBytes(0, x, y));
  tmux(mouseBytes(32, x + 4, y));
  paintedWhen([&](const std::string& d) { return d.find(shaded) != std::string::npos; });
  tmux(mouseBytes(0, x + 4, y, true));
  screenWhen([](const auto& r) { return statusBarHas(r, "copied 4 chars"); });
  EXPECT_NE(paintedWhen([&](const std::string& d) { return d.find(shaded) != std::string::npos; }).find(" of A."),
            std::string::npos);

  keys("x");
  const std::string cleared =
      paintedWhen([](const std::string& d) { return d.find("Body of A.") != std::string::npos; });
  EXPECT_EQ(cleared.find("\x1b[7m"), std::string::npos) << cleared;
  quit();
}

}  // namespace
}  // namespace dornic::ui
