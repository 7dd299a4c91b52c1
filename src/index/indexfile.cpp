#include "index/indexfile.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "diagnose/finding.h"
#include "index/schema.h"
#include "platform/rfc3339.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

constexpr std::string_view insertClaimSQL = "INSERT INTO claims (path, kind, name, parse) VALUES (?, ?, ?, ?)";

std::string category(const config::Config& cfg, std::string_view status) {
  for (const auto& s : cfg.Statuses)
    if (s.Name == status) return std::string(config::CategoryName(s.Category));
  return "";
}

std::string timeText(const issue::Timestamp& t) { return t ? platform::FormatRFC3339(*t) : ""; }

// The message of a node file that cannot be read: the file's path relative
// to the working tree, the cause without the root, and what to do.
Error unreadableError(const refresher& r, const foundFile& file, const Error& err) {
  std::string cause = err.Message();
  std::string rootPrefix = r.worktreeRoot + "/";
  for (std::size_t at; (at = cause.find(rootPrefix)) != std::string::npos;) cause.erase(at, rootPrefix.size());
  return platform::Wrapped(file.path + ": " + cause +
                               "; make the file readable or move it out of the store, then run the command again",
                           {err});
}

// Runs one statement of a file's rows; failures name the file.
template <class... Args>
Result<> run(refresher& r, const foundFile& file, std::string_view sql, const Args&... args) {
  if (auto ok = r.tx.Exec(sql, args...); !ok) return Fail(Wrap(ok.error(), "index " + file.path));
  return {};
}

Result<> sharedListStatements(refresher& r, const foundFile& file, const std::vector<std::string>& labels,
                              const std::vector<std::string>& aliases) {
  for (const auto& l : labels)
    if (auto ok = run(r, file, "INSERT INTO labels (path, kind, label) VALUES (?, ?, ?)", file.path, file.kind, l); !ok)
      return ok;
  for (const auto& a : aliases)
    if (auto ok = run(r, file, "INSERT INTO aliases (path, kind, alias) VALUES (?, ?, ?)", file.path, file.kind, a);
        !ok)
      return ok;
  return {};
}

Result<> insertLinks(refresher& r, const foundFile& file, std::string_view sql, const std::vector<std::string>& to) {
  for (const auto& t : to)
    if (auto ok = run(r, file, sql, file.path, file.id, t); !ok) return ok;
  return {};
}

}  // namespace

std::string_view parseStateName(tree::ParseState s) {
  int i = static_cast<int>(s);
  return i >= 1 && i <= 3 ? parseStateNames[i - 1] : std::string_view();
}

tree::ParseState parseStateOf(std::string_view name) {
  for (std::size_t i = 0; i < parseStateNames.size(); i++)
    if (parseStateNames[i] == name) return static_cast<tree::ParseState>(i + 1);
  return static_cast<tree::ParseState>(0);
}

