// A long-lived handle refreshed after each of many random changes to the
// node files answers exactly as a fresh rebuild of the same tree: every row
// of every table, the sorted warnings and the count of usable Issues.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "index/storefixture.h"

namespace dornic::index {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::Raw;
using Strings = std::vector<std::string>;

// A few shared ids and aliases, used now and then among fresh names, so
// repeated ids and alias clashes come and go.
constexpr const char* ids[] = {"a", "b", "c"};
constexpr const char* aliasNames[] = {"x", "y", "a", "b-alias"};

// Every table's rows in an order that does not depend on how they came
// to be written; list rows keep their order within a path.
constexpr const char* dumpQueries[] = {
    "SELECT key, value FROM meta WHERE key != 'generation' ORDER BY key",
    "SELECT path, kind, size, mtime, ctime, identity, problems, etag FROM files ORDER BY path",
    "SELECT * FROM issues ORDER BY path",
    "SELECT * FROM notes ORDER BY path",
    "SELECT path, kind, label FROM labels ORDER BY path, rowid",
    "SELECT path, from_id, to_id FROM deps ORDER BY path, rowid",
    "SELECT path, from_id, to_id FROM related ORDER BY path, rowid",
    "SELECT path, kind, alias FROM aliases ORDER BY path, rowid",
    "SELECT path, ref FROM refs ORDER BY path, rowid",
    "SELECT path, from_id, to_id FROM supersedes ORDER BY path, rowid",
    "SELECT path, kind, name, parse FROM claims ORDER BY path, kind, name, parse",
    "SELECT * FROM file_verdicts ORDER BY path",
    "SELECT * FROM name_verdicts ORDER BY kind, name",
    "SELECT path, kind, id, title, body FROM fts ORDER BY path",
    // Each full-text row shares its rowid with its files row.
    "SELECT count(*) FROM fts LEFT JOIN files ON files.rowid = fts.rowid WHERE files.path IS NOT fts.path",
};

Strings dump(const std::string& db) {
  auto c = Raw(db);
  Strings out;
  for (const char* q : dumpQueries) {
    out.push_back(std::string("== ") + q);
    for (auto& line : Lines(c, q)) out.push_back(std::move(line));
  }
  return out;
}

// The first line where two dumps differ, or "" when they are equal.
std::string firstDifference(const Strings& got, const Strings& want) {
  std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; i++)
    if (got[i] != want[i]) return "refresh: " + got[i] + "\nrebuild: " + want[i];
  if (got.size() != want.size()) return fmt::format("{} lines against {}", got.size(), want.size());
  return "";
}

// The warnings as texts in a fixed order: findings that differ only in
// code may come in either order from a refresh.
Strings warnings(const Report& rep) {
  Strings out;
  for (const auto& w : rep.Warnings) out.push_back(w.String() + " [" + w.Code + "]");
  std::sort(out.begin(), out.end());
  return out;
}

class CompareTest : public testing::StoreTest {
 protected:
  template <std::size_t N>
  const char* pick(const char* const (&from)[N]) {
    return from[rng() % N];
  }
  bool chance(int percent) { return static_cast<int>(rng() % 100) < percent; }

  // A name never used before, or now and then one of the few shared ones.
  std::string name(const char* const* shared, std::size_t n) {
    return chance(15) ? std::string(shared[rng() % n]) : fmt::format("n{}", next++);
  }

  std::string list(const char* const* from, std::size_t n) {
    std::string out = "[";
    for (int k = static_cast<int>(rng() % 3); k > 0; k--) out += std::string(out.size() > 1 ? ", " : "") + name(from, n);
    return out + "]";
  }

  // Mostly a valid Issue for its root (closed ones in issues-closed), now
  // and then one with a finding or one that does not read as an Issue.
  std::string issueText(const std::string& rel) {
    switch (rng() % 40) {
      case 0: return "---\ntitle: [\n---\n";                        // front matter that does not parse
      case 1: return "no front matter at all\n";                    // read, not parsed
      case 2: return "---\ntitle: T\ntype: task\npriority: 2\n---\n";  // invalid: no status
      case 3: return issueWith("nonsense", "");                     // an unknown status
      case 4: return issueWith("open", "closed: 2026-10-12T09:30:00Z\nreason: finished\n");
      default: break;
    }
    if (rel.starts_with(".dornic/issues-closed/"))
      return issueWith(chance(50) ? "done" : "dropped", "closed: 2026-10-12T09:30:00Z\nreason: finished\n");
    return issueWith(chance(50) ? "open" : "active", "");
  }

  std::string issueWith(std::string_view status, std::string_view closed) {
    return fmt::format(
        "---\ntitle: Issue {}\nstatus: {}\ntype: task\npriority: {}\nlabels: {}\ndeps: {}\nrelated: {}\n"
        "aliases: {}\ncreated: 2026-10-11T09:30:00Z\n{}---\nBody {} {}\n",
        rng() % 100, status, rng() % 5, list(aliasNames, 4), list(ids, 3), list(ids, 3), list(aliasNames, 4), closed,
        rng() % 1000, std::string(rng() % 200, 'w'));
  }

