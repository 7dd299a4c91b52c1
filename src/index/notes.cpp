/*
 * Answers questions about Notes from the SQLite index. The listing and search functions work in
 * two steps inside one snapshot: a statement picks the ids in the wanted order, then noteList
 * turns them into whole entries without changing that order. Resolution follows the same path,
 * with an id looked up from the user's argument in place of the list. Retired subtrees are left
 * out by putting the recursive hiddenNotes clause in front of a statement, so it has to come first
 * in the SQL text. Rows marked excluded are filtered by the statements themselves, not afterwards.
 */
#include "index/notes.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "index/index.h"
#include "index/resolve.h"
#include "index/search.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"
#include "tree/errors.h"

namespace dornic::index {

using platform::Fail;

namespace {

// The Notes that are retired or lie below a retired Note, following parent
// ids through the usable Notes.
constexpr std::string_view hiddenNotes =
    "WITH RECURSIVE hidden(id) AS (SELECT id FROM notes WHERE retired = 1 AND excluded = 0\n\t\t"
    "UNION SELECT notes.id FROM notes JOIN hidden ON notes.parent = hidden.id WHERE notes.excluded = 0)\n\t";

// Runs read in a snapshot and answers what it produced.
template <class T, class Read>
Result<T> inSnapshot(Index& ix, Read read) {
  // The snapshot body reports only success or failure, so the value leaves through out. T must be
  // default constructible, and out is assigned only after read has succeeded.
  T out{};
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto got = read(q);
    if (!got) return Fail(got.error());
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}


// noteList fails for an id without a usable row instead of answering a shorter list, so front()
// always has an entry here.
Result<NoteEntry> resolveNoteIn(Index& ix, sqlite::Conn& q, std::string_view arg) {
  auto id = resolveID(ix, q, noteNodes, arg);
  if (!id) return Fail(id.error());
  auto got = noteList(ix, q, {*id});
  if (!got) return Fail(got.error());
  return std::move(got->front());
}

// Simple case folding; ASCII text, by far the most common, without a trip
// through ICU (on ASCII the folding is the ASCII lower case).
std::string fold(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and never
  // compare as 0x80 or more.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return platform::SimpleFold(text);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The part of a title before its first ":", or all of it.
std::string_view beforeColon(std::string_view title) { return title.substr(0, title.find(':')); }

}  // namespace

// The SQL text and args grow side by side, and args must keep the order of the placeholders: the
// match expression, the kind, then a kind and a label for each required label. Two labels make six
// arguments.
Result<std::vector<NoteEntry>> searchNotes(Index& ix, std::string_view text, const std::vector<std::string>& labels,
                                           bool isRetiredIncluded, expressionFunc expr) {
  auto words = splitWords(text);
  if (words.empty()) return std::vector<NoteEntry>();
  std::string sql = isRetiredIncluded ? "" : std::string(hiddenNotes);
  sql +=
      "SELECT notes.id FROM fts JOIN notes ON notes.path = fts.path\n\t\tWHERE fts MATCH ? AND fts.kind = ? AND "
      "notes.excluded = 0";
  if (!isRetiredIncluded) sql += " AND notes.id NOT IN (SELECT id FROM hidden)";
  std::vector<Arg> args = {expr(words), std::string("note")};
  for (const std::string& label : labels) {
    // One EXISTS for each label makes a Note carry all of them. It also keeps one row per Note,
    // where a join on labels could repeat it.
    sql += "\n\t\tAND EXISTS (SELECT 1 FROM labels WHERE labels.path = notes.path AND labels.kind = ? AND labels.label = ?)";
    args.emplace_back(std::string("note"));
    args.emplace_back(label);
  }
  // The better match has the smaller rank; equal ranks fall back to the id, so the order is
  // repeatable.
  sql += "\n\t\tORDER BY fts.rank, notes.id";
  return inSnapshot<std::vector<NoteEntry>>(ix, [&](sqlite::Conn& q) -> Result<std::vector<NoteEntry>> {
    auto ids = strings(q, sql, args);
    if (!ids) return Fail(queryError(ix, ids.error()));
    return noteList(ix, q, *ids);
  });
}

std::string TitleMatchesError::Message() const {
  return fmt::format("id {} {}: it matches several Notes: {}", platform::Quote(Arg), tree::ErrNotFound.Message(),
                     fmt::join(IDs, ", "));
}

bool TitleMatchesError::Answers(const Error& target) const { return target == tree::ErrNotFound; }

// nullopt means that no usable row has the id, an excluded row included; a failed read is an error
// instead. The lists are keyed by path, so the row has to be read first.
Result<std::optional<NoteEntry>> readNote(Index& ix, sqlite::Conn& q, std::string_view id) {
  auto fail = [&](const Error& err) {
    return Fail(readError(ix, "read Note " + platform::Quote(id), err));
  };
  NoteEntry n;
  {
    // Read in a block of its own, so that rows is gone before the list statements run on the same
    // connection.
    auto rows = q.Query("SELECT id, path, parent, title, retired FROM notes\n\t\tWHERE id = ? AND excluded = 0", id);
    if (!rows) return fail(rows.error());
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) return std::optional<NoteEntry>();
    n.ID = rows->Text(0);
    n.Path = rows->Text(1);
    n.ParentID = rows->Text(2);
    n.Title = rows->Text(3);
    n.IsRetired = rows->Int(4) != 0;
  }
  // Inside this function the name hides the function noteList. The field member says which vector
  // of the entry a statement fills, and isKinded whether its SQL has a second placeholder, for the
  // kind.
  struct noteList {
    std::string_view sql;
    bool isKinded;
    std::vector<std::string> NoteEntry::* field;
  };
  // The same four lists are read by readNotes with other SQL. A list changed in only one place
  // would make an entry depend on how many ids were asked for.
  static constexpr noteList lists[] = {
      {"SELECT label FROM labels WHERE path = ? AND kind = ? ORDER BY rowid", true, &NoteEntry::Labels},
      {"SELECT ref FROM refs WHERE path = ? ORDER BY rowid", false, &NoteEntry::Refs},
      {"SELECT alias FROM aliases WHERE path = ? AND kind = ? ORDER BY rowid", true, &NoteEntry::Aliases},
      {"SELECT to_id FROM supersedes WHERE path = ? ORDER BY rowid", false, &NoteEntry::SupersededBy},
  };
  for (const noteList& l : lists) {
    auto got = l.isKinded ? strings(q, l.sql, n.Path, "note") : strings(q, l.sql, n.Path);
    if (!got) return Fail(queryError(ix, got.error()));
    n.*l.field = std::move(*got);
  }
  return std::optional<NoteEntry>(std::move(n));
}

namespace {

Error noteNotFound(std::string_view id) {
  return platform::Wrapped(fmt::format("Note id {} {}", platform::Quote(id), tree::ErrNotFound.Message()),
                           {tree::ErrNotFound});
}

// The entries of several ids at once: one statement for the rows and one
// for each list, whatever the number of Notes.
Result<std::vector<NoteEntry>> readNotes(Index& ix, sqlite::Conn& q, const std::vector<std::string>& ids) {
  auto fail = [&](const Error& err) { return Fail(readError(ix, "read Notes", err)); };
  // All ids travel as one JSON array in a single bound argument, so the statement stays the same
  // for any number of them. IN promises no row order and gives one row for a repeated id; the last
  // loop restores both.
  auto idList = jsonList(ids);
  if (!idList) return fail(idList.error());
  std::vector<NoteEntry> read;
  auto rows = eachRow(q,
                      "SELECT id, path, parent, title, retired FROM notes\n\t\t"
                      "WHERE excluded = 0 AND id IN (SELECT value FROM json_each(?))",
                      {*idList}, [&](sqlite3_stmt* row) -> Result<> {
                        NoteEntry& n = read.emplace_back();
                        // These assignments copy the text, which is needed because SQLite keeps
                        // column memory valid only until the statement steps on.
                        n.ID = columnView(row, 0);
                        n.Path = columnView(row, 1);
                        n.ParentID = columnView(row, 2);
                        n.Title = columnView(row, 3);
                        n.IsRetired = sqlite3_column_int(row, 4) != 0;
                        return {};
                      });
  if (!rows) return fail(rows.error());
  // Usable ids are unique, and the entries no longer move.
  std::unordered_map<std::string_view, NoteEntry*> byPath, byID;
  // The keys are views into the strings of read, so neither the entries nor their Path and ID may
  // change while the maps are in use.
  for (NoteEntry& n : read) {
    byPath.emplace(n.Path, &n);
    byID.emplace(n.ID, &n);
  }
  std::vector<std::string> paths;
  paths.reserve(read.size());
  for (const NoteEntry& n : read) paths.push_back(n.Path);
  auto pathList = jsonList(paths);
  if (!pathList) return fail(pathList.error());
  struct noteList {
    std::string_view sql;
    std::vector<std::string> NoteEntry::* field;
  };
  static constexpr noteList lists[] = {
      {"SELECT path, label FROM labels WHERE kind = 'note' AND path IN (SELECT value FROM json_each(?)) ORDER BY rowid",
       &NoteEntry::Labels},
      {"SELECT path, ref FROM refs WHERE path IN (SELECT value FROM json_each(?)) ORDER BY rowid", &NoteEntry::Refs},
      {"SELECT path, alias FROM aliases WHERE kind = 'note' AND path IN (SELECT value FROM json_each(?)) ORDER BY "
       "rowid",
       &NoteEntry::Aliases},
      {"SELECT path, to_id FROM supersedes WHERE path IN (SELECT value FROM json_each(?)) ORDER BY rowid",
       &NoteEntry::SupersededBy},
  };
  for (const noteList& l : lists) {
    // Rows of different Notes may come interleaved, but by rowid overall, so each Note's own
    // values are still appended in rowid order.
    auto ok = eachRow(q, l.sql, {*pathList}, [&](sqlite3_stmt* row) -> Result<> {
      if (auto it = byPath.find(columnView(row, 0)); it != byPath.end())
        (it->second->*l.field).emplace_back(columnView(row, 1));
      return {};
    });
    if (!ok) return Fail(queryError(ix, ok.error()));
  }
  std::vector<NoteEntry> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    auto it = byID.find(id);
    if (it == byID.end()) return Fail(noteNotFound(id));
    // Copied, not moved, because ids may repeat: for a, b, a there are two entries in read and
    // three in out, and a move would leave the last one empty.
    out.push_back(*it->second);
  }
  return out;
}

}  // namespace