std::string encodeProblems(const std::vector<diagnose::Finding>& findings) {
  auto arr = nlohmann::ordered_json::array();
  for (const auto& f : findings)
    arr.push_back({{"path", f.Path}, {"line", f.Line}, {"code", f.Code}, {"message", f.Message}});
  return arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::vector<diagnose::Finding>> decodeProblems(std::string_view json) {
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return Fail(platform::New("not a JSON array of findings"));
  std::vector<diagnose::Finding> out;
  for (const auto& f : doc) {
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
    if (platform::Is(data.error(), platform::ErrNotExist)) {
      out.isGone = true;
      return out;
    }
    Error refusal = diagnose::ReadRefusal(data.error());
    if (!refusal) {
      out.err = unreadableError(r, file, data.error());
      return out;
    }
    out.findings = {{file.path, 0, diagnose::KindNotRegular, refusal.Message()}};
    out.parse = tree::UnreadFile;
    return out;
  }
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
  if (file.kind == noteNodes.kind)
    out.note = take(r.notes.Decode(file.path, *data));
  else
    out.issue = take(r.issues.Decode(file.path, *data));
  return out;
}

Result<bool> indexFile(refresher& r, const foundFile& file, bool isKnown, const fileReading* preRead) {
  if (!r.isSchemaNew)
    if (auto ok = forget(r, file.path, isKnown); !ok) return Fail(ok.error());
  fileReading readNow;
  if (preRead == nullptr) {
    readNow = readIndexedFile(r, file);
    preRead = &readNow;
  }
  const fileReading& d = *preRead;
  if (d.isGone) return true;
  if (d.err) return Fail(d.err);

  std::optional<std::string> problems;
  if (!d.findings.empty()) {
    problems = encodeProblems(d.findings);
    r.warnings.insert(r.warnings.end(), d.findings.begin(), d.findings.end());
  }
  if (auto ok = r.tx.Exec(
          "INSERT INTO files (path, kind, size, mtime, ctime, identity, refreshed, problems, etag)\n"
          "\t\t\tVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          file.path, file.kind, file.size, file.mtime, file.ctime, file.identity, r.refreshed, problems, d.etag);
      !ok)
    return Fail(Wrap(ok.error(), "index " + file.path));
  std::int64_t rowid = sqlite3_last_insert_rowid(r.tx.Handle());
  r.files[file.path] = {file.size, file.mtime, file.ctime, file.identity, r.refreshed, problems, d.etag};

  Result<> ok;
  if (!d.findings.empty()) {
    std::vector<std::string> names{file.id};
    names.insert(names.end(), d.aliases.begin(), d.aliases.end());
    ok = insertClaims(r, file, names, d.parse);
  } else if (d.note) {
    ok = insertNote(r, file, rowid, *d.note);
  } else {
    ok = insertIssue(r, file, rowid, *d.issue);
  }
  if (!ok) return Fail(ok.error());
  return false;
}

Result<> forget(refresher& r, std::string_view path, bool isKnown) {
  auto fail = [&](const Error& err) { return Fail(Wrap(err, "drop " + std::string(path) + " from index")); };
  // The full-text row is found through the files row, so it goes first.
  if (isKnown)
    if (auto ok = r.tx.Exec("DELETE FROM fts WHERE rowid = (SELECT rowid FROM files WHERE path = ?)", path); !ok)
      return fail(ok.error());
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

namespace {

// The rows every node file has: its full-text row (sharing the files row's
// rowid), its labels and its aliases.
template <class Record>
Result<> insertShared(refresher& r, const foundFile& file, std::int64_t rowid, std::string_view kind,
                      const Record& rec) {
  if (auto ok = run(r, file, "INSERT INTO fts (rowid, path, kind, id, title, body) VALUES (?, ?, ?, ?, ?, ?)", rowid,
                    file.path, kind, file.id, rec.Title, rec.Body);
      !ok)
    return ok;
  return sharedListStatements(r, file, rec.Labels, rec.Aliases);
}

}  // namespace

Result<> insertIssue(refresher& r, const foundFile& file, std::int64_t rowid, const issue::Issue& rec) {
  if (auto ok = run(r, file,
                    "INSERT INTO issues (path, id, parent, status, category, type, priority, plan, created,\n"
                    "\t\t\tclosed, reason, title, standing) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    file.path, file.id, file.parentID, rec.Status, category(r.config, rec.Status), rec.Type,
                    rec.Priority, rec.Plan, timeText(rec.Created), timeText(rec.Closed), rec.Reason, rec.Title,
                    std::int64_t{rec.IsStanding});
      !ok)
    return ok;
  if (auto ok = insertShared(r, file, rowid, issueNodes.kind, rec); !ok) return ok;
  if (auto ok = insertLinks(r, file, "INSERT INTO deps (path, from_id, to_id) VALUES (?, ?, ?)", rec.Deps); !ok)
    return ok;
  return insertLinks(r, file, "INSERT INTO related (path, from_id, to_id) VALUES (?, ?, ?)", rec.Related);
}

Result<> insertNote(refresher& r, const foundFile& file, std::int64_t rowid, const knowledge::Note& rec) {
  if (auto ok = run(r, file, "INSERT INTO notes (path, id, parent, title, retired) VALUES (?, ?, ?, ?, ?)",
                    file.path, file.id, file.parentID, rec.Title, std::int64_t{rec.IsRetired});
      !ok)
    return ok;
  if (auto ok = insertShared(r, file, rowid, noteNodes.kind, rec); !ok) return ok;
  for (const auto& ref : rec.Refs)
    if (auto ok = run(r, file, "INSERT INTO refs (path, ref) VALUES (?, ?)", file.path, ref); !ok) return ok;
  return insertLinks(r, file, "INSERT INTO supersedes (path, from_id, to_id) VALUES (?, ?, ?)", rec.SupersededBy);
}

Result<> insertClaims(refresher& r, const foundFile& file, const std::vector<std::string>& names,
                      tree::ParseState parse) {
  for (const auto& name : names)
    if (auto ok = run(r, file, insertClaimSQL, file.path, file.kind, name, parseStateName(parse)); !ok) return ok;
  return {};
}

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
    for (int col = 1; col < 4; col++) (key += '\0') += rows->Text(col);
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> walkClaimKeys(const refresher& r) {
  std::vector<std::string> keys;
  keys.reserve(r.walkClaims.size());
  for (const auto& c : r.walkClaims) keys.push_back(claimKey(c.path, c.kind, c.name, c.parse));
  std::sort(keys.begin(), keys.end());
  return keys;
}

Result<bool> replaceWalkClaims(refresher& r) {
  auto stored = storedWalkClaims(r);
  if (!stored) return Fail(stored.error());
  if (auto ok = r.tx.Exec("DELETE FROM claims WHERE path NOT IN (SELECT path FROM files)"); !ok)
    return Fail(Wrap(ok.error(), "drop the claims of left-out files from index"));
  for (const auto& c : r.walkClaims)
    if (auto ok = r.tx.Exec(insertClaimSQL, c.path, c.kind, c.name, parseStateName(c.parse)); !ok)
      return Fail(Wrap(ok.error(), "index " + c.path));
  return *stored != walkClaimKeys(r);
}

}  // namespace dornic::index
