/*
 * Brings the index rows of one node file into line with what the file now says. indexFile drives
 * it: the file's reading comes first, then putFilesRow settles the files row and answers its rowid
 * and whether anything can be stored already, and the put and drop helpers then handle the node,
 * full-text and list rows. The files row has to be written before the full-text row, which takes
 * over its rowid. All statements run on the refresher's transaction, and indexFile also fills the
 * refresher's warnings, files and indexed names. Claims of paths without a files row are handled
 * apart, by comparing sorted keys before and after.
 */
#include "index/indexfile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>

#include "diagnose/finding.h"
#include "index/errors.h"
#include "index/query.h"
#include "index/schema.h"
#include "platform/rfc3339.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// Shared by claimsTable and replaceWalkClaims, so both bind path, kind, name and parse in this
// order.
constexpr std::string_view insertClaimSQL = "INSERT INTO claims (path, kind, name, parse) VALUES (?, ?, ?, ?)";

// The first configured status with this name decides. A status the config does not list gives
// empty text, which putIssue stores as the category.
std::string category(const config::Config& cfg, std::string_view status) {
  for (const auto& s : cfg.Statuses)
    if (s.Name == status) return std::string(config::CategoryName(s.Category));
  return "";
}

// An unset time becomes empty text, so putIssue can compare it with the stored column like every
// other value.
std::string timeText(const issue::Timestamp& t) { return t ? platform::FormatRFC3339(*t) : ""; }

// Runs one statement of a file's rows; failures name the file.
template <class... Args>
Result<> run(refresher& r, const foundFile& file, std::string_view sql, const Args&... args) {
  if (auto ok = r.tx.Exec(sql, args...); !ok) return Fail(Wrap(ok.error(), "index " + file.path));
  return {};
}

// The rows a select finds, every column as text, row after row.
template <class... Args>
Result<std::vector<std::string>> storedValues(refresher& r, std::string_view sql, const Args&... args) {
  // The texts come back flat, without row boundaries, so callers divide by the number of selected
  // columns: two labels rows give six texts, namely rowid, kind and label twice.
  auto rows = r.tx.Query(sql, args...);
  if (!rows) return Fail(rows.error());
  return rowTexts(*rows);
}

// Whether the rows of want are to be written. A file written anew has no
// stored rows; otherwise the rows that select finds are compared with want
// and, when they differ, removed by drop. Rows that are already stored are
// not written again, so an edit touches only the rows it changes.
template <class... Args>
Result<bool> isRewritten(refresher& r, const foundFile& file, bool isFresh, std::string_view select,
                         std::string_view drop, const std::vector<std::string_view>& want, const Args&... key) {
  // Nothing is stored for a fresh file, so the select is skipped and an empty want means there is
  // nothing to do.
  if (isFresh) return !want.empty();
  auto stored = storedValues(r, select, key...);
  if (!stored) return Fail(Wrap(stored.error(), "index " + file.path));
  // The comparison covers the lengths too, so an empty want with no stored row also ends here,
  // without running drop.
  if (std::ranges::equal(*stored, want)) return false;
  if (!stored->empty())
    if (auto ok = run(r, file, drop, key...); !ok) return Fail(ok.error());
  // An empty want gets here once its stored rows are dropped, and the answer is then false. This
  // is how dropNode and a null title in putFTS remove a row without writing one.
  return !want.empty();
}

// A table of list rows: the number of columns after path and its
// statements. select reads a path's rows with their rowids in row order;
// update rewrites the columns of one row by rowid.
struct listTable {
  // Values per row without path and rowid. A select therefore returns width + 1 texts per row,
  // while insert binds path first and update binds the rowid last.
  std::size_t width;
  std::string_view insert, select, update, drop;
};

constexpr listTable labelsTable{2, "INSERT INTO labels (path, kind, label) VALUES (?, ?, ?)",
                                "SELECT rowid, kind, label FROM labels WHERE path = ? ORDER BY rowid",
                                "UPDATE labels SET kind = ?, label = ? WHERE rowid = ?",
                                "DELETE FROM labels WHERE path = ?"};
constexpr listTable aliasesTable{2, "INSERT INTO aliases (path, kind, alias) VALUES (?, ?, ?)",
                                 "SELECT rowid, kind, alias FROM aliases WHERE path = ? ORDER BY rowid",
                                 "UPDATE aliases SET kind = ?, alias = ? WHERE rowid = ?",
                                 "DELETE FROM aliases WHERE path = ?"};
