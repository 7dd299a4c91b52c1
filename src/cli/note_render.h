#pragma once
// How a Note is shown: its JSON record, its text block of "key: value"
// lines and body, and the result of showing Note entries as their files
// hold them now, shared by know show and context.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/issue_render.h"
#include "cli/show.h"
#include "index/notes.h"
#include "output/error.h"
#include "output/result.h"

namespace dornic::cli {

// The members a caller fills beside the entry's: the etag (left out when
// empty), the body (absent for none) and search excerpts (left out when
// empty).
using noteExtras = issueExtras;

// The JSON record of one Note: id, path, etag, parent, title, labels,
// refs, retired, superseded_by, aliases, body, excerpt; lists are [] when
// empty, parent and etag left out when empty, retired when false.
nlohmann::ordered_json noteData(const index::NoteEntry& e, const noteExtras& extras = {});

// The text block of one Note: a "key: value" line per field that is not
// empty (line breaks inside a value read as one blank each), then the body
// after one empty line.
std::string noteText(std::string_view etag, std::string_view body, const index::NoteEntry& e);

// A Result of kind "note" and the failures of the Notes left out.
struct noteShown {
  output::Result result;
  std::vector<output::Error> failures;
};

// The Notes of entries as their files hold them now (id, path and parent
// from the entry), each cut to view; blocks separated by one empty line.
// A Note whose body lacks a section asked for is left out with an invalid
// failure "path: reason"; a file that cannot be read or parsed fails the
// whole call.
platform::Result<noteShown> noteShowResult(app& a, const std::vector<index::NoteEntry>& entries,
                                           const bodyView& view);

}  // namespace dornic::cli
