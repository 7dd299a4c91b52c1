// Feeds arbitrary bytes to the Issue and the Note readers. Beyond not
// crashing, a file that parses and validates without problems must have one
// canonical form: its serialised bytes parse again to an equal record that
// also validates, and serialising that record gives the same bytes again,
// with no YAML comment in them. A rewrite of a valid node file thus never
// changes or loses a value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config.h"
#include "frontmatter/decode.h"
#include "issue/issue.h"
#include "issue/validate.h"
#include "knowledge/note.h"

namespace {

using namespace dornic;

[[noreturn]] void fail(const char* what, std::string_view file) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(file.size()), file.data());
  std::abort();
}

bool sameIssue(const issue::Issue& a, const issue::Issue& b) {
  return a.Title == b.Title && a.Status == b.Status && a.Type == b.Type && a.Priority == b.Priority &&
         a.Labels == b.Labels && a.Deps == b.Deps && a.Related == b.Related && a.Plan == b.Plan &&
         a.IsStanding == b.IsStanding && a.Aliases == b.Aliases && a.Created == b.Created && a.Closed == b.Closed &&
         a.Reason == b.Reason && a.Ext == b.Ext && a.Body == b.Body;
}

bool sameNote(const knowledge::Note& a, const knowledge::Note& b) {
  return a.Title == b.Title && a.Labels == b.Labels && a.Refs == b.Refs && a.IsRetired == b.IsRetired &&
         a.SupersededBy == b.SupersededBy && a.Aliases == b.Aliases && a.Body == b.Body;
}

void checkIssue(std::string_view data) {
  constexpr std::string_view path = ".dornic/issues/fuzz.md";
  auto rec = issue::Parse(path, data);
  if (!rec) {
    if (rec.error().Message().empty()) fail("an Issue failure without a message", data);
    return;
  }
  std::string file = rec->Serialize();
  // Judged by the default configuration, widened by a store that declares
  // the file's status (as an open one) and type, so that more files count.
  config::Config cfg = config::Default();
  if (!rec->Status.empty() && !cfg.CategoryOf(rec->Status))
    cfg.Statuses.push_back({rec->Status, config::Category::Todo});
  if (!rec->Type.empty() && std::find(cfg.Types.begin(), cfg.Types.end(), rec->Type) == cfg.Types.end())
    cfg.Types.push_back(rec->Type);
  if (!issue::Validate(path, *rec, cfg).empty()) return;

  auto again = issue::Parse(path, file);
  if (!again) fail(("the canonical Issue does not parse: " + again.error().Message()).c_str(), file);
  if (!sameIssue(*rec, *again)) fail("the canonical Issue reads back another record", file);
  if (!issue::Validate(path, *again, cfg).empty()) fail("the canonical Issue no longer validates", file);
  if (again->Serialize() != file) fail("the canonical Issue is not written back byte for byte", file);
  if (frontmatter::HasComments(file)) fail("the canonical Issue holds a comment", file);
}

void checkNote(std::string_view data) {
  constexpr std::string_view path = ".dornic/knowledge/fuzz.md";
  auto note = knowledge::Parse(path, data);
  if (!note) {
    if (note.error().Message().empty()) fail("a Note failure without a message", data);
    return;
  }
  std::string file = note->Serialize();
  if (!knowledge::Validate(path, *note).empty()) return;

  auto again = knowledge::Parse(path, file);
  if (!again) fail(("the canonical Note does not parse: " + again.error().Message()).c_str(), file);
  if (!sameNote(*note, *again)) fail("the canonical Note reads back another record", file);
  if (!knowledge::Validate(path, *again).empty()) fail("the canonical Note no longer validates", file);
  if (again->Serialize() != file) fail("the canonical Note is not written back byte for byte", file);
  if (frontmatter::HasComments(file)) fail("the canonical Note holds a comment", file);
  for (std::size_t i = 0; i < again->Refs.size(); ++i)
    if (again->RefLine(static_cast<int>(i)) < 2) fail("a Ref of the canonical Note has no line", file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  checkIssue(data);
  checkNote(data);
  return 0;
}
