/*
 * Checks Format, which brings the files of a kind to their canonical bytes, or in check mode just
 * lists those it would rewrite. Most of the tests share formatStore, whose letter prefixes give
 * the files a known order, so that paths, warnings and the point where a run stops can be compared
 * exactly. Hooks count the reads or change a file between its read and its replacement.
 */
#include "nodestore/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "nodefile/hooks.h"
#include "nodestore/gitstore.h"
#include "nodestore/others.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;
using gitstore::NoteText;
using gitstore::Snapshot;
using gitstore::V;

// Clears the re-check hook when a test that set it ends.
struct recheckHook {
  explicit recheckHook(std::function<void(const std::string&)> hook) { beforeRecheck = std::move(hook); }
  ~recheckHook() {
    beforeRecheck = [](const std::string&) {};
  }
};

// Expects text with bare line feeds, as IssueText() gives: a\n becomes a\r\n, but a\r\n would
// become a\r\r\n.
std::string withCRLF(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

V messages(const std::vector<platform::Error>& errs) {
  V out;
  for (const platform::Error& e : errs) out.push_back(e.Message());
  return out;
}

// A store with one file of each sort, and what Format makes of them.
struct formatStore {
  formatStore() {
    std::string commented = IssueText();
    commented.insert(4, "# by hand\n");
    st.Write(".dornic/issues/a-canon.md", IssueText());
    st.Write(".dornic/issues/b-comment.md", commented);
    st.Write(".dornic/issues/c-order.md",
             "---\nstatus: open\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");
    st.Write(".dornic/issues/d-broken.md", "---\ntitle: [\n---\n");
    st.Write(".dornic/issues/e-invalid.md",
             "---\ntitle: T\nstatus: open\ntype: nonsense\npriority: 9\ncreated: 2026-10-11T09:30:00Z\n---\n");
    st.Write(".dornic/issues/f-crlf.md", withCRLF(IssueText()));
    // There is no zz.md beside the directory zz, which is a problem of the load and not of the
    // orphan's own text; that text is canonical already.
    st.Write(".dornic/issues/zz/orphan.md", IssueText());
  }
  GitStore st;
  const V rewritten{".dornic/issues/b-comment.md", ".dornic/issues/c-order.md", ".dornic/issues/f-crlf.md"};
};

TEST(Format, ChecksAndRewritesOnlyWhatParsesAndValidates) {
  formatStore fs;
  GitStore& st = fs.st;
  auto before = Snapshot(st);
  auto checked = Format(Issues(st.s), true);
  ASSERT_TRUE(checked) << checked.error().Message();
  EXPECT_EQ(checked->Paths, fs.rewritten);
  EXPECT_EQ(Snapshot(st), before) << "check mode writes nothing";

  V warnings = messages(checked->Warnings);
  ASSERT_EQ(warnings.size(), 4u) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(warnings[0].starts_with(".dornic/issues/zz: directory without its node file"))
      << warnings[0] << "the load's problems come first";
  EXPECT_TRUE(warnings[1].starts_with(".dornic/issues/d-broken.md:2: ")) << warnings[1];
  EXPECT_TRUE(warnings[2].starts_with(".dornic/issues/e-invalid.md:4: ")) << warnings[2];
  EXPECT_TRUE(warnings[3].starts_with(".dornic/issues/e-invalid.md:5: ")) << warnings[3];

  auto written = Format(Issues(st.s), false);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(written->Paths, checked->Paths);
  EXPECT_EQ(messages(written->Warnings), warnings);
  // The three files differ from IssueText() only in a comment, the key order and the line endings,
  // so they all end up as the same bytes.
  for (const std::string& rel : fs.rewritten) EXPECT_EQ(st.Read(rel), IssueText()) << rel;
  EXPECT_EQ(st.Read(".dornic/issues/d-broken.md"), before[".dornic/issues/d-broken.md"]);
  EXPECT_EQ(st.Read(".dornic/issues/e-invalid.md"), before[".dornic/issues/e-invalid.md"]);

  auto again = Format(Issues(st.s), true);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_TRUE(again->Paths.empty());
}

TEST(Format, ReadsEveryFileThatParsesOnce) {
  formatStore fs;
  std::mutex mu;
  std::map<std::string, int> reads;
  nodefile::ScopedHooks hooks;
  hooks->readChecked = [&](const std::string& path) {
    // The lock keeps the map whole should the hook be called from several threads at once.
    std::lock_guard lock(mu);
    reads[path]++;
  };
  auto got = Format(Issues(fs.st.s), true);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Paths, fs.rewritten);
  // d-broken.md is left out because a single read is expected only of files that parse.
  // e-invalid.md is in the list: it parses and fails later, at validation.
  for (const char* rel : {".dornic/issues/a-canon.md", ".dornic/issues/b-comment.md", ".dornic/issues/c-order.md",
                          ".dornic/issues/e-invalid.md", ".dornic/issues/f-crlf.md"})
    EXPECT_EQ(reads[fs.st / rel], 1) << rel;
}

TEST(Format, RewritesNotesToo) {
  GitStore st;
  st.Write(".dornic/knowledge/n.md", "---\nrefs: [a.md]\ntitle: T\n---\nbody\n");
  auto got = Format(Notes(st.s), false);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Paths, V{".dornic/knowledge/n.md"});
  EXPECT_EQ(st.Read(".dornic/knowledge/n.md"), NoteText({.refs = {"a.md"}, .body = "body\n"}));
}

TEST(Format, AFileDeletedDuringTheRunIsPassedOverSilently) {
  formatStore fs;
  recheckHook hook([&](const std::string& path) {
    // The hook runs after the file was read and found to need rewriting, so the deletion falls
    // just before the replacement. It must add no warning: the four below are the store's usual
    // ones.
    if (path == fs.st / ".dornic/issues/b-comment.md") std::filesystem::remove(path);
  });
  auto got = Format(Issues(fs.st.s), false);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Paths, (V{".dornic/issues/c-order.md", ".dornic/issues/f-crlf.md"}));
  EXPECT_EQ(got->Warnings.size(), 4u);
  EXPECT_FALSE(fs.st.Has(".dornic/issues/b-comment.md"));
}

TEST(Format, AFileChangedByAnotherWriterEndsTheRunAtItsPath) {
  formatStore fs;
  recheckHook hook([&](const std::string& path) {
    // c-order.md is the second of the three files to rewrite. So b-comment.md is done already and
    // stays done, this file keeps the other writer's text, and f-crlf.md is not reached.
    if (path == fs.st / ".dornic/issues/c-order.md") testutil::WriteFile(path, "theirs\n");
  });
  auto got = Format(Issues(fs.st.s), false);
  ASSERT_FALSE(got);
  EXPECT_NE(platform::As<ConflictError>(got.error()), nullptr);
  EXPECT_EQ(got.error().Message(),
            ".dornic/issues/c-order.md: changed since this command read it; run the command again");
  EXPECT_EQ(fs.st.Read(".dornic/issues/b-comment.md"), IssueText()) << "files rewritten before stay rewritten";
  EXPECT_EQ(fs.st.Read(".dornic/issues/c-order.md"), "theirs\n");
  EXPECT_EQ(fs.st.Read(".dornic/issues/f-crlf.md"), withCRLF(IssueText())) << "the run ends there";
}

}  // namespace
}  // namespace dornic::nodestore