constexpr listTable depsTable{2, "INSERT INTO deps (path, from_id, to_id) VALUES (?, ?, ?)",
                              "SELECT rowid, from_id, to_id FROM deps WHERE path = ? ORDER BY rowid",
                              "UPDATE deps SET from_id = ?, to_id = ? WHERE rowid = ?",
                              "DELETE FROM deps WHERE path = ?"};
constexpr listTable relatedTable{2, "INSERT INTO related (path, from_id, to_id) VALUES (?, ?, ?)",
                                 "SELECT rowid, from_id, to_id FROM related WHERE path = ? ORDER BY rowid",
                                 "UPDATE related SET from_id = ?, to_id = ? WHERE rowid = ?",
                                 "DELETE FROM related WHERE path = ?"};
constexpr listTable refsTable{1, "INSERT INTO refs (path, ref) VALUES (?, ?)",
                              "SELECT rowid, ref FROM refs WHERE path = ? ORDER BY rowid",
                              "UPDATE refs SET ref = ? WHERE rowid = ?", "DELETE FROM refs WHERE path = ?"};
constexpr listTable supersedesTable{2, "INSERT INTO supersedes (path, from_id, to_id) VALUES (?, ?, ?)",
                                    "SELECT rowid, from_id, to_id FROM supersedes WHERE path = ? ORDER BY rowid",
                                    "UPDATE supersedes SET from_id = ?, to_id = ? WHERE rowid = ?",
                                    "DELETE FROM supersedes WHERE path = ?"};
constexpr listTable claimsTable{3, insertClaimSQL,
                                "SELECT rowid, kind, name, parse FROM claims WHERE path = ? ORDER BY rowid",
                                "UPDATE claims SET kind = ?, name = ?, parse = ? WHERE rowid = ?",
                                "DELETE FROM claims WHERE path = ?"};

// Every list table, so that a file that no longer has rows in one loses
// the stored ones.
enum listIndex { labelsList, aliasesList, depsList, relatedList, refsList, supersedesList, claimsList, listCount };
// The order must be that of listIndex, since indexFile uses one number for both lists[t] and
// listTables[t]. Swapping two entries here would write one list's values into another's table.
constexpr const listTable* listTables[listCount] = {&labelsTable,    &aliasesTable,    &depsTable,  &relatedTable,
                                                    &refsTable,      &supersedesTable, &claimsTable};

// The values of one file's list rows, width values per row; they refer to
// the file's reading.
using listValues = std::array<std::vector<std::string_view>, listCount>;

// One row of t from the width values at: inserted for the file, or
// written over the row of rowid.
Result<> insertRow(refresher& r, const foundFile& file, const listTable& t, const std::string_view* at) {
  // The number of bound values is fixed at compile time in run, so each width has its own call.
  // Three is the widest list; a wider table needs a further case here and in updateRow.
  if (t.width == 1) return run(r, file, t.insert, file.path, at[0]);
  if (t.width == 2) return run(r, file, t.insert, file.path, at[0], at[1]);
  return run(r, file, t.insert, file.path, at[0], at[1], at[2]);
}

// The path is not among the rewritten columns, which is why an update by rowid leaves the row with
// its file.
Result<> updateRow(refresher& r, const foundFile& file, const listTable& t, const std::string_view* at,
                   std::int64_t rowid) {
  if (t.width == 1) return run(r, file, t.update, at[0], rowid);
  if (t.width == 2) return run(r, file, t.update, at[0], at[1], rowid);
  return run(r, file, t.update, at[0], at[1], at[2], rowid);
}

