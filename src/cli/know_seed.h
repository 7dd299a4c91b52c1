#pragma once
// know seed: the base set of Notes the program carries, added to the
// Knowledge tree where the store lacks them, outdated copies replaced on
// request, and one Note of the set printed as carried.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "knowledge/note.h"
#include "output/error.h"
#include "seed/seed.h"
#include "tree/node.h"

namespace dornic::cli {

// The set in an order where every Note comes after its parent: stably by
// depth within the set (a Note whose parent the set lacks has depth 0).
std::vector<seed::Note> parentFirst(const std::vector<seed::Note>& set);

// The file a new Note of the set gets: in the Knowledge directory for a Note
// without a parent, else in the children directory of the path planned for
// its parent.
std::string seedNotePath(std::string_view knowledgeDir, std::string_view parentPath, const seed::Note& note);

// The outcome word of one Note of the set: "added" when no Note holds its
// id, "skipped (alias of ID)" when another Note holds it as an alias, then
// "skipped (retired)", and by the set's state "skipped (same)", "updated"
// (outdated, isUpdate) or "skipped (outdated)", else "skipped (differs)".
std::string seedOutcome(const seed::Set& set, bool isFound, bool isUpdate, const seed::Note& note,
                        const tree::Node& existing, const knowledge::Note& existingNote);

// The failure of a root Note the set did not write: it lacks the set label.
output::Error unseededRootFailure(const seed::Set& set, std::string_view rootPath);

// "id: ...\ntitle: ...\n\nbody\n", the body without its outer line feeds.
std::string seedShowText(const seed::Note& note);

}  // namespace dornic::cli
