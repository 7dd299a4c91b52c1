#include "export/html.h"

#include <ctemplate/template.h>
#include <ctemplate/template_emitter.h>

#include <unordered_set>

#include <fmt/format.h>

#include "briefing/ready.h"
#include "config/config.h"
#include "export/dir.h"
#include "export/templates.h"
#include "nodefile/atomic_write.h"
#include "nodefile/sys.h"
#include "nodestore/kind.h"
#include "nodestore/reader.h"
#include "outline/presets.h"
#include "platform/parallel.h"

namespace dornic::exporthtml {

using ctemplate::TemplateDictionary;
using platform::Fail;
using platform::Result;

namespace {

// The pages read, rendered and written at once. Their files share a
// directory or two, whose entries the system changes one at a time, so more
// threads than this only wait on each other.
constexpr std::size_t pageWorkers = 8;

// fn(i) for every i in [0, n), side by side; the answers in the order of i,
// so that what is taken from them (warnings, the first failure) keeps it.
template <class F>
auto sideBySide(std::size_t n, const F& fn) {
  std::vector<decltype(fn(std::size_t{}))> out(n);
  platform::ForEachIndex(n, pageWorkers, [&](std::size_t i) { out[i] = fn(i); });
  return out;
}

std::string goneWarning(const std::string& path) {
  return path + ": gone since the index refresh, left out of the export";
}

// The text without the line feeds at its start and end.
std::string trimLineFeeds(std::string_view text) {
  std::size_t b = text.find_first_not_of('\n');
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of('\n');
  return std::string(text.substr(b, e - b + 1));
}

// Each finding's text, joined by line feeds.
std::string findingsText(const std::vector<diagnose::Finding>& findings) {
  std::string out;
  for (const auto& f : findings) {
    if (!out.empty()) out += '\n';
    out += f.String();
  }
  return out;
}

// The body of a reading: the findings of a refused or unparsable file.
template <class T>
std::string bodyOf(const nodestore::Reading<T>& reading) {
  return reading.IsParsed() ? reading.Node.Body : findingsText(reading.Findings());
}

void set(TemplateDictionary* d, const char* name, const std::string& value) {
  d->SetValue(name, ctemplate::TemplateString(value.data(), value.size()));
}

// The "head" and "foot" of the layout, as the includes HEAD and FOOT.
void addLayout(TemplateDictionary* d, const frame& f) {
  for (const char* part : {"HEAD", "FOOT"}) {
    TemplateDictionary* sub = d->AddIncludeDictionary(part);
    sub->SetFilename("layout.html");
    sub->ShowSection(part);
    set(sub, "PAGE_TITLE", f.PageTitle);
    set(sub, "ROOT", f.Root);
  }
}

void setRowFields(TemplateDictionary* d, const issueRow& row) {
  set(d, "ID", row.ID);
  set(d, "TITLE", row.Title);
  set(d, "STATUS", row.Status);
  set(d, "TYPE", row.Type);
  d->SetIntValue("PRIORITY", static_cast<long>(row.Priority));
  set(d, "CLASS", row.IsClosed ? "closed" : "open");
  set(d, "HREF", row.Href);
}

// The texts as sections named name (each with TEXT), or the section none
// shown when there are none.
void addTexts(TemplateDictionary* d, const char* name, const char* none, const std::vector<std::string>& texts) {
  for (const auto& t : texts) set(d->AddSectionDictionary(name), "TEXT", t);
  if (texts.empty()) d->ShowSection(none);
}

// A tree level: one include of the row template per row, each holding the
// level below it the same way.
template <class R>
void addTreeRows(TemplateDictionary* d, const char* file, const std::vector<std::shared_ptr<R>>& rows,
                 void (*fill)(TemplateDictionary*, const R&)) {
  for (const auto& r : rows) {
    TemplateDictionary* inc = d->AddIncludeDictionary("ROWS");
    inc->SetFilename(file);
    TemplateDictionary* row = inc->AddSectionDictionary("ROW");
    fill(row, *r);
    if (!r->Children.empty()) addTreeRows(row->AddSectionDictionary("CHILDREN"), file, r->Children, fill);
  }
}

void fillNoteRow(TemplateDictionary* d, const noteRow& row) {
  set(d, "ID", row.ID);
  set(d, "TITLE", row.Title);
  set(d, "HREF", row.Href);
}

// A page with a tree of rows: its PAGE section, the tree or the text of
// none.
template <class R>
void fillTreePage(TemplateDictionary& dict, const frame& f, const char* file,
                  const std::vector<std::shared_ptr<R>>& roots, void (*fill)(TemplateDictionary*, const R&)) {
  TemplateDictionary* pageDict = dict.AddSectionDictionary("PAGE");
  addLayout(pageDict, f);
  if (roots.empty())
    pageDict->ShowSection("NONE");
  else
    addTreeRows(pageDict->AddSectionDictionary("TREE"), file, roots, fill);
}

void addLinks(TemplateDictionary* d, const char* name, const std::vector<link>& links) {
  TemplateDictionary* inc = d->AddIncludeDictionary(name);
  inc->SetFilename("issue.html");
  TemplateDictionary* list = inc->AddSectionDictionary("LINKS");
  for (const auto& l : links) {
    TemplateDictionary* item = list->AddSectionDictionary("LINK");
    TemplateDictionary* body = item->AddSectionDictionary(l.Href.empty() ? "PLAIN" : "TO");
    if (!l.Href.empty()) set(body, "HREF", l.Href);
    set(body, "TEXT", l.Text);
  }
  if (links.empty()) list->ShowSection("NONE");
}

std::shared_ptr<issueRow> newIssueRow(const index::Entry& e, bool isFromTop) {
  auto row = std::make_shared<issueRow>();
  row->ID = e.ID;
  row->Title = e.Title;
  row->Status = e.Status;
  row->Type = e.Type;
  row->Priority = e.Priority;
  row->IsClosed = e.Category && config::IsClosed(*e.Category);
  row->Href = (isFromTop ? "issues/" : "") + e.ID + ".html";
  return row;
}

std::shared_ptr<noteRow> newNoteRow(const index::NoteEntry& e) {
  auto row = std::make_shared<noteRow>();
  row->ID = e.ID;
  row->Title = e.Title;
  row->Href = "knowledge/" + e.ID + ".html";
  return row;
}

// Rows of depth 0 are roots; a row of depth d becomes the last child of the
// latest row of depth d - 1.
template <class R, class E>
std::vector<std::shared_ptr<R>> nest(const std::vector<outline::Row<E>>& rows,
                                     std::shared_ptr<R> (*make)(const E&)) {
  std::vector<std::shared_ptr<R>> roots;
  std::vector<std::shared_ptr<R>> latest;
  for (const auto& row : rows) {
    auto node = make(row.Entry);
    std::size_t depth = static_cast<std::size_t>(std::max(row.Depth, 0));
    if (depth == 0 || depth > latest.size()) {
      roots.push_back(node);
      latest.clear();
    } else {
      latest[depth - 1]->Children.push_back(node);
      latest.resize(depth);
    }
    latest.push_back(node);
  }
  return roots;
}

std::shared_ptr<issueRow> topIssueRow(const index::Entry& e) { return newIssueRow(e, true); }

std::vector<std::shared_ptr<issueRow>> nestRows(const std::vector<outline::Row<index::Entry>>& rows) {
  return nest<issueRow, index::Entry>(rows, topIssueRow);
}

std::vector<std::shared_ptr<noteRow>> nestNoteRows(const std::vector<outline::Row<index::NoteEntry>>& rows) {
  return nest<noteRow, index::NoteEntry>(rows, newNoteRow);
}

Result<std::vector<readIssue>> readIssues(const store::Store& st, const std::vector<index::Entry>& entries,
                                          std::vector<std::string>& warnings) {
  auto bodies = sideBySide(entries.size(), [&](std::size_t i) { return readBody(st, entries[i]); });
  std::vector<readIssue> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto& body = bodies[i];
    if (!body) return Fail(body.error());
    if (!*body) {
      warnings.push_back(goneWarning(entries[i].Path));
      continue;
    }
    out.push_back({entries[i], std::move(**body)});
  }
  return out;
}

Result<std::string> readNoteBody(const store::Store& st, const index::NoteEntry& e) {
  auto reading = nodestore::NoteReader().Read(st.WorktreeRoot + "/" + e.Path, e.Path);
  if (!reading) return Fail(reading.error());
  return bodyOf(*reading);
}

noteData newNoteData(const index::NoteEntry& e, const std::string& body) {
  return noteData{{e.ID + ": " + e.Title, "../"}, e.ID, e.Title, e.Labels, e.Refs, trimLineFeeds(body)};
}

Result<std::string> renderIssue(const issueData& data) {
  TemplateDictionary dict("issue.html");
  TemplateDictionary* d = dict.AddSectionDictionary("PAGE");
  addLayout(d, data.frame);
  setRowFields(d, data.row);
  if (!data.Reason.empty()) set(d->AddSectionDictionary("REASON"), "TEXT", data.Reason);
  addTexts(d, "LABEL", "NO_LABELS", data.Labels);
  addLinks(d, "DEPS", data.Deps);
  addLinks(d, "DEPENDENTS", data.Dependents);
  set(d, "BODY", data.Body);
  return render("issue.html", dict);
}

Result<std::string> renderNote(const noteData& data) {
  TemplateDictionary dict("note.html");
  addLayout(&dict, data.frame);
  set(&dict, "ID", data.ID);
  set(&dict, "TITLE", data.Title);
  addTexts(&dict, "LABEL", "NO_LABELS", data.Labels);
  addTexts(&dict, "REF", "NO_REFS", data.Refs);
  set(&dict, "BODY", data.Body);
  return render("note.html", dict);
}

Result<std::string> renderReady(const readyData& data) {
  TemplateDictionary dict("index.html");
  addLayout(&dict, data.frame);
  if (data.Ready.empty()) {
    dict.ShowSection("NONE");
  } else {
    TemplateDictionary* table = dict.AddSectionDictionary("READY");
    for (const auto& row : data.Ready) setRowFields(table->AddSectionDictionary("ROW"), *row);
  }
  return render("index.html", dict);
}

void fillIssueRow(TemplateDictionary* d, const issueRow& row) { setRowFields(d, row); }

}  // namespace