// Empty ids give an empty list without a statement. The loop therefore runs at most once, and both
// ways fail as a whole on the first id that is not found.
Result<std::vector<NoteEntry>> noteList(Index& ix, sqlite::Conn& q, const std::vector<std::string>& ids) {
  if (ids.size() > 1) return readNotes(ix, q, ids);
  std::vector<NoteEntry> out;
  for (const std::string& id : ids) {
    auto n = readNote(ix, q, id);
    if (!n) return Fail(n.error());
    if (!*n) return Fail(noteNotFound(id));
    out.push_back(std::move(**n));
  }
  return out;
}

Result<std::vector<NoteEntry>> Notes(Index& ix, bool isRetiredIncluded) {
  // If a is retired, b has parent a and c has parent b, all three are hidden. The clause uses
  // UNION, which drops ids already found, so the recursion ends even when parent ids form a
  // circle.
  std::string sql = isRetiredIncluded ? "SELECT id FROM notes WHERE excluded = 0 ORDER BY path"
                                      : std::string(hiddenNotes) +
                                            "SELECT id FROM notes WHERE excluded = 0 AND id NOT IN (SELECT id FROM "
                                            "hidden) ORDER BY path";
  return inSnapshot<std::vector<NoteEntry>>(ix, [&](sqlite::Conn& q) -> Result<std::vector<NoteEntry>> {
    auto ids = strings(q, sql);
    if (!ids) return Fail(queryError(ix, ids.error()));
    return noteList(ix, q, *ids);
  });
}

