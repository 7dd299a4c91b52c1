#pragma once
// The write side of Knowledge Notes: add, update, move and remove, each
// through a Notes kind of the node store bound afresh for the operation,
// with the Note catalog as resolver and the caller's sync hook (which the
// kind runs after a top-level create and after every edit, move and
// removal; its failure is only an effect of the write). New Refs are
// checked against the working tree before anything is written: a Ref into
// a git directory fails the write, a missing path is only a finding. A
// Note's superseded-by list is a reference list naming other Notes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/notes.h"
#include "knowledge/note.h"
#include "knowledge/refs.h"
#include "nodestore/kind.h"
#include "nodestore/move.h"
#include "nodestore/remove.h"
#include "ops/catalog.h"
#include "ops/create.h"
#include "ops/ops.h"
#include "ops/update.h"
#include "platform/error.h"
#include "reflist/reflist.h"
#include "store/store.h"

namespace dornic::ops {

struct NewNote {
  std::string ID{};
  std::string Parent{};  // a reference; empty for a top-level Note
  std::string Title{};
  std::vector<std::string> Labels{};
  std::vector<std::string> Refs{};  // path or path#symbol, stored as given
  TextSource Body{};                // absent: no body
};

// Absent values and empty lists leave that part of the Note alone.
struct NoteUpdate {
  std::optional<std::string> Title{};
  std::vector<std::string> AddLabels{}, RemoveLabels{};
  std::vector<std::string> AddRefs{}, RemoveRefs{};
  std::optional<bool> IsRetired{};
  std::vector<std::string> AddSuccessors{}, RemoveSuccessors{};
  std::optional<std::string> Body{};  // replaces the whole body
  std::vector<Replacement> Replacements{};
  std::vector<std::string> Appends{};

  bool editsSuccessors() const { return !AddSuccessors.empty() || !RemoveSuccessors.empty(); }
};

struct NoteWritten {
  nodestore::Written Written{};
  tree::Errors Problems{};  // Add only
  // One finding per new Ref that does not resolve in the working tree.
  std::vector<knowledge::Finding> Unresolved{};
};

class Notes {
 public:
  // On failure every field is empty.
  platform::Result<NoteWritten> Add(const NewNote& note) const;
  // Every failure of applying the update comes back in a ChangeError at the
  // Note's path.
  Answer<NoteWritten> Update(std::string_view ref, std::string_view ifMatch, const NoteUpdate& update) const;
  platform::Result<nodestore::MoveResult> Move(std::string_view ref, const nodestore::Destination& dest,
                                               std::string_view ifMatch) const;
  // Dependencies held by other nodes are never dropped.
  platform::Result<nodestore::RemoveResult> Remove(std::string_view ref, std::string_view ifMatch) const;

  // The successors after adding and removing the arguments, each against
  // the entries as they stand; removing one the list lacks changes nothing.
  static platform::Result<std::vector<std::string>> EditSuccessors(reflist::List list,
                                                                   const std::vector<std::string>& add,
                                                                   const std::vector<std::string>& remove,
                                                                   const std::vector<std::string>& current);

  nodestore::NoteKind kind() const;
  // The Ref findings of new Refs: a GitDirRefError for the first inside a
  // git directory; nothing read for no Refs.
  platform::Result<std::vector<knowledge::Finding>> checkNewRefs(const std::vector<std::string>& refs) const;
  // The successor list of the Note ref names, and that Note.
  struct successors {
    reflist::List list;
    index::NoteEntry holder;
  };
  Answer<std::optional<successors>> successorList(std::string_view ref) const;
  platform::Result<knowledge::Note> applyUpdate(const NoteUpdate& update, const knowledge::Note& rec,
                                                const std::optional<successors>& succ,
                                                std::vector<knowledge::Finding>& findings) const;

 private:
  friend Notes NewNotes(store::Store store, std::shared_ptr<NoteCatalog> catalog, nodestore::SyncFunc sync);
  Notes() = default;
  store::Store store_;
  std::shared_ptr<NoteCatalog> catalog_;
  nodestore::SyncFunc sync_;
};

// sync may be empty: no hook.
Notes NewNotes(store::Store store, std::shared_ptr<NoteCatalog> catalog, nodestore::SyncFunc sync);

// The names function of a Note listing: a text names the Note whose id it
// is, else the one Note that holds it as an alias; an alias held by several
// Notes names none.
reflist::NamesFunc NoteNames(const std::vector<index::NoteEntry>& notes);

// CR LF as LF; a blank text is the empty body, else a line feed, the text
// and a final line feed.
std::string noteBody(std::string_view text);

// The Refs' form check, the first failure answered.
platform::Result<> validateRefs(const std::vector<std::string>& refs);

// The Resolver of the Notes kind: the catalog's ResolveNote.
class noteResolver final : public nodestore::Resolver {
 public:
  explicit noteResolver(std::shared_ptr<NoteCatalog> catalog) : catalog(std::move(catalog)) {}
  platform::Result<nodestore::Target> Resolve(const std::string& ref) override;
  std::shared_ptr<NoteCatalog> catalog;
};

}  // namespace dornic::ops
