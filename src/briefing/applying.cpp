/*
 * Chooses notes for an issue from two sources, refs found in its body and hits on its title.
 * ApplyingNotes loads everything first, so an index failure gives no partial list, then passes
 * candidates through one add step that keeps the limit and drops repeats. Refs go first, so a note
 * found both ways keeps its Ref.
 */
#include "briefing/applying.h"

#include <unordered_map>
#include <unordered_set>

namespace dornic::briefing {

namespace {

// ASCII letters and digits, "_", "-", ".", "/" and every byte of 128 or
// more (UTF-8 beyond ASCII) make up paths.
bool isPathByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '/' || c >= 128;
}

}  // namespace

bool endsPath(std::string_view rest) {
  if (rest.empty()) return true;
  unsigned char first = rest[0];
  // A following slash counts as an end, so the directory "src/a" is mentioned by "src/a/b.cpp".
  if (first == '/') return true;
  // A full stop ends the path; a dot followed by a path byte starts an
  // extension.
  if (first == '.') return rest.size() == 1 || !isPathByte(rest[1]);
  return !isPathByte(first);
}

bool mentionsPath(std::string_view body, std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return false;
  for (std::size_t from = 0;;) {
    std::size_t at = body.find(path, from);
    if (at == std::string_view::npos) return false;
    // A rejected match does not settle the answer. For "a/b" in "xa/b a/b", the match at 1 fails
    // because of the x, and the one at 5 succeeds.
    from = at + 1;
    if (at > 0 && isPathByte(body[at - 1])) continue;
    if (endsPath(body.substr(at + path.size()))) return true;
  }
}

platform::Result<std::vector<ApplyingNote>> ApplyingNotes(index::Index& ix, std::string_view title,
                                                          std::string_view body, int limit) {
  auto notes = index::Notes(ix, false);
  if (!notes) return platform::Fail(notes.error());
  std::unordered_map<std::string, const index::NoteEntry*> byID;
  // The pointers refer into notes, which must stay unchanged while byID is used.
  for (const auto& n : *notes) byID.emplace(n.ID, &n);
  auto refs = index::NoteRefs(ix);
  if (!refs) return platform::Fail(refs.error());
  auto hits = index::SearchNotes(ix, title, {}, false);
  if (!hits) return platform::Fail(hits.error());
  if (hits->empty()) {
    hits = index::SearchNotesAnyWord(ix, title, {}, false);
    if (!hits) return platform::Fail(hits.error());
  }

  std::vector<ApplyingNote> out;
  std::unordered_set<std::string> added;
  auto add = [&](const index::NoteEntry& e, const std::string& ref) {
    // The limit is tested before the insert, so a limit of zero or less adds nothing.
    if (static_cast<int>(out.size()) >= limit || !added.insert(e.ID).second) return;
    out.push_back({e, ref});
  };
  for (const auto& r : *refs) {
    auto it = byID.find(r.NoteID);
    if (it == byID.end()) continue;
    // "src/a.cpp#Run" gives "src/a.cpp"; without a "#", find returns npos and substr keeps the
    // whole Ref.
    std::string_view path = std::string_view(r.Ref).substr(0, r.Ref.find('#'));
    if (mentionsPath(body, path)) add(*it->second, r.Ref);
  }
  for (const auto& h : *hits) add(h, "");
  return out;
}

}  // namespace dornic::briefing