// Makes the file's rows of one list table hold want. When the file keeps
// its number of rows, the rows that differ are rewritten in place by
// rowid: the order stays and the path index is not touched. Otherwise the
// stored rows are replaced.
Result<> putList(refresher& r, const foundFile& file, const listTable& t, const std::vector<std::string_view>& want,
                 bool isFresh) {
  // Values per wanted row. It divides want below, so a table's width must not be 0.
  std::size_t w = t.width;
  if (!isFresh) {
    auto stored = storedValues(r, t.select, file.path);
    if (!stored) return Fail(Wrap(stored.error(), "index " + file.path));
    // A stored row has one text more than a wanted one, its rowid. Two labels compare as 6 / 3
    // against 4 / 2, so they count as equal in number. Two empty lists are equal as well and leave
    // without a write.
    if (stored->size() / (w + 1) == want.size() / w) {
      for (std::size_t k = 0; k * w < want.size(); k++) {
        const std::string* row = stored->data() + k * (w + 1);
        // Skips the rowid at row[0]. With 7, issue, a, 8, issue, b stored and issue, a, issue, c
        // wanted, the row for k = 0 matches, and for k = 1 the row starts at text 3, so only rowid
        // 8 is updated.
        if (std::equal(row + 1, row + 1 + w, want.data() + k * w)) continue;
        std::int64_t rowid = 0;
        // storedValues gives every column as text, so the rowid is turned back into a number
        // before it is bound.
        std::from_chars(row[0].data(), row[0].data() + row[0].size(), rowid);
        if (auto ok = updateRow(r, file, t, want.data() + k * w, rowid); !ok) return ok;
      }
      return {};
    }
    // Here the number of rows has changed, so positions no longer pair up stored and wanted rows
    // and all of the path's rows are replaced.
    if (!stored->empty())
      if (auto ok = run(r, file, t.drop, file.path); !ok) return ok;
  }
  // Rows go in as the file lists them, because readers take the order of a list from ORDER BY
  // rowid.
  for (std::size_t i = 0; i < want.size(); i += w)
    if (auto ok = insertRow(r, file, t, want.data() + i); !ok) return ok;
  return {};
}

// Flattens a list into rows of two: first T-1 with seconds a and b gives T-1, a, T-1, b. The views
// point into the arguments, so both must outlive out.
void addPairs(std::vector<std::string_view>& out, std::string_view first, const std::vector<std::string>& seconds) {
  for (const auto& s : seconds) {
    out.push_back(first);
    out.push_back(s);
  }
}

// The columns must stay in the order of want in putIssue. Otherwise an unchanged row would compare
// as different and be written again on each pass.
constexpr std::string_view selectIssueSQL =
    "SELECT id, parent, status, category, type, priority, plan, created, closed, reason, title, standing\n"
    "\t\t\tFROM issues WHERE path = ?";
constexpr std::string_view selectNoteSQL = "SELECT id, parent, title, retired FROM notes WHERE path = ?";
// The path is among the compared values because this row is found by rowid, not by path.
constexpr std::string_view selectFTSSQL = "SELECT path, kind, id, title, body FROM fts WHERE rowid = ?";

// The category comes from the config and not from the file, so the row also counts as changed when
// the config has moved the status to another category.
Result<> putIssue(refresher& r, const foundFile& file, const issue::Issue& rec, bool isFresh) {
  // These are named locals since want holds only views, which would dangle if they referred to
  // temporaries.
  std::string cat = category(r.config, rec.Status), created = timeText(rec.Created), closed = timeText(rec.Closed);
  std::string priority = std::to_string(rec.Priority);
  // The values as the select reads them back, integers as decimal text.
  std::vector<std::string_view> want{file.id, file.parentID, rec.Status, cat,       rec.Type,
                                     priority, rec.Plan,     created,    closed,    rec.Reason,
                                     rec.Title, rec.IsStanding ? "1" : "0"};
  auto write = isRewritten(r, file, isFresh, selectIssueSQL, "DELETE FROM issues WHERE path = ?", want, file.path);
  // Handles two early ends at once: a failed comparison is passed on, and a row that is already
  // right, or was only to be removed, ends in success.
  if (!write || !*write) return write ? Result<>() : Fail(write.error());
  // Priority and standing are bound as numbers here, though want holds them as text. The text form
  // serves only the comparison.
  return run(r, file,
             "INSERT INTO issues (path, id, parent, status, category, type, priority, plan, created,\n"
             "\t\t\tclosed, reason, title, standing) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             file.path, file.id, file.parentID, rec.Status, cat, rec.Type, rec.Priority, rec.Plan, created, closed,
             rec.Reason, rec.Title, std::int64_t{rec.IsStanding});
}