Result<std::optional<NoteEntry>> Note(Index& ix, std::string_view id) {
  return inSnapshot<std::optional<NoteEntry>>(ix, [&](sqlite::Conn& q) { return readNote(ix, q, id); });
}

Result<NoteEntry> ResolveNote(Index& ix, std::string_view arg) {
  return inSnapshot<NoteEntry>(ix, [&](sqlite::Conn& q) { return resolveNoteIn(ix, q, arg); });
}

// Tries whole titles, then the parts before the colon, then the slug, and stops at the first rule
// that matches. With the titles "Cache" and "Cache: sizes", the argument "cache" gives only the
// first Note; with "Cache: sizes" and "Cache: keys" it gives both.
Result<std::vector<std::string>> noteTitleMatches(Index& ix, sqlite::Conn& q, std::string_view arg) {
  std::string_view typed = trimSpace(arg);
  // A blank argument skips the titles, since it would equal an empty title or the empty part
  // before a leading colon.
  if (!typed.empty()) {
    auto rows = q.Query("SELECT id, title FROM notes WHERE excluded = 0 ORDER BY id");
    if (!rows) return Fail(readError(ix, "read Note titles", rows.error()));
    // Simple folding maps each code point to one code point and never makes
    // white space or a colon, so trimming and cutting at the colon may follow
    // the folding: each title is folded once for both rules.
    std::vector<std::pair<std::string, std::string>> titles;  // id, folded title
    for (;;) {
      auto more = rows->Next();
      if (!more) return Fail(readError(ix, "read Note titles", more.error()));
      if (!*more) break;
      titles.emplace_back(rows->Text(0), fold(rows->Text(1)));
    }
    std::string want = fold(typed);
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto part : {+[](std::string_view t) { return t; }, +[](std::string_view t) { return beforeColon(t); }}) {
      std::vector<std::string> ids;
      for (const auto& [id, title] : titles)
        if (trimSpace(part(title)) == want) ids.push_back(id);
      if (!ids.empty()) return ids;
    }
  }
  std::string slug = noteSlug(arg);
  if (slug.empty() || slug == tree::NormalizeArg(arg)) return std::vector<std::string>();
  auto id = tree::ResolveIn(snapshotNames(ix, q, noteNodes), slug);
  if (id) return std::vector<std::string>{*id};
  // A slug that is an ambiguous prefix is answered with all its candidates, which
  // ResolveNoteByTitle reports like several matching titles.
  if (auto* amb = platform::As<tree::AmbiguousError>(id.error())) return amb->Candidates;
  // Not found and duplicate count as no match here; other errors, such as a failed read, are
  // passed on.
  if (!platform::Is(id.error(), tree::ErrNotFound) && !platform::Is(id.error(), tree::ErrDuplicate))
    return Fail(id.error());
  return std::vector<std::string>();
}

