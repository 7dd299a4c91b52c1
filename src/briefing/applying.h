#pragma once
// Which Knowledge Notes apply to one Issue: first the Notes whose Refs name
// a path that the Issue's body mentions, then the Notes a search for its
// title finds, each Note once, up to a limit.

#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"
#include "index/notes.h"
#include "platform/error.h"

namespace dornic::briefing {

// One applying Note. Ref is the whole Ref (with its #symbol part) that the
// body mentions; empty for a Note the title search found.
struct ApplyingNote {
  index::NoteEntry Entry;
  std::string Ref;
};

// The current Notes that apply, in the order they were found: Refs in the
// index's order, then the title hits (every word of the title, else any
// word when that finds none). At most limit Notes; 0 gives none. An index
// failure is returned unchanged.
platform::Result<std::vector<ApplyingNote>> ApplyingNotes(index::Index& ix, std::string_view title,
                                                          std::string_view body, int limit);

// Whether body mentions path as a whole path: not inside a longer path and
// not followed by more of a name or an extension. One trailing "/" of the
// path is dropped; an empty path is mentioned nowhere. Byte-wise and
// case-sensitive.
bool mentionsPath(std::string_view body, std::string_view path);

// Whether the rest of a body after a mention ends the path.
bool endsPath(std::string_view rest);

}  // namespace dornic::briefing