// Works as putIssue does, with the values in the column order of selectNoteSQL.
Result<> putNote(refresher& r, const foundFile& file, const knowledge::Note& rec, bool isFresh) {
  std::vector<std::string_view> want{file.id, file.parentID, rec.Title, rec.IsRetired ? "1" : "0"};
  auto write = isRewritten(r, file, isFresh, selectNoteSQL, "DELETE FROM notes WHERE path = ?", want, file.path);
  if (!write || !*write) return write ? Result<>() : Fail(write.error());
  return run(r, file, "INSERT INTO notes (path, id, parent, title, retired) VALUES (?, ?, ?, ?, ?)", file.path,
             file.id, file.parentID, rec.Title, std::int64_t{rec.IsRetired});
}

// Removes the stored row of a node table that the file no longer has.
Result<> dropNode(refresher& r, const foundFile& file, const nodeTable& nodes, bool isFresh) {
  // Only the two node tables exist for this choice, so any kind other than the issue kind means
  // the notes table.
  bool isIssue = nodes.kind == issueNodes.kind;
  // An empty want lets isRewritten do the whole job: it deletes a stored row and never asks for a
  // new one. For a fresh file no statement runs at all.
  auto write = isRewritten(r, file, isFresh, isIssue ? selectIssueSQL : selectNoteSQL,
                           isIssue ? "DELETE FROM issues WHERE path = ?" : "DELETE FROM notes WHERE path = ?", {},
                           file.path);
  return write ? Result<>() : Fail(write.error());
}

// The full-text row shares the files row's rowid.
Result<> putFTS(refresher& r, const foundFile& file, std::int64_t rowid, std::string_view kind,
                const std::string* title, const std::string* body, bool isFresh) {
  // Title and body are given together or not at all. Without them want stays empty, so a stored
  // full-text row is removed and none is written.
  std::vector<std::string_view> want;
  if (title != nullptr) want = {file.path, kind, file.id, *title, *body};
  auto write = isRewritten(r, file, isFresh, selectFTSSQL, "DELETE FROM fts WHERE rowid = ?", want, rowid);
  // Past this line title and body are not null, because an empty want always answers false.
  if (!write || !*write) return write ? Result<>() : Fail(write.error());
  return run(r, file, "INSERT INTO fts (rowid, path, kind, id, title, body) VALUES (?, ?, ?, ?, ?, ?)", rowid,
             file.path, kind, file.id, *title, *body);
}

// Writes the files row and answers its rowid and whether the file's other
// rows are written anew. A recorded row is updated in place, so its rowid,
// which the full-text row shares, stays.
Result<std::pair<std::int64_t, bool>> putFilesRow(refresher& r, const foundFile& file, bool isKnown,
                                                  const std::optional<std::string>& problems,
                                                  const std::string& etag) {
  auto fail = [&](const Error& err) { return Fail(Wrap(err, "index " + file.path)); };
  // With a new schema nothing is recorded yet, so the lookup is skipped even when isKnown is set.
  if (isKnown && !r.isSchemaNew) {
    std::int64_t rowid = 0;
    {
      // The inner block ends the life of rows before the update below runs, so the read is
      // finished by then.
      auto rows = r.tx.Query("SELECT rowid FROM files WHERE path = ?", file.path);
      if (!rows) return fail(rows.error());
      auto more = rows->Next();
      if (!more) return fail(more.error());
      if (*more) rowid = rows->Int(0);
    }
    // 0 means that no files row was found although the caller expected one. The code then falls
    // through to the insert, as for a new file.
    if (rowid != 0) {
      if (auto ok = r.tx.Exec(
              "UPDATE files SET kind = ?, size = ?, mtime = ?, ctime = ?, identity = ?, refreshed = ?, problems = ?,\n"
              "\t\t\tetag = ? WHERE rowid = ?",
              file.kind, file.size, file.mtime, file.ctime, file.identity, r.refreshed, problems, etag, rowid);
          !ok)
        return fail(ok.error());
      // false makes the caller compare its other rows with the stored ones and write only the
      // differences.
      return std::pair{rowid, false};
    }
  }
  // Rows of the path without a files row, such as the claims of a file the
  // walk once left out, go first.
  if (!r.isSchemaNew)
    if (auto ok = forget(r, file.path, false); !ok) return Fail(ok.error());
  // At this point the path's old rows are removed or the schema is new, which is what permits the
  // answer true below and lets later writers skip their selects.
  if (auto ok = r.tx.Exec(
          "INSERT INTO files (path, kind, size, mtime, ctime, identity, refreshed, problems, etag)\n"
          "\t\t\tVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          file.path, file.kind, file.size, file.mtime, file.ctime, file.identity, r.refreshed, problems, etag);
      !ok)
    return fail(ok.error());
  // Has to be read directly after the insert: any further insert on this connection, such as that
  // of a label, would replace the value.
  return std::pair{sqlite3_last_insert_rowid(r.tx.Handle()), true};
}

}  // namespace