Result<std::string> render(const std::string& name, const TemplateDictionary& dict) {
  std::string out;
  ctemplate::StringEmitter emitter(&out);
  if (!pageTemplates().ExpandWithData(name, ctemplate::DO_NOT_STRIP, &dict, nullptr, &emitter))
    return Fail(platform::Wrap(platform::New("the template could not be expanded"), "render " + name));
  return out;
}

Result<std::optional<std::string>> readBody(const store::Store& st, const index::Entry& entry) {
  std::vector<std::string> roots;
  for (const auto& r : st.IssueRoots()) roots.push_back(st.Relative(r));
  std::vector<std::string> candidates{entry.Path};
  for (auto& p : nodestore::MirroredPaths(entry.Path, roots))
    if (p != entry.Path) candidates.push_back(std::move(p));
  auto reader = nodestore::IssueReader(st.Config);
  for (const auto& rel : candidates) {
    auto reading = reader.Read(st.WorktreeRoot + "/" + rel, rel);
    if (!reading) {
      if (platform::Is(reading.error(), platform::ErrNotExist)) continue;
      return Fail(reading.error());
    }
    return std::optional<std::string>(bodyOf(*reading));
  }
  return std::optional<std::string>();
}

issueData newIssueData(const readIssue& ri, const issue::DepGraph& graph) {
  const index::Entry& e = ri.entry;
  issueData data;
  data.frame = {e.ID + ": " + e.Title, "../"};
  data.row = *newIssueRow(e, false);
  data.Labels = e.Labels;
  data.Reason = e.Reason;
  data.Body = trimLineFeeds(ri.body);
  for (const auto& dep : e.Deps) {
    auto id = graph.Resolve(dep);
    if (!id)
      data.Deps.push_back({"", dep + " (no such issue)"});
    else if (*id == dep)
      data.Deps.push_back({*id + ".html", *id});
    else
      data.Deps.push_back({*id + ".html", *id + " (as " + dep + ")"});
  }
  for (const auto& id : graph.Dependents(e.ID)) data.Dependents.push_back({id + ".html", id});
  return data;
}

