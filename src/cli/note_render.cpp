/*
 * Builds the JSON record and the text block of a Note and joins them into one result.
 * noteShowResult reads each entry's file again, lays the file's values over a copy of the index
 * entry, cuts the body to the view, and passes that copy to noteText and noteData, so both forms
 * show the same values.
 */
#include "cli/note_render.h"

#include <fmt/format.h>

#include "cli/failures.h"
#include "cli/noderead.h"
#include "nodestore/reader.h"
#include "output/render.h"

namespace dornic::cli {

using json = nlohmann::ordered_json;

// The ordered JSON type keeps insertion order, so the order of these assignments is the order of
// the output.
json noteData(const index::NoteEntry& e, const noteExtras& extras) {
  json d = json::object();
  d["id"] = e.ID;
  d["path"] = e.Path;
  if (!extras.etag.empty()) d["etag"] = extras.etag;
  if (!e.ParentID.empty()) d["parent"] = e.ParentID;
  d["title"] = e.Title;
  d["labels"] = stringList(e.Labels);
  d["refs"] = stringList(e.Refs);
  if (e.IsRetired) d["retired"] = true;
  d["superseded_by"] = stringList(e.SupersededBy);
  d["aliases"] = stringList(e.Aliases);
  // Tested for presence, not emptiness: a body that is shown but empty gives "", while one not
  // asked for leaves the member out.
  if (extras.body) d["body"] = *extras.body;
  if (!extras.excerpt.empty()) d["excerpt"] = stringList(extras.excerpt);
  return d;
}

std::string noteText(std::string_view etag, std::string_view body, const index::NoteEntry& e) {
  // Table order is line order, and an empty value drops its line; that is why a Note that is not
  // retired maps to "" and not to "false".
  const std::pair<std::string_view, std::string> fields[] = {
      {"id", e.ID},
      {"path", e.Path},
      {"etag", std::string(etag)},
      {"parent", e.ParentID},
      {"title", e.Title},
      {"labels", bracketed(e.Labels)},
      {"refs", bracketed(e.Refs)},
      {"retired", e.IsRetired ? "true" : ""},
      {"superseded-by", bracketed(e.SupersededBy)},
      {"aliases", bracketed(e.Aliases)},
  };
  std::string out;
  for (const auto& [key, value] : fields)
    if (!value.empty()) out += fmt::format("{}: {}\n", key, output::KVLineBreaks(value));
  appendBody(out, body);
  return out;
}

platform::Result<noteShown> noteShowResult(app& a, const std::vector<index::NoteEntry>& entries,
                                           const bodyView& view) {
  noteShown shown;
  output::Result& r = shown.result;
  r.Kind = "note";
  json data = json::array();
  const auto reader = nodestore::NoteReader();
  for (const index::NoteEntry& indexed : entries) {
    auto reading = parseNodeFile(a, reader, indexed.Path);
    if (!reading) return platform::Fail(reading.error());
    const knowledge::Note& rec = reading->Node;
    // Id, path and parent stay as indexed. A field added to the record must be copied here too, or
    // the index's value is shown in place of the file's.
    index::NoteEntry e = indexed;
    e.Title = rec.Title;
    e.Labels = rec.Labels;
    e.Refs = rec.Refs;
    e.IsRetired = rec.IsRetired;
    e.SupersededBy = rec.SupersededBy;
    e.Aliases = rec.Aliases;
    auto body = view.body(rec.Body);
    // Skipping before either form is extended keeps text and data in step: of three Notes with the
    // second lacking the section, two are shown and one failure is returned.
    if (!body) {
      shown.failures.push_back(invalidErrorf("{}: {}", indexed.Path, body.error().Message()));
      continue;
    }
    const auto& [shownBody, isBodyShown] = *body;
    // Tests the text, not the position, so a skipped first Note leaves no empty line at the top.
    if (!r.Text.empty()) r.Text += "\n";
    r.Text += noteText(reading->ETag, isBodyShown ? shownBody : std::string(), e);
    noteExtras extras;
    extras.etag = reading->ETag;
    if (isBodyShown) extras.body = shownBody;
    data.push_back(noteData(e, extras));
  }
  r.Data = std::move(data);
  return shown;
}

}  // namespace dornic::cli
