#pragma once
// The Knowledge Notes of the store as the index holds them: all Notes in
// path order with retired subtrees hidden unless asked for, one Note by id,
// resolution of a user's argument by id, alias or unique id prefix and, for
// showing Notes, by title or by a slug of the typed words, the Note search
// with required labels, and every Ref of the visible Notes. A Note is
// hidden when it is retired or its parent is hidden. Rows left out by
// membership are never seen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/query.h"
#include "index/search.h"
#include "platform/error.h"

namespace dornic::index {

// One usable Note; lists in file order.
struct NoteEntry {
  std::string ID;
  std::string Path;  // working-tree relative, slash form
  std::string ParentID;
  std::string Title;
  std::vector<std::string> Labels, Refs, Aliases;
  bool IsRetired = false;
  std::vector<std::string> SupersededBy;

  bool operator==(const NoteEntry&) const = default;
};

// One Ref of a visible Note, as written (path or path#symbol).
struct NoteRef {
  std::string NoteID;
  std::string Ref;
  bool operator==(const NoteRef&) const = default;
};

// A title or slug that matches several Notes: "id %q not found: it matches
// several Notes: a, b". Answers to tree::ErrNotFound, but is no
// tree::NotFoundError.
class TitleMatchesError : public platform::ErrorValue {
 public:
  TitleMatchesError(std::string arg, std::vector<std::string> ids) : Arg(std::move(arg)), IDs(std::move(ids)) {}
  std::string Message() const override;
  bool Answers(const Error& target) const override;
  std::string Arg;
  std::vector<std::string> IDs;
};

// Every usable Note in byte order of its path; hidden Notes only when
// isRetiredIncluded.
Result<std::vector<NoteEntry>> Notes(Index& ix, bool isRetiredIncluded);
// The usable Note whose id is exactly id; nullopt when none.
Result<std::optional<NoteEntry>> Note(Index& ix, std::string_view id);
// The Note arg names by id, alias or unique id prefix.
Result<NoteEntry> ResolveNote(Index& ix, std::string_view arg);
// ResolveNote; when nothing matches (a plain tree::NotFoundError), the Note
// whose trimmed title, or the part of it before its first ":", equals the
// trimmed arg under simple case folding ("STRASSE" does not match
// "Straße"), retired Notes included; when no title matches, the Note that
// the slug of arg names, tried only when the slug differs from the
// normalised arg. Nothing found answers ResolveNote's error; several
// matches a TitleMatchesError.
Result<NoteEntry> ResolveNoteByTitle(Index& ix, std::string_view arg);
// The Notes that hold every word (any word) of text in id, title or body
// and carry every label, best first; text without a word finds nothing and
// reads nothing.
Result<std::vector<NoteEntry>> SearchNotes(Index& ix, std::string_view text, const std::vector<std::string>& labels,
                                           bool isRetiredIncluded);
Result<std::vector<NoteEntry>> SearchNotesAnyWord(Index& ix, std::string_view text,
                                                  const std::vector<std::string>& labels, bool isRetiredIncluded);
// The search of both: expr builds the full-text match expression of the
// words of text.
Result<std::vector<NoteEntry>> searchNotes(Index& ix, std::string_view text, const std::vector<std::string>& labels,
                                           bool isRetiredIncluded, expressionFunc expr);
// Every Ref of every visible Note, by path and then file order.
Result<std::vector<NoteRef>> NoteRefs(Index& ix);

Result<std::optional<NoteEntry>> readNote(Index& ix, sqlite::Conn& q, std::string_view id);
// The entries of ids in their order; an id without a usable row fails with
// "Note id %q not found" (answers to tree::ErrNotFound).
Result<std::vector<NoteEntry>> noteList(Index& ix, sqlite::Conn& q, const std::vector<std::string>& ids);
Result<std::vector<std::string>> noteTitleMatches(Index& ix, sqlite::Conn& q, std::string_view arg);
// arg in lower case with only a-z and 0-9 kept, every run of anything else
// between two kept characters one "-": "Über: the API (v2)" is
// "ber-the-api-v2".
std::string noteSlug(std::string_view arg);

}  // namespace dornic::index