Result<std::pair<std::vector<page>, std::vector<std::string>>> issuePages(const store::Store& st, index::Index& ix) {
  auto entries = index::List(ix, index::Filter{.IsClosedIncluded = true});
  if (!entries) return Fail(entries.error());
  // The Ready order comes from the index alone, so it is taken while the
  // Issue files are read.
  decltype(briefing::ReadyListJudged(ix, st.Config, {})) ready;
  std::vector<std::string> warnings;
  Result<std::vector<readIssue>> read;
  {
    platform::Beside readying(
        [&] { ready = briefing::ReadyListJudged(ix, st.Config, briefing::ReadyOptions{.Root = st.WorktreeRoot}); });
    read = readIssues(st, *entries, warnings);
  }
  if (!read) return Fail(read.error());

  std::unordered_set<std::string> readIDs;
  std::vector<index::Entry> readEntries;
  std::vector<issue::Node> nodes;
  for (const auto& ri : *read) {
    readIDs.insert(ri.entry.ID);
    readEntries.push_back(ri.entry);
    nodes.push_back(ri.entry.Node());
  }

  std::vector<page> pages;
  if (!ready) return Fail(ready.error());
  readyData rd{{"Ready", ""}, {}};
  for (const auto& item : ready->first)
    if (readIDs.contains(item.Entry.ID)) rd.Ready.push_back(newIssueRow(item.Entry, true));
  auto index = renderReady(rd);
  if (!index) return Fail(index.error());
  pages.push_back({"index.html", std::move(*index)});

  // The tree of every Issue is one large page, rendered beside the pages of
  // the Issues.
  Result<std::string> issues;
  auto graph = issue::NewDepGraph(std::move(nodes));
  std::vector<Result<std::string>> contents;
  {
    platform::Beside treeRendering([&] {
      auto tree = outline::Issues(readEntries, true);
      treeData td{{"Issues", ""}, nestRows(tree.Rows(nullptr, outline::UnlimitedDepth))};
      TemplateDictionary treeDict("issues.html");
      fillTreePage(treeDict, td.frame, "issues.html", td.Roots, fillIssueRow);
      issues = render("issues.html", treeDict);
    });
    contents = sideBySide(read->size(), [&](std::size_t i) { return renderIssue(newIssueData((*read)[i], graph)); });
  }
  if (!issues) return Fail(issues.error());
  pages.push_back({"issues.html", std::move(*issues)});
  for (std::size_t i = 0; i < read->size(); ++i) {
    if (!contents[i]) return Fail(contents[i].error());
    pages.push_back({"issues/" + (*read)[i].entry.ID + ".html", std::move(*contents[i])});
  }
  return std::pair{std::move(pages), std::move(warnings)};
}

