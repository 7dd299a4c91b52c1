/*
 * Carries out the Note writes by handing the node store callbacks that build or change the record.
 * Add checks its Refs before the store is called, while Update checks them inside the edit, on the
 * record as read. Successor edits also need the catalog, so Update prepares their list before the
 * edit and applyUpdate uses it there. Ref findings are no part of the record: they travel beside
 * it and join the answer at the end.
 */
#include "ops/notes.h"

#include <algorithm>
#include <map>
#include <set>

#include "edit/edit.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

Notes NewNotes(store::Store store, std::shared_ptr<NoteCatalog> catalog, nodestore::SyncFunc sync) {
  Notes n;
  n.store_ = std::move(store);
  n.catalog_ = std::move(catalog);
  n.sync_ = std::move(sync);
  return n;
}

Result<nodestore::Target> noteResolver::Resolve(const std::string& ref) {
  auto e = catalog->ResolveNote(ref);
  if (!e) return Fail(e.error());
  return nodestore::Target{e->ID, e->Path};
}

nodestore::NoteKind Notes::kind() const {
  auto k = nodestore::Notes(store_, std::make_shared<noteResolver>(catalog_));
  if (sync_) k = k.WithSync(sync_);
  return k;
}

reflist::NamesFunc NoteNames(const std::vector<index::NoteEntry>& notes) {
  // Shared pointers let copies of the returned function use one set and one map, which live on
  // after this call. The std::less<> comparison allows lookups by string_view without building a
  // string.
  auto ids = std::make_shared<std::set<std::string, std::less<>>>();
  // Alias to its holder; "" once a second Note holds it.
  auto aliases = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  for (const index::NoteEntry& n : notes) {
    ids->insert(n.ID);
    for (const std::string& a : n.Aliases) {
      auto [it, isNew] = aliases->emplace(a, n.ID);
      // When n1 and n2 both hold alias x, the second emplace inserts nothing, the holders differ
      // and x is cleared for good. One Note listing x twice keeps it, because the holder is the
      // same.
      if (!isNew && it->second != n.ID) it->second.clear();
    }
  }
  return [ids, aliases](std::string_view text) -> std::optional<std::string> {
    if (auto it = ids->find(text); it != ids->end()) return *it;
    if (auto it = aliases->find(text); it != aliases->end() && !it->second.empty()) return it->second;
    return std::nullopt;
  };
}

std::string noteBody(std::string_view text) {
  // Line ends are settled before the blank test and the final line feed: a, CR LF, b is stored as
  // LF, a, LF, b, LF.
  std::string body = edit::NormalizeNewlines(text);
  if (edit::IsBlank(body)) return "";
  return "\n" + edit::WithFinalNewline(body);
}

Result<> validateRefs(const std::vector<std::string>& refs) {
  for (const std::string& ref : refs)
    if (auto ok = knowledge::ValidateRef(ref); !ok) return ok;
  return {};
}

Result<std::vector<knowledge::Finding>> Notes::checkNewRefs(const std::vector<std::string>& refs) const {
  if (refs.empty()) return std::vector<knowledge::Finding>{};
  knowledge::NoteFile file;
  // Only the Refs are set, so the check covers the ones passed in and not others the Note may
  // already hold.
  file.Note.Refs = refs;
  auto findings = knowledge::Verify(nodestore::RefRepository(store_), {file});
  if (!findings) return Fail(findings.error());
  for (const knowledge::Finding& f : *findings)
    if (f.IsInGitDir) return Fail(platform::Error::Make<GitDirRefError>(f.Ref, f.Message));
  return std::move(*findings);
}

Result<NoteWritten> Notes::Add(const NewNote& note) const {
  // The form check comes first, so a malformed Ref is refused before Verify is called, and both
  // checks come before Create.
  if (auto ok = validateRefs(note.Refs); !ok) return Fail(ok.error());
  auto findings = checkNewRefs(note.Refs);
  if (!findings) return Fail(findings.error());
  auto created = kind().Create(note.ID, note.Parent, [&]() -> Result<knowledge::Note> {
    knowledge::Note rec;
    rec.Title = note.Title;
    // Labels pass through edit::List from an empty start, the same function an update uses; Refs
    // are taken over exactly as given.
    rec.Labels = edit::List({}, note.Labels, {});
    rec.Refs = note.Refs;
    if (note.Body) {
      // The body source is called inside the callback, so a failed Ref check above returns without
      // asking for the text.
      auto text = note.Body();
      if (!text) return Fail(text.error());
      rec.Body = noteBody(*text);
    }
    return rec;
  });
  if (!created) return Fail(created.error());
  return NoteWritten{std::move(created->Written), std::move(created->Problems), std::move(*findings)};
}