Result<NoteEntry> ResolveNoteByTitle(Index& ix, std::string_view arg) {
  auto first = ResolveNote(ix, arg);
  // Only a plain tree::NotFoundError leads on to the titles; a success or another error is
  // returned at once. first is kept because its error is the answer when no title or slug matches
  // either.
  if (first || dynamic_cast<const tree::NotFoundError*>(first.error().Value()) == nullptr) return first;
  return inSnapshot<NoteEntry>(ix, [&](sqlite::Conn& q) -> Result<NoteEntry> {
    auto ids = noteTitleMatches(ix, q, arg);
    if (!ids) return Fail(ids.error());
    if (ids->empty()) return Fail(first.error());
    if (ids->size() > 1) return Fail(Error::Make<TitleMatchesError>(std::string(arg), std::move(*ids)));
    auto got = noteList(ix, q, *ids);
    if (!got) return Fail(got.error());
    return std::move(got->front());
  });
}

Result<std::vector<NoteEntry>> SearchNotes(Index& ix, std::string_view text, const std::vector<std::string>& labels,
                                           bool isRetiredIncluded) {
  return searchNotes(ix, text, labels, isRetiredIncluded, matchExpression);
}

Result<std::vector<NoteEntry>> SearchNotesAnyWord(Index& ix, std::string_view text,
                                                  const std::vector<std::string>& labels, bool isRetiredIncluded) {
  return searchNotes(ix, text, labels, isRetiredIncluded, anyMatchExpression);
}

Result<std::vector<NoteRef>> NoteRefs(Index& ix) {
  // The join starts from refs, so a Note without Refs adds nothing, and one with three Refs gives
  // three rows.
  std::string sql = std::string(hiddenNotes) +
                    "SELECT notes.id, refs.ref FROM refs JOIN notes ON notes.path = refs.path\n\t\tWHERE "
                    "notes.excluded = 0 AND notes.id NOT IN (SELECT id FROM hidden)\n\t\tORDER BY notes.path, "
                    "refs.rowid";
  return inSnapshot<std::vector<NoteRef>>(ix, [&](sqlite::Conn& q) -> Result<std::vector<NoteRef>> {
    auto rows = q.Query(sql);
    if (!rows) return Fail(queryError(ix, rows.error()));
    std::vector<NoteRef> out;
    for (;;) {
      auto more = rows->Next();
      if (!more) return Fail(queryError(ix, more.error()));
      if (!*more) return out;
      out.push_back({rows->Text(0), rows->Text(1)});
    }
  });
}

std::string noteSlug(std::string_view arg) {
  std::string lower = platform::SimpleLower(arg);
  std::string out;
  bool gap = false;
  for (char c : lower) {
    // The test is made byte by byte, so both bytes of a letter like "ü" fall outside the ranges
    // and form one gap: "für" becomes "f-r".
    bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = true;
      continue;
    }
    // A gap is written only when a kept character follows and something stands before it, so no
    // dash begins or ends the slug: "  C++ & Go!" becomes "c-go".
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace dornic::index
