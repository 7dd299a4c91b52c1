#pragma once
// The built-in base set of Knowledge Notes: rules that hold in any
// repository, which `know seed` adds to a store's Knowledge tree, and the
// two Labels that mark a seeded Note. The set label ("seed:" + the root id)
// says a Note belongs to the set; the text label ("seed-text:" + version +
// ":" + hash) records the text it was seeded with, so a store's copy can be
// told apart as still the set's text ("same"), an older text of the set that
// is safe to replace ("outdated"), or edited or the repository's own
// ("differs", never replaced).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knowledge/note.h"
#include "platform/error.h"
#include "seed/files.h"

namespace dornic::seed {

// One Note of the set. ParentID is the name of the directory holding the
// file, empty for the file at the top.
struct Note {
  std::string ID;
  std::string ParentID;
  std::string Title;
  std::string Body;
  bool operator==(const Note&) const = default;
};

// How a store's Note stands against the set's Note of the same id.
enum class State { Same, Outdated, Differs };
// "same", "outdated", "differs".
std::string_view Text(State state);

inline constexpr std::size_t hashLength = 12;
inline constexpr std::string_view setLabelPrefix = "seed:";
inline constexpr std::string_view textLabelPrefix = "seed-text:";

class Set {
 public:
  Set() = default;
  // The root Note first, then the others in byte order of their ids.
  explicit Set(std::vector<seed::Note> notes) : notes_(std::move(notes)) {}

  // The first Note, or an empty one for an empty set.
  seed::Note Root() const;
  std::vector<seed::Note> Notes() const { return notes_; }
  std::optional<seed::Note> Note(std::string_view id) const;

  // The set label, then the text label of note under version.
  std::vector<std::string> Labels(const seed::Note& note, std::string_view version) const;
  // labels after note's text was replaced: the first text label becomes the
  // new one and later ones are dropped; without one the new label is
  // appended. Every other label stays in its place.
  std::vector<std::string> Relabel(const std::vector<std::string>& labels, const seed::Note& note,
                                   std::string_view version) const;
  // Whether one label is exactly the set label.
  bool IsSeeded(const std::vector<std::string>& labels) const;
  // How existing (its title, labels and body) stands against the set's Note
  // id: "same" for the set's text, "outdated" for a text it was seeded with,
  // else "differs" (also for an id the set does not hold).
  seed::State State(std::string_view id, const knowledge::Note& existing) const;

 private:
  std::string setLabel() const;
  std::vector<seed::Note> notes_;
};

// The built-in set, from the Note files compiled into the program.
platform::Result<Set> Load();
// A set from any file tree whose top holds it. Refusals are located errors
// ("PATH: message") at the offending file; nothing is written.
platform::Result<Set> LoadFS(const Files& files);

// The first hashLength hexadecimal digits of the SHA-256 of comparableText.
std::string Hash(std::string_view title, std::string_view body);
// The title, a line feed and the body, with CR LF as LF and every final line
// feed removed: what counts as a Note's text.
std::string comparableText(std::string_view title, std::string_view body);
// The hash of a text label: after "seed-text:", a non-empty version, the last
// ":" and exactly hashLength digits of [0-9a-f]; nullopt otherwise.
std::optional<std::string> seededHash(std::string_view label);
// The hashes of the labels that carry one, in order.
std::vector<std::string> seededHashes(const std::vector<std::string>& labels);

}  // namespace dornic::seed