Answer<std::optional<Notes::successors>> Notes::successorList(std::string_view ref) const {
  auto holder = catalog_->ResolveNote(std::string(ref));
  if (!holder) return {{}, holder.error()};
  // Retired Notes are listed too, so that a successor entry naming one by id or alias is still
  // recognised.
  auto listed = catalog_->Notes(true);
  // The Note is already resolved here, so it goes back beside the error and lets Update name it in
  // its answer.
  if (!listed) return {successors{{}, *holder}, listed.error()};
  // The entries start empty because EditSuccessors sets them before each use. The resolver holds
  // its own catalog pointer, and the null at the end means no cycle finder.
  reflist::List list{
      holder->ID,
      {},
      [catalog = catalog_](const std::string& arg) -> Result<std::string> {
        auto e = catalog->ResolveNote(arg);
        if (!e) return Fail(e.error());
        return e->ID;
      },
      NoteNames(*listed),
      nullptr,
  };
  return {successors{std::move(list), std::move(*holder)}, {}};
}

Result<std::vector<std::string>> Notes::EditSuccessors(reflist::List list, const std::vector<std::string>& add,
                                                       const std::vector<std::string>& remove,
                                                       const std::vector<std::string>& current) {
  std::vector<std::string> entries = current;
  for (const std::string& arg : add) {
    // Set anew each round so that an argument is judged against what earlier ones left: from [a],
    // adding b twice offers [a] and then [a, b], which lets the repeat be seen as present.
    list.Entries = entries;
    auto added = list.Add(arg);
    if (!added) return Fail(added.error());
    if (!added->IsPresent) entries.push_back(added->ID);
  }
  // Removals follow additions, so they can also drop an entry this same call has just added.
  for (const std::string& arg : remove) {
    list.Entries = entries;
    auto removal = list.Remove(arg);
    // An argument that Remove refuses fails the whole call, unlike a refusal from Drop below,
    // which is passed over.
    if (!removal) return Fail(removal.error());
    auto dropped = removal->Drop(entries);
    if (!dropped) continue;  // the list does not hold it: nothing to do
    entries = WithoutEntries(entries, *dropped);
  }
  return entries;
}

Result<knowledge::Note> Notes::applyUpdate(const NoteUpdate& update, const knowledge::Note& rec,
                                           const std::optional<successors>& succ,
                                           std::vector<knowledge::Finding>& findings) const {
  // Changes go to a copy, so an early return leaves rec as it was read.
  knowledge::Note out = rec;
  if (update.Title) out.Title = *update.Title;
  out.Labels = edit::List(out.Labels, update.AddLabels, update.RemoveLabels);

  if (auto ok = validateRefs(update.AddRefs); !ok) return Fail(ok.error());
  out.Refs = edit::List(out.Refs, update.AddRefs, update.RemoveRefs);
  std::vector<std::string> fresh;
  // Collects the added Refs that survived the list edit, once each: AddRefs [x, x, y] with y not
  // kept gives [x], so x is not reported twice. A Ref the Note already held is checked again when
  // the update names it.
  for (const std::string& ref : update.AddRefs) {
    bool isKept = std::find(out.Refs.begin(), out.Refs.end(), ref) != out.Refs.end();
    if (!ref.empty() && isKept && std::find(fresh.begin(), fresh.end(), ref) == fresh.end()) fresh.push_back(ref);
  }
  auto checked = checkNewRefs(fresh);
  if (!checked) return Fail(checked.error());
  findings = std::move(*checked);

  if (update.IsRetired) out.IsRetired = *update.IsRetired;
  // Starts from the successors read from the file rather than the catalog's entry, which may be
  // older.
  if (succ) {
    auto next = EditSuccessors(succ->list, update.AddSuccessors, update.RemoveSuccessors, out.SupersededBy);
    if (!next) return Fail(next.error());
    out.SupersededBy = std::move(*next);
  }
  // The new body goes in before EditBody runs, so replacements and appends work on it and not on
  // the old text.
  if (update.Body) out.Body = noteBody(*update.Body);
  auto body = EditBody(out.Body, update.Replacements, update.Appends);
  if (!body) return Fail(body.error());
  out.Body = std::move(*body);
  return out;
}

Answer<NoteWritten> Notes::Update(std::string_view ref, std::string_view ifMatch, const NoteUpdate& update) const {
  std::optional<successors> succ;
  if (update.editsSuccessors()) {
    auto got = successorList(ref);
    if (got.Err) {
      NoteWritten named;
      if (got.Value) named.Written = {got.Value->holder.ID, got.Value->holder.Path, "", {}};
      return {std::move(named), got.Err};
    }
    succ = std::move(got.Value);
  }
  // Filled by reference from within the callback; a later step of applyUpdate may still fail, so
  // it is handed out only on success.
  std::vector<knowledge::Finding> findings;
  auto edited = EditNode(kind(), ref, ifMatch, [&](const knowledge::Note& rec) {
    return applyUpdate(update, rec, succ, findings);
  });
  if (edited.Err) return {{std::move(edited.Written), {}, {}}, edited.Err};
  return {{std::move(edited.Written), {}, std::move(findings)}, {}};
}

Result<nodestore::MoveResult> Notes::Move(std::string_view ref, const nodestore::Destination& dest,
                                          std::string_view ifMatch) const {
  return nodestore::Move(kind(), ref, dest, ifMatch);
}

Result<nodestore::RemoveResult> Notes::Remove(std::string_view ref, std::string_view ifMatch) const {
  // The last argument is the one RemoveIssue passes as shouldDropDeps.
  return nodestore::Remove(kind(), ref, ifMatch, false);
}

}  // namespace dornic::ops