// States count from 1 and the table from 0, so state 2 takes parseStateNames[1]. A value outside 1
// to 3 gives empty text instead of reading past the table.
std::string_view parseStateName(tree::ParseState s) {
  int i = static_cast<int>(s);
  return i >= 1 && i <= 3 ? parseStateNames[i - 1] : std::string_view();
}

// The inverse of parseStateName: the name at position 1 gives state 2.
tree::ParseState parseStateOf(std::string_view name) {
  for (std::size_t i = 0; i < parseStateNames.size(); i++)
    if (parseStateNames[i] == name) return static_cast<tree::ParseState>(i + 1);
  return static_cast<tree::ParseState>(0);
}

// The ordered JSON type keeps the members as written here, so equal findings always encode to the
// same text.
std::string encodeProblems(const std::vector<diagnose::Finding>& findings) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& f : findings)
    arr.push_back({{"path", f.Path}, {"line", f.Line}, {"code", f.Code}, {"message", f.Message}});
  // Written compactly on one line. Bytes that are not valid UTF-8 are replaced, since with the
  // default handler dump would throw on a message that quotes such a file.
  return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// All or nothing: one entry of the wrong shape fails the whole list. An empty array is valid and
// gives no findings.
Result<std::vector<diagnose::Finding>> decodeProblems(std::string_view json) {
  // Exceptions are turned off, so malformed text gives a discarded value that the next line tests.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return Fail(platform::New("not a JSON array of findings"));
  std::vector<diagnose::Finding> out;
  for (const auto& f : doc) {
    // A missing member falls back to null and fails its type test just as a member of the wrong
    // type does. The object test comes first because value throws on anything else.
    if (!f.is_object() || !f.value("path", nlohmann::json()).is_string() ||
        !f.value("line", nlohmann::json()).is_number_integer() || !f.value("code", nlohmann::json()).is_string() ||
        !f.value("message", nlohmann::json()).is_string())
      return Fail(platform::New("not a JSON array of findings"));
    out.push_back({f["path"].get<std::string>(), f["line"].get<int>(), f["code"].get<std::string>(),
                   f["message"].get<std::string>()});
  }
  return out;
}

fileReading readIndexedFile(const refresher& r, const foundFile& file) {
  fileReading out;
  auto data = readNodeFile(file.absolute);
  if (!data) {
    // A file can vanish between being found and being read. That is reported as gone and not as a
    // failure, so that indexFile can forget its rows.
    if (platform::Is(data.error(), platform::ErrNotExist)) {
      out.isGone = true;
      return out;
    }
    // Separates two kinds of read error. Without a refusal the error is a real failure and ends up
    // in err; a refusal is a property of the file and becomes a finding.
    Error refusal = diagnose::ReadRefusal(data.error());
    if (!refusal) {
      out.err = unreadableError(r.worktreeRoot, file.path, data.error());
      return out;
    }
    // The aliases and the etag stay empty here because nothing was decoded, so indexFile can claim
    // only the file's id.
    out.findings = {{file.path, 0, diagnose::KindNotRegular, refusal.Message()}};
    out.parse = tree::UnreadFile;
    return out;
  }
  // Works for note and issue readings alike. A refusal outranks a parse error, and with neither
  // the state stays ParsedFile even when there are findings, which is the case of a file that
  // parses but does not validate.
  auto take = [&](auto reading) {
    out.findings = reading.Findings();
    out.aliases = std::move(reading.Aliases);
    out.etag = std::move(reading.ETag);
    if (!reading.Refusal.empty())
      out.parse = tree::UnreadFile;
    else if (!reading.Parse.empty())
      out.parse = tree::UnparsedFile;
    return std::move(reading.Node);
  };
  // Only one of the two records is set, and indexFile later tells the kinds apart by whether note
  // has a value.
  if (file.kind == noteNodes.kind)
    out.note = take(r.notes.Decode(file.path, *data));
  else
    out.issue = take(r.issues.Decode(file.path, *data));
  return out;
}