Result<std::vector<page>> notePages(const store::Store& st, index::Index& ix) {
  auto notes = index::Notes(ix, false);
  if (!notes) return Fail(notes.error());
  auto rows = outline::Notes(*notes, false).Rows(nullptr, outline::UnlimitedDepth);
  knowledgeData kd{{"Knowledge", ""}, nestNoteRows(rows)};
  TemplateDictionary treeDict("knowledge.html");
  fillTreePage(treeDict, kd.frame, "knowledge.html", kd.Roots, fillNoteRow);
  auto top = render("knowledge.html", treeDict);
  if (!top) return Fail(top.error());
  std::vector<page> pages{{"knowledge.html", std::move(*top)}};
  auto contents = sideBySide(rows.size(), [&](std::size_t i) -> Result<std::string> {
    auto body = readNoteBody(st, rows[i].Entry);
    if (!body) return Fail(body.error());
    return renderNote(newNoteData(rows[i].Entry, *body));
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!contents[i]) return Fail(contents[i].error());
    pages.push_back({"knowledge/" + rows[i].Entry.ID + ".html", std::move(*contents[i])});
  }
  return pages;
}

Result<std::pair<int, std::vector<std::string>>> WriteHTML(const std::string& dir, const store::Store& st,
                                                           index::Index& ix) {
  auto issues = issuePages(st, ix);
  if (!issues) return Fail(issues.error());
  auto notes = notePages(st, ix);
  if (!notes) return Fail(notes.error());
  std::vector<page> pages = std::move(issues->first);
  for (auto& p : *notes) pages.push_back(std::move(p));

  auto prepared = prepareDirAside(dir, st.Root);
  if (!prepared) return Fail(prepared.error());
  // Each page is written atomically (a temporary file brought to disk, then
  // renamed into place), side by side, with one flush for the whole site and
  // one sync of each directory. The old entries are removed meanwhile; the
  // pages take their names only once that is done, and not at all when it
  // failed. Otherwise the failure answered is the first in page order, and
  // the other pages are written all the same.
  platform::Result<> removed;
  platform::Beside removal([&] { removed = removeAside(*prepared); });
  std::vector<nodefile::FileWrite> files;
  files.reserve(pages.size());
  for (auto& p : pages) files.push_back({prepared->Path + "/" + p.path, std::move(p.content)});
  auto failures = nodefile::WriteFilesAtomic(files, pageWorkers, [&] {
    removal.Wait();
    return platform::ErrorOf(removed);
  });
  removal.Wait();
  if (!removed) return Fail(removed.error());
  for (const platform::Error& err : failures)
    if (err) return Fail(err);
  return std::pair{static_cast<int>(pages.size()), std::move(issues->second)};
}

}  // namespace dornic::exporthtml
