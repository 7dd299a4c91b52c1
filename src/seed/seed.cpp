/*
 * Loads a tree of Note files into a Set, then judges a store's Notes against it. LoadFS first has
 * readNoteFiles parse and validate each file and refuse repeated ids; the checks on how files hang
 * together come after, since they need the whole list. The first file that fails ends the load, so
 * a caller gets a complete Set or an error. Labels and Relabel put a hash of the text into a
 * label, and State later recomputes that hash from the store's Note.
 */
#include "seed/seed.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "frontmatter/error.h"
#include "platform/digest.h"
#include "platform/format.h"
#include "platform/path.h"
#include "seed/embedded.h"
#include "tree/ids.h"

namespace dornic::seed {

using platform::Error;
using platform::Fail;
using platform::Result;

std::string_view Text(State state) {
  switch (state) {
    case State::Same:
      return "same";
    case State::Outdated:
      return "outdated";
    case State::Differs:
      break;
  }
  return "differs";
}

namespace {

Error located(std::string path, std::string message) {
  return frontmatter::MakeError(std::move(path), 0, std::move(message));
}

struct noteFile {
  std::string path;
  seed::Note note;
};

// The first key a Note of the set must not carry, or "".
std::string_view extraKey(const knowledge::Note& n) {
  if (!n.Labels.empty()) return "labels";
  if (!n.Refs.empty()) return "refs";
  // A nonzero key line is enough to refuse the Note, even when the parsed flag is false or the
  // parsed text is empty.
  if (n.RetiredLine() != 0 || n.IsRetired) return "retired";
  if (n.SupersededByKeyLine() != 0 || !n.SupersededBy.empty()) return "superseded-by";
  if (!n.Aliases.empty()) return "aliases";
  return {};
}

Result<seed::Note> readNoteFile(const Files& files, const std::string& path) {
  if (!path.ends_with(".md")) return Fail(located(path, "not a Note file: the name must end in .md"));
  std::string id = tree::IDOf(path);
  if (Error bad = tree::ValidateID(id)) return Fail(located(path, bad.Message()));
  auto data = files.Read(path);
  if (!data) return Fail(platform::Wrap(data.error(), path));
  auto parsed = knowledge::Parse(path, *data);
  if (!parsed) return Fail(parsed.error());
  auto problems = knowledge::Validate(path, *parsed);
  // Problems of one file are joined into a single error, so they are reported together, unlike the
  // other checks here, which stop at the first.
  if (!problems.empty()) {
    std::vector<Error> errs;
    for (auto& p : problems) errs.push_back(Error::Make<frontmatter::Error>(std::move(p)));
    return Fail(platform::Join(errs));
  }
  if (std::string_view key = extraKey(*parsed); !key.empty())
    return Fail(located(path, fmt::format("a Note of the set carries a title and a body only, not {}", key)));
  // The parent comes from the path alone: r.md gets an empty ParentID, r/r-x.md gets r, and
  // r/r-x/r-y.md gets r-x. LoadFS finds the root by that empty value.
  std::string dir = platform::Dir(path);
  return seed::Note{id, dir == "." ? std::string() : platform::Base(dir), parsed->Title, parsed->Body};
}

// Every file of the tree in walk order: lexical at each level, directories
// entered where they stand.
Result<> readNoteFiles(const Files& files, const std::string& dir, std::vector<noteFile>& out,
                       std::map<std::string, std::string>& pathByID) {
  auto entries = files.List(dir);
  if (!entries) return Fail(platform::Wrap(entries.error(), dir));
  for (const auto& e : *entries) {
    // Top-level names stay without a leading "./", because LoadFS later looks up parent paths by
    // exact text among the paths built here.
    std::string path = dir == "." ? e.name : dir + "/" + e.name;
    if (e.isDir) {
      if (auto r = readNoteFiles(files, path, out, pathByID); !r) return r;
      continue;
    }
    auto note = readNoteFile(files, path);
    if (!note) return Fail(note.error());
    // Ids must be unique across the whole tree, not just within a directory. When the id is taken,
    // emplace leaves the earlier path in place, so the message can name both files.
    auto [at, isNew] = pathByID.emplace(note->ID, path);
    if (!isNew)
      return Fail(located(path, fmt::format("id {} is also the id of {}", platform::Quote(note->ID), at->second)));
    out.push_back({path, std::move(*note)});
  }
  return {};
}

}  // namespace

Result<Set> Load() {
  std::map<std::string, std::string> all;
  for (const auto& [path, data] : EmbeddedFiles()) all.emplace(path, std::string(data));
  auto notes = MemoryFiles(all).Sub("notes");
  if (!notes) return Fail(platform::Wrap(notes.error(), "open the embedded Notes"));
  return LoadFS(*notes);
}

Result<Set> LoadFS(const Files& files) {
  std::vector<noteFile> read;
  std::map<std::string, std::string> pathByID;
  if (auto r = readNoteFiles(files, ".", read, pathByID); !r) return Fail(r.error());

  // Points into read, so read must not grow or be reordered while root is in use.
  const noteFile* root = nullptr;
  for (const auto& f : read) {
    if (!f.note.ParentID.empty()) continue;
    if (root)
      return Fail(located(
          f.path, fmt::format("a second root Note beside {}: exactly one Note file sits at the top", root->path)));
    root = &f;
  }
  if (!root) return Fail(located(".", "no root Note: exactly one Note file sits at the top"));

  // All paths are gathered before any parent is looked up, because the walk meets children first:
  // the directory r sorts before the file r.md.
  std::set<std::string> paths;
  for (const auto& f : read) paths.insert(f.path);
  std::string prefix = root->note.ID + "-";
  std::vector<seed::Note> others;
  for (const auto& f : read) {
    if (&f == root) continue;
    // For r/r-x/r-y.md the parent file is r/r-x.md, whose own parent file is r.md. Every file
    // below the top needs such a parent and the top holds one file, so each chain ends at the
    // root.
    std::string parentFile = platform::Dir(f.path) + ".md";
    if (!paths.contains(parentFile))
      return Fail(located(f.path, fmt::format("outside the subtree of the root Note {}: there is no Note file {}",
                                              root->note.ID, parentFile)));
    if (!f.note.ID.starts_with(prefix))
      return Fail(located(f.path, fmt::format("id {} does not start with {}, the root id and a hyphen",
                                              platform::Quote(f.note.ID), platform::Quote(prefix))));
    others.push_back(f.note);
  }
  // The root is left out of the sort and put in front afterwards, since Root relies on it being
  // the first element.
  std::sort(others.begin(), others.end(), [](const seed::Note& a, const seed::Note& b) { return a.ID < b.ID; });
  std::vector<seed::Note> notes{root->note};
  notes.insert(notes.end(), others.begin(), others.end());
  return Set(std::move(notes));
}

seed::Note Set::Root() const { return notes_.empty() ? seed::Note{} : notes_.front(); }

std::optional<seed::Note> Set::Note(std::string_view id) const {
  for (const auto& n : notes_)
    if (n.ID == id) return n;
  return std::nullopt;
}

std::string Set::setLabel() const { return std::string(setLabelPrefix) + Root().ID; }

namespace {

std::string textLabel(const seed::Note& note, std::string_view version) {
  return fmt::format("{}{}:{}", textLabelPrefix, version, Hash(note.Title, note.Body));
}

}  // namespace

std::vector<std::string> Set::Labels(const seed::Note& note, std::string_view version) const {
  return {setLabel(), textLabel(note, version)};
}

std::vector<std::string> Set::Relabel(const std::vector<std::string>& labels, const seed::Note& note,
                                      std::string_view version) const {
  std::vector<std::string> out;
  bool replaced = false;
  for (const auto& l : labels) {
    // The set label begins with "seed:", not "seed-text:", so it is kept here like any other
    // label.
    if (!l.starts_with(textLabelPrefix)) {
      out.push_back(l);
    } else if (!replaced) {
      out.push_back(textLabel(note, version));
      replaced = true;
    }
  }
  if (!replaced) out.push_back(textLabel(note, version));
  return out;
}

bool Set::IsSeeded(const std::vector<std::string>& labels) const {
  return std::ranges::find(labels, setLabel()) != labels.end();
}

seed::State Set::State(std::string_view id, const knowledge::Note& existing) const {
  auto ours = Note(id);
  if (!ours) return State::Differs;
  // The text is compared before any label is read, so a copy with the set's current text is Same
  // even if it carries no text label.
  if (comparableText(existing.Title, existing.Body) == comparableText(ours->Title, ours->Body)) return State::Same;
  auto hashes = seededHashes(existing.Labels);
  // A match means the store's text is still what some label recorded at seeding. One edit changes
  // the hash, so the Note falls through to Differs.
  if (std::ranges::find(hashes, Hash(existing.Title, existing.Body)) != hashes.end()) return State::Outdated;
  return State::Differs;
}

// Title T with body "a\r\nb\n\n" gives "T\na\nb"; a carriage return without a line feed after it
// stays. Stored labels hold hashes of this form, so changing the rules here would make untouched
// older copies read as Differs.
std::string comparableText(std::string_view title, std::string_view body) {
  std::string joined = fmt::format("{}\n{}", title, body);
  std::string out;
  out.reserve(joined.size());
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == '\r' && i + 1 < joined.size() && joined[i + 1] == '\n') continue;
    out += joined[i];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Hash(std::string_view title, std::string_view body) {
  return platform::Sha256Hex(comparableText(title, body)).substr(0, hashLength);
}

std::optional<std::string> seededHash(std::string_view label) {
  if (!label.starts_with(textLabelPrefix)) return std::nullopt;
  std::string_view rest = label.substr(textLabelPrefix.size());
  // Searching from the end lets a version contain colons: "seed-text:1:2:0123456789ab" has version
  // 1:2 and hash 0123456789ab. A colon at position 0 means an empty version.
  std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view hash = rest.substr(colon + 1);
  if (hash.size() != hashLength) return std::nullopt;
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return std::string(hash);
}

std::vector<std::string> seededHashes(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const auto& l : labels)
    if (auto h = seededHash(l)) out.push_back(*h);
  return out;
}

}  // namespace dornic::seed