Result<bool> indexFile(refresher& r, const foundFile& file, bool isKnown, const fileReading* preRead) {
  // Declared outside the branch because d, title, body and the views in lists refer into it until
  // the last row is written.
  fileReading readNow;
  if (preRead == nullptr) {
    readNow = readIndexedFile(r, file);
    preRead = &readNow;
  }
  const fileReading& d = *preRead;
  // With a new schema there is nothing stored to forget, so the file is merely reported as gone.
  if (d.isGone) {
    if (!r.isSchemaNew)
      if (auto ok = forget(r, file.path, isKnown); !ok) return Fail(ok.error());
    return true;
  }
  // Leaves before any statement has run for this file.
  if (d.err) return Fail(d.err);

  // Stays without a value for a clean file, which keeps it distinct from an encoded list.
  std::optional<std::string> problems;
  if (!d.findings.empty()) {
    problems = encodeProblems(d.findings);
    r.warnings.insert(r.warnings.end(), d.findings.begin(), d.findings.end());
  }
  // Must precede the other writes: they need the rowid for the full-text row and isFresh to know
  // whether to compare.
  auto filesRow = putFilesRow(r, file, isKnown, problems, d.etag);
  if (!filesRow) return Fail(filesRow.error());
  auto [rowid, isFresh] = *filesRow;
  // Keeps the refresher's own record of the file equal to the row just written, including the
  // encoded problems and the etag.
  r.files.set(file.path, {file.size, file.mtime, file.ctime, file.identity, r.refreshed, problems, d.etag});

  // A file that does not read cleanly has only its claims; otherwise its
  // node row, full-text row and list rows.
  listValues lists;
  // Both stay null for a file with findings, so putFTS removes the text that was stored while the
  // file was still clean.
  const std::string* title = nullptr;
  const std::string* body = nullptr;
  Result<> ok;
  // Names are collected only when the schema is new. The reference into r.indexed is used at once,
  // as another emplace_back could move the element.
  if (r.isSchemaNew) {
    indexedNames& names = r.indexed.emplace_back(indexedNames{file.path, file.kind, !d.findings.empty(), {}, d.parse});
    if (names.hasProblems) {
      // Without a usable record the names are the id and the aliases that could still be read; the
      // clean case below lists the record's aliases alone.
      names.names.push_back(file.id);
      names.names.insert(names.names.end(), d.aliases.begin(), d.aliases.end());
    } else {
      names.names = d.note ? d.note->Aliases : d.issue->Aliases;
    }
  }
  // Every name of the file becomes one claim of three values. An issue T-1 with the alias old
  // gives issue, T-1, state and issue, old, state.
  if (!d.findings.empty()) {
    std::string_view parse = parseStateName(d.parse);
    auto& claims = lists[claimsList];
    claims.insert(claims.end(), {file.kind, file.id, parse});
    for (const auto& a : d.aliases) claims.insert(claims.end(), {file.kind, a, parse});
    // Either table may hold a row from an earlier pass, so both are cleared. The second drop runs
    // only if the first succeeded.
    if (ok = dropNode(r, file, issueNodes, isFresh); ok) ok = dropNode(r, file, noteNodes, isFresh);
  } else if (d.note) {
    const knowledge::Note& rec = *d.note;
    addPairs(lists[labelsList], file.kind, rec.Labels);
    addPairs(lists[aliasesList], file.kind, rec.Aliases);
    // A refs row has one value, so the list is taken over directly and not paired with an id.
    lists[refsList].assign(rec.Refs.begin(), rec.Refs.end());
    addPairs(lists[supersedesList], file.id, rec.SupersededBy);
    title = &rec.Title;
    body = &rec.Body;
    // The issue row goes as well, in case the path was stored with the other kind before.
    if (ok = putNote(r, file, rec, isFresh); ok) ok = dropNode(r, file, issueNodes, isFresh);
  } else {
    const issue::Issue& rec = *d.issue;
    addPairs(lists[labelsList], file.kind, rec.Labels);
    addPairs(lists[aliasesList], file.kind, rec.Aliases);
    addPairs(lists[depsList], file.id, rec.Deps);
    addPairs(lists[relatedList], file.id, rec.Related);
    title = &rec.Title;
    body = &rec.Body;
    if (ok = putIssue(r, file, rec, isFresh); ok) ok = dropNode(r, file, noteNodes, isFresh);
  }
  if (!ok) return Fail(ok.error());
  // The kind matters only when there is a title; for a file with findings putFTS ignores it.
  std::string_view kind = d.note ? noteNodes.kind : issueNodes.kind;
  if (auto put = putFTS(r, file, rowid, kind, title, body, isFresh); !put) return Fail(put.error());
  // Empty lists go through putList too. A file that has become clean has no claims here, so one
  // stored claim compares as 4 / 4 against 0 / 3 and is deleted.
  for (int t = 0; t < listCount; t++)
    if (auto put = putList(r, file, *listTables[t], lists[t], isFresh); !put) return Fail(put.error());
  return false;
}

