/*
 * Reads, writes and checks Knowledge Notes. One schema serves both directions: Parse decodes
 * through it and then adds the body and the key lines, and Serialize encodes through it. The refs
 * and superseded-by fields also record the line of each entry, which Validate uses to point at the
 * entry at fault. Validate works on the record and its path alone and reads no file.
 */
#include "knowledge/note.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"
#include "tree/ids.h"

namespace dornic::knowledge {

namespace {

using frontmatter::Encoder;
using frontmatter::Field;
using frontmatter::SchemaField;
using platform::Result;

// Why a Ref that holds nothing before its first "#" is refused.
constexpr std::string_view errNoPath = "names no path; write path or path#symbol";

// Reads true, false or an empty scalar; a list or any other text is an error. Only a set mark is
// written, so a file with "retired: false" loses that key when it is written again.
SchemaField<Note> retiredField() {
  return {"retired",
          [](const Field& f, Note& n) -> Result<> {
            auto [text, isScalar] = f.Scalar();
            if (isScalar && text == "true") {
              n.IsRetired = true;
            } else if (isScalar && (text == "false" || text.empty())) {
              n.IsRetired = false;
            } else {
              return platform::Fail(f.Errorf("{}: expected {} or {}", "retired", "true", "false"));
            }
            return {};
          },
          [](const Note& n, Encoder& enc) {
            if (n.IsRetired) enc.Raw("retired", "true");
          }};
}

// Whether the text is empty or holds only Unicode white space.
bool isBlank(std::string_view text) {
  // Steps by whole code points, since a white space character may take several bytes. Empty text
  // never enters the loop and counts as blank.
  for (std::size_t i = 0; i < text.size();) {
    auto r = platform::DecodeRune(text.substr(i));
    if (!platform::IsSpace(r.value)) return false;
    i += r.size;
  }
  return true;
}

bool hasEmpty(const std::vector<std::string>& list) {
  return std::any_of(list.begin(), list.end(), [](const std::string& s) { return s.empty(); });
}

}  // namespace

// The list fields whose entry lines the record keeps.
struct noteFields {
  // Makes a list field that fills two members from one reading, so the line at index i belongs to
  // the entry at index i. Only the entries are written back; code that later changes the list in
  // memory leaves the lines as they were read.
  static SchemaField<Note> linedList(std::string key, std::vector<std::string> Note::*at,
                                     std::vector<int> Note::*lines) {
    return {key,
            [at, lines](const Field& f, Note& n) -> Result<> {
              auto list = f.List();
              if (!list) return platform::Fail(list.error());
              n.*at = std::move(list->entries);
              n.*lines = std::move(list->lines);
              return {};
            },
            [key, at](const Note& n, Encoder& enc) { enc.List(key, n.*at); }};
  }

  static frontmatter::Schema<Note> build() {
    return frontmatter::NewSchema<Note>(
        "a Note", {
                      frontmatter::Text("title", &Note::Title),
                      frontmatter::List("labels", &Note::Labels),
                      linedList("refs", &Note::Refs, &Note::refLines_),
                      retiredField(),
                      linedList("superseded-by", &Note::SupersededBy, &Note::supersededByLines_),
                      frontmatter::List("aliases", &Note::Aliases),
                  });
  }
};

const frontmatter::Schema<Note>& NoteSchema() {
  // Built on the first call and shared from then on; the language makes that first initialization
  // safe when several threads arrive together.
  static const frontmatter::Schema<Note> schema = noteFields::build();
  return schema;
}

platform::Result<Note> Parse(std::string_view path, std::string_view data) {
  Note note;
  // Decode fills the front matter fields of note through the schema; the body and the key lines
  // come back in doc and are moved or copied over here.
  auto doc = NoteSchema().Decode(path, data, note);
  if (!doc) return platform::Fail(doc.error());
  note.Body = std::move(doc->body);
  note.lines_.insert(doc->lines.begin(), doc->lines.end());
  return note;
}

std::string Note::Serialize() const { return NoteSchema().Encode(*this, Body); }

int Note::Line(std::string_view key) const {
  auto it = lines_.find(key);
  return it == lines_.end() ? 0 : it->second;
}

// The bounds check gives 0 for a record built in memory, whose line lists are empty, and for
// entries added after parsing.
int Note::lineAt(const std::vector<int>& lines, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= lines.size()) return 0;
  return lines[static_cast<std::size_t>(i)];
}

std::vector<frontmatter::Error> Validate(std::string_view path, const Note& note) {
  std::vector<frontmatter::Error> problems;
  auto add = [&](int line, std::string message) { problems.emplace_back(std::string(path), line, std::move(message)); };

  // A title of white space alone is refused like an absent one, while labels and aliases are
  // tested only for entries of no length.
  if (isBlank(note.Title)) add(note.Line("title"), "title is required");
  if (hasEmpty(note.Labels)) add(note.Line("labels"), "labels: every entry must be non-empty text");
  // An empty alias would be written as "" and refused when the file is read
  // again, so a Note that passes must not hold one.
  if (hasEmpty(note.Aliases)) add(note.AliasesLine(), "aliases: every entry must be non-empty text");
  for (std::size_t i = 0; i < note.Refs.size(); ++i) {
    const std::string& ref = note.Refs[i];
    // Without a "#", find gives npos and substr keeps the whole Ref, so only an empty Ref or one
    // such as "#main" is caught here.
    if (ref.substr(0, ref.find('#')).empty())
      add(note.RefLine(static_cast<int>(i)), fmt::format("ref {} {}", platform::Quote(ref), errNoPath));
  }

  const std::string id = tree::IDOf(path);
  for (std::size_t i = 0; i < note.SupersededBy.size(); ++i) {
    const std::string& next = note.SupersededBy[i];
    // Holds a format with two places, for the key and the quoted entry. The tests form a chain, so
    // an entry gets at most one problem, the first that applies. The repeat test looks only at
    // earlier entries: of "a", "b", "a" the third alone is reported.
    std::string_view problem;
    if (tree::ValidateAlias(next))
      problem = "{} {} is not an id: use only a-z, 0-9, dots and hyphens";
    else if (next == id)
      problem = "{} {} names the Note itself";
    else if (std::find(note.SupersededBy.begin(), note.SupersededBy.begin() + i, next) != note.SupersededBy.begin() + i)
      problem = "{} {} is listed more than once";
    // The format is picked at run time, so fmt::runtime is needed to get past the compile-time
    // check. A new message must keep to the same two arguments, or formatting throws.
    if (!problem.empty())
      add(note.SupersededByLine(static_cast<int>(i)),
          fmt::format(fmt::runtime(problem), "superseded-by", platform::Quote(next)));
  }
  return problems;
}

bool IsBackground(const std::vector<std::string>& labels) {
  return std::find(labels.begin(), labels.end(), "background") != labels.end();
}

}  // namespace dornic::knowledge
