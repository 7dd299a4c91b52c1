#pragma once
// The record of one Knowledge Note file: title, labels, Refs to paths of the
// repository ("path" or "path#symbol"), the retired mark, the Notes that
// supersede it, its aliases, and the markdown body. A Note is a value: a
// change makes a changed copy. Parse and Serialize go through the Note
// schema, so a canonical file reads and writes back byte for byte; the line
// accessors point at the key or entry behind a problem (0 for a record built
// in memory). Everything here may run on any number of threads at once.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontmatter/error.h"
#include "frontmatter/schema.h"
#include "platform/error.h"

namespace dornic::knowledge {

class Note;
platform::Result<Note> Parse(std::string_view path, std::string_view data);

class Note {
 public:
  std::string Title;
  std::vector<std::string> Labels;
  std::vector<std::string> Refs;
  bool IsRetired = false;
  std::vector<std::string> SupersededBy;
  std::vector<std::string> Aliases;
  // Everything after the closing front matter fence, LF line ends.
  std::string Body;

  // The canonical file bytes. The record is not checked: validate first.
  std::string Serialize() const;

  // The file line of a key; 0 when it was absent or the record not parsed.
  int Line(std::string_view key) const;
  int AliasesLine() const { return Line("aliases"); }
  int RetiredLine() const { return Line("retired"); }
  int SupersededByKeyLine() const { return Line("superseded-by"); }
  // The file line of the i-th Ref or successor (0-based); 0 when i is out of
  // the recorded lines.
  int RefLine(int i) const { return lineAt(refLines_, i); }
  int SupersededByLine(int i) const { return lineAt(supersededByLines_, i); }

 private:
  friend platform::Result<Note> Parse(std::string_view path, std::string_view data);
  // Builds the schema whose readers fill the private entry lines.
  friend struct noteFields;
  static int lineAt(const std::vector<int>& lines, int i);

  std::map<std::string, int, std::less<>> lines_;
  std::vector<int> refLines_;
  std::vector<int> supersededByLines_;
};

// The Note schema: noun "a Note"; keys title, labels, refs, retired,
// superseded-by and aliases in file order.
const frontmatter::Schema<Note>& NoteSchema();

// The form problems of the Note whose file is path (its id is the last path
// element less ".md"), in a fixed order: the title, empty labels and
// aliases, Refs that name no path, and successors that are not ids, name
// the Note itself or repeat. Whether Refs and successors exist is not
// checked here. Never fails.
std::vector<frontmatter::Error> Validate(std::string_view path, const Note& note);

// Whether the labels hold "background" exactly.
bool IsBackground(const std::vector<std::string>& labels);

}  // namespace dornic::knowledge