Result<> forget(refresher& r, std::string_view path, bool isKnown) {
  auto fail = [&](const Error& err) { return Fail(Wrap(err, "drop " + std::string(path) + " from index")); };
  // The full-text row is found through the files row, so it goes first.
  if (isKnown)
    if (auto ok = r.tx.Exec("DELETE FROM fts WHERE rowid = (SELECT rowid FROM files WHERE path = ?)", path); !ok)
      return fail(ok.error());
  // Built once, at the first call. SQL cannot bind a table name, so it is joined into the text
  // from the fixed rowTables, while the path is still bound as a value.
  static const auto deletes = [] {
    std::array<std::string, rowTables.size()> out;
    for (std::size_t i = 0; i < rowTables.size(); i++)
      out[i] = "DELETE FROM " + std::string(rowTables[i]) + " WHERE path = ?";
    return out;
  }();
  for (const auto& sql : deletes)
    if (auto ok = r.tx.Exec(sql, path); !ok) return fail(ok.error());
  return {};
}

// The NUL keeps the borders of the parts: ab with c and a with bc would otherwise give the same
// key.
std::string claimKey(std::string_view path, std::string_view kind, std::string_view name, tree::ParseState parse) {
  std::string key(path);
  for (std::string_view part : {kind, name, parseStateName(parse)}) (key += '\0') += part;
  return key;
}

Result<std::vector<std::string>> storedWalkClaims(refresher& r) {
  auto fail = [](const Error& err) { return Fail(Wrap(err, "read the claims of left-out files")); };
  auto rows = r.tx.Query("SELECT path, kind, name, parse FROM claims WHERE path NOT IN (SELECT path FROM files)");
  if (!rows) return fail(rows.error());
  std::vector<std::string> keys;
  for (;;) {
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) break;
    // The stored state name goes into the key as stored.
    std::string key = rows->Text(0);
    // Has to join the columns just as claimKey does, or equal claims would compare as different.
    for (int col = 1; col < 4; col++) (key += '\0') += rows->Text(col);
    keys.push_back(std::move(key));
  }
  // The query sets no order, so sorting is what makes the keys comparable with those of
  // walkClaimKeys.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Duplicates are kept, so the later comparison also notices a change in how often a claim occurs.
std::vector<std::string> walkClaimKeys(const refresher& r) {
  std::vector<std::string> keys;
  keys.reserve(r.walkClaims.size());
  for (const auto& c : r.walkClaims) keys.push_back(claimKey(c.path, c.kind, c.name, c.parse));
  std::sort(keys.begin(), keys.end());
  return keys;
}

Result<bool> replaceWalkClaims(refresher& r) {
  // The old keys must be read before the delete below, which removes the very rows they come from.
  auto stored = storedWalkClaims(r);
  if (!stored) return Fail(stored.error());
  if (auto ok = r.tx.Exec("DELETE FROM claims WHERE path NOT IN (SELECT path FROM files)"); !ok)
    return Fail(Wrap(ok.error(), "drop the claims of left-out files from index"));
  // The claims are written again even when nothing changed; only the answer depends on the
  // comparison.
  for (const auto& c : r.walkClaims)
    if (auto ok = r.tx.Exec(insertClaimSQL, c.path, c.kind, c.name, parseStateName(c.parse)); !ok)
      return Fail(Wrap(ok.error(), "index " + c.path));
  return *stored != walkClaimKeys(r);
}

}  // namespace dornic::index
