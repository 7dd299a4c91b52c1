#pragma once
// Fixture stores of the export tests: a store made by store::Init in a fresh
// git repository, Issue and Note files written by path, and the index
// opened (and so refreshed) on demand.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "index/index.h"
#include "platform/path.h"
#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::exporthtml::testing {

// An Issue file: its front matter lines after the fixed ones, then body.
inline std::string issueText(std::string_view title, std::string_view status, std::string_view extra = "",
                             std::string_view body = "Body.\n") {
  bool closed = status == "done" || status == "dropped";
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}{}---\n{}",
                     title, status, closed ? "closed: 2026-10-12T09:30:00Z\nreason: finished\n" : "", extra, body);
}

inline std::string noteText(std::string_view title, std::string_view extra = "", std::string_view body = "Text.\n") {
  return fmt::format("---\ntitle: {}\n{}---\n{}", title, extra, body);
}

class Repo {
 public:
  Repo() {
    testutil::InitRepo(dir.Path());
    auto made = store::Init(dir.Path());
    if (!made) ADD_FAILURE() << made.error().Message();
    if (made) st = made->store;
  }
  ~Repo() { Close(); }
  std::string operator/(std::string_view rel) const { return platform::JoinPath({dir.Path(), rel}); }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(*this / rel, data); }
  void Issue(std::string_view rel, std::string_view text) const { Write(".dornic/" + std::string(rel), text); }
  void Note(std::string_view rel, std::string_view text) const {
    Write(".dornic/knowledge/" + std::string(rel), text);
  }
  // Opens the store and its index, refreshed with the files as they stand.
  index::Index& Index() {
    Close();
    auto opened = store::Open(dir.Path());
    if (!opened) ADD_FAILURE() << opened.error().Message();
    st = *opened;
    auto ix = index::Open(st, index::ModeRefresh);
    if (!ix) ADD_FAILURE() << ix.error().Message();
    ix_ = std::move(*ix);
    return *ix_;
  }
  void Close() {
    if (ix_) (void)ix_->Close();
    ix_.reset();
  }

  testutil::TempDir dir;
  store::Store st;

 private:
  std::unique_ptr<index::Index> ix_;
};

}  // namespace dornic::exporthtml::testing
