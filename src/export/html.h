#pragma once
// The static HTML site of the store: the Ready page, the tree of every
// Issue, one page per Issue, the tree of the current Knowledge Notes and one
// page per Note. Every page is rendered in memory from the index and the
// node files as they are now; only then is the export directory prepared
// (see dir.h) and the pages written, so a failure before that leaves the
// directory as it was.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The engine's headers use strlen without including its header.
#include <cstring>

#include <ctemplate/template_dictionary.h>

#include "index/entries.h"
#include "index/index.h"
#include "index/notes.h"
#include "issue/graph.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::exporthtml {

// What every page record starts with. Root prefixes the navigation links:
// "" at the top of the site, "../" in issues/ and knowledge/.
struct frame {
  std::string PageTitle;
  std::string Root;
};

// One Issue in a list or tree. Href is "issues/ID.html" from the top of the
// site, "ID.html" from an Issue page.
struct issueRow {
  std::string ID, Title, Status, Type;
  std::int64_t Priority = 0;
  bool IsClosed = false;
  std::string Href;
  std::vector<std::shared_ptr<issueRow>> Children;
};

struct readyData {
  exporthtml::frame frame;
  std::vector<std::shared_ptr<issueRow>> Ready;
};

struct treeData {
  exporthtml::frame frame;
  std::vector<std::shared_ptr<issueRow>> Roots;
};

// One dependency link; Href is empty when there is nothing to link to.
struct link {
  std::string Href;
  std::string Text;
  bool operator==(const link&) const = default;
};

struct issueData {
  exporthtml::frame frame;
  issueRow row;
  std::vector<std::string> Labels;
  std::string Reason;
  std::vector<link> Deps;
  std::vector<link> Dependents;
  std::string Body;
};

struct noteRow {
  std::string ID, Title;
  std::string Href;  // "knowledge/ID.html"
  std::vector<std::shared_ptr<noteRow>> Children;
};

struct knowledgeData {
  exporthtml::frame frame;
  std::vector<std::shared_ptr<noteRow>> Roots;
};

struct noteData {
  exporthtml::frame frame;
  std::string ID, Title;
  std::vector<std::string> Labels, Refs;
  std::string Body;
};

// One rendered page: its path below the export directory (slash form).
struct page {
  std::string path;
  std::string content;
};

// An Issue whose file was read, with the body its page shows.
struct readIssue {
  index::Entry entry;
  std::string body;
};

// Writes the whole site into dir (absolute) and gives the number of pages
// (the marker not counted) and the warnings, one per Issue whose file is
// gone since the index refresh. On failure 0, no warnings and the failure.
platform::Result<std::pair<int, std::vector<std::string>>> WriteHTML(const std::string& dir, const store::Store& st,
                                                                     index::Index& ix);

// The pages index.html, issues.html and one per Issue below issues/, with
// the warnings for Issues left out.
platform::Result<std::pair<std::vector<page>, std::vector<std::string>>> issuePages(const store::Store& st,
                                                                                   index::Index& ix);
// knowledge.html and one page per Note its tree shows, below knowledge/.
platform::Result<std::vector<page>> notePages(const store::Store& st, index::Index& ix);

// The Issue's file read at its path or, failing that, at its mirrored paths
// in the other Issue roots: the body (or the findings of a file that is
// refused or does not parse), or nullopt when no candidate exists.
platform::Result<std::optional<std::string>> readBody(const store::Store& st, const index::Entry& entry);

// The record of an Issue's own page; graph holds the Issues exported.
issueData newIssueData(const readIssue& ri, const issue::DepGraph& graph);

// Executes the named template with a filled dictionary into memory:
// "render %s: %w" on failure.
platform::Result<std::string> render(const std::string& name, const ctemplate::TemplateDictionary& dict);

}  // namespace dornic::exporthtml