  std::string noteText() {
    if (chance(3)) return "---\nrefs: [\n---\n";
    return fmt::format("---\ntitle: Note {}\nlabels: {}\nrefs: [src/a.cpp, b.md#x]\naliases: {}\n{}{}---\nText {}\n",
                       rng() % 100, list(aliasNames, 4), list(aliasNames, 4), chance(20) ? "retired: true\n" : "",
                       chance(20) ? "superseded-by: [a]\n" : "", rng() % 1000);
  }

  // A random node file path, relative to the working tree.
  // Below the top of its root or below an existing file's id (a parent
  // of either root).
  std::string randomPath(bool isNote) {
    std::string root = isNote ? ".dornic/knowledge" : (chance(50) ? ".dornic/issues" : ".dornic/issues-closed");
    std::string parent;
    Strings files = existing();
    if (!files.empty() && chance(40)) {
      const std::string& p = files[rng() % files.size()];
      if (isNote == isNoteFile(p) && p.ends_with(".md")) parent = fs::path(p).stem().string() + "/";
    }
    return root + "/" + parent + name(ids, 3) + ".md";
  }

  // The node files on disk now, relative to the working tree.
  Strings existing() {
    Strings out;
    for (const char* root : {".dornic/issues", ".dornic/issues-closed", ".dornic/knowledge"}) {
      if (!fs::exists(Abs(root))) continue;
      for (const auto& e : fs::recursive_directory_iterator(Abs(root)))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir.Path()).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  bool isNoteFile(const std::string& rel) { return rel.starts_with(".dornic/knowledge/"); }

  // One random change; its description for the failure message.
  std::string step() {
    Strings files = existing();
    int what = static_cast<int>(rng() % 100);
    if (files.empty() || what < 35) {
      bool note = chance(25);
      std::string rel = randomPath(note);
      Write(rel, note ? noteText() : issueText(rel));
      return "write " + rel;
    }
    const std::string& rel = files[rng() % files.size()];
    if (what < 60) {
      Write(rel, isNoteFile(rel) ? noteText() : issueText(rel));
      return "edit " + rel;
    }
    if (what < 75) {
      std::string to = randomPath(isNoteFile(rel));
      if (fs::exists(Abs(to))) return "no rename onto " + to;
      fs::create_directories(fs::path(Abs(to)).parent_path());
      Rename(rel, to);
      return "rename " + rel + " " + to;
    }
    if (what < 85) {
      Remove(rel);
      return "remove " + rel;
    }
    if (what < 92) {
      // Every file that the last rebuild refused, left out or found
      // fault with goes, so the next steps start from a clean store.
      Strings gone;
      if (!testutil::Exists(Path(fresh))) return "no clean up";
      auto c = Raw(Path(fresh));
      for (const char* q : {"SELECT path FROM claims", "SELECT path FROM name_verdicts",
                            "SELECT path FROM file_verdicts WHERE verdict != 'kept'",
                            "SELECT path FROM files WHERE problems IS NOT NULL"})
        for (const auto& p : Lines(c, q))
          if (fs::remove(Abs(p))) gone.push_back(p);
      return "clean up " + std::to_string(gone.size()) + " files";
    }
    if (what < 95) {
      fs::path parent = fs::path(Abs(rel)).parent_path();
      std::string name = fs::relative(parent, dir.Path()).string();
      if (name == ".dornic/issues" || name == ".dornic/issues-closed" || name == ".dornic/knowledge")
        return "no removal of a root";
      fs::remove_all(parent);
      return "remove directory " + name;
    }
    std::string other = fs::path(rel).replace_extension(".txt").string();
    Write(other, "not a node file\n");
    return "write " + other;
  }

  std::mt19937 rng{20261231};
  int next = 0;
  store::Store fresh;  // the same tree with an index file of its own
};

TEST_F(CompareTest, RefreshAnswersAsAFreshRebuildAfterEveryRandomStep) {
  fresh = st;
  fresh.GitDir = dir / ".git-fresh";
  ::mkdir(fresh.GitDir.c_str(), 0755);
  // The real clock, so files written in the second of a refresh are racy
  // as they would be in use.
  auto ix = index::Open(st, ModeRefresh);
  ASSERT_TRUE(ix.has_value()) << ix.error().Message();
  std::string history;
  int seen[4] = {};
  for (int i = 0; i < 200; i++) {
    history += fmt::format("{}: {}\n", i, step());
    if (chance(30)) history += fmt::format("{}: {}\n", i, step());
    auto changed = (*ix)->Refresh();
    ASSERT_TRUE(changed.has_value()) << history << changed.error().Message();
    auto rebuilt = index::Open(fresh, ModeRebuild);
    ASSERT_TRUE(rebuilt.has_value()) << history << rebuilt.error().Message();
    ASSERT_EQ(firstDifference(dump(Path(st)), dump(Path(fresh))), "") << history;
    ASSERT_EQ(warnings((*ix)->Report()), warnings((*rebuilt)->Report())) << history;
    ASSERT_EQ((*ix)->Report().Indexed, (*rebuilt)->Report().Indexed) << history;
    ASSERT_TRUE((*rebuilt)->Close());
    auto c = Raw(Path(fresh));
    const char* counts[] = {"SELECT count(*) FROM file_verdicts WHERE verdict != 'kept'",
                            "SELECT count(*) FROM name_verdicts", "SELECT count(*) FROM claims"};
    bool isClean = true;
    for (int k = 0; k < 3; k++) {
      bool isAny = Lines(c, counts[k]) != Strings{"0"};
      seen[k] += isAny;
      isClean = isClean && !isAny;
    }
    seen[3] += isClean;
  }
  // The steps made repeated ids, refused names and left-out files, and
  // came back to stores without any of them.
  for (int k = 0; k < 4; k++) EXPECT_GT(seen[k], 0) << k;
  ASSERT_TRUE((*ix)->Close());
}

// A process killed anywhere in a cold build leaves an index that the next
// open either uses or builds again, and reads the same as a fresh rebuild.
TEST_F(CompareTest, ColdBuildKilledAnywhereIsUsedOrBuiltAgain) {
  for (int i = 0; i < 120; i++) {
    std::string rel = fmt::format(".dornic/{}/{}{}.md", i % 4 == 0 ? "issues-closed" : "issues",
                                  i % 10 == 0 ? "p/" : "", i % 30 == 7 ? "dup" : fmt::format("i{}", i));
    Write(rel, issueText(rel));
  }
  fresh = st;
  fresh.GitDir = dir / ".git-fresh";
  ::mkdir(fresh.GitDir.c_str(), 0755);
  auto rebuilt = index::Open(fresh, ModeRebuild);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().Message();
  Strings want = dump(Path(fresh));
  Strings wantWarnings = warnings((*rebuilt)->Report());
  ASSERT_TRUE((*rebuilt)->Close());

  // Where the child dies: at the n-th file read of the build, before its
  // commit, a while into its commit, before the switch to WAL, or a while
  // after it started.
  struct Kill {
    std::string name;
    int atRead = 0;
    bool beforeCommit = false;
    std::chrono::microseconds intoCommit{-1};
    bool beforeSwitch = false;
    std::chrono::microseconds afterStart{-1};
  };
  std::vector<Kill> kills = {{.name = "first read", .atRead = 1},
                             {.name = "60th read", .atRead = 60},
                             {.name = "before commit", .beforeCommit = true},
                             {.name = "before the switch", .beforeSwitch = true}};
  for (int us : {0, 200, 1000, 3000})
    kills.push_back({.name = fmt::format("{} us into the commit", us), .intoCommit = std::chrono::microseconds(us)});
  for (int us : {500, 2000, 5000, 10000, 20000, 40000})
    kills.push_back({.name = fmt::format("{} us after the start", us), .afterStart = std::chrono::microseconds(us)});

  for (const Kill& k : kills) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((Path(st) + suffix).c_str());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto die = [] { ::kill(::getpid(), SIGKILL); };
      int reads = 0;
      if (k.atRead > 0)
        readNodeFile = [&](const std::string& p) -> Result<std::string> {
          if (++reads == k.atRead) die();
          return nodefile::ReadRegularFile(p);
        };
      if (k.beforeCommit) commitTx = [&](sqlite::Tx&) -> Result<> { die(); return {}; };
      if (k.intoCommit.count() >= 0)
        commitTx = [&](sqlite::Tx& tx) -> Result<> {
          std::thread([d = k.intoCommit, die] {
            std::this_thread::sleep_for(d);
            die();
          }).detach();
          return tx.Commit();
        };
      if (k.beforeSwitch) beforeWalSwitch = die;
      auto ix = index::Open(st, ModeRefresh);
      // A build that ended before its kill dies all the same.
      die();
      ::_exit(0);
    }
    if (k.afterStart.count() >= 0) {
      std::this_thread::sleep_for(k.afterStart);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << k.name;

    auto ix = index::Open(st, ModeRefresh);
    ASSERT_TRUE(ix.has_value()) << k.name << ": " << ix.error().Message();
    EXPECT_EQ(firstDifference(dump(Path(st)), want), "") << k.name;
    EXPECT_EQ(warnings((*ix)->Report()), wantWarnings) << k.name;
    ASSERT_TRUE((*ix)->Close());
  }
}

}  // namespace
}  // namespace dornic::index
