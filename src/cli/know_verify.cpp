// The know verify command.

#include "cli/know_verify.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/know.h"
#include "cli/noderead.h"
#include "cli/root.h"
#include "index/notes.h"
#include "nodestore/kind.h"
#include "nodestore/reader.h"

namespace dornic::cli {

// Checks the Refs of the visible Notes against the working tree and reports the findings as text,
// JSON and a failed run. The command body calls verifyNotes, which takes the Note paths from the
// index, parses each file again and hands the parsed Notes to knowledge::Verify. Findings are a
// result, not an error: an error ends the run with no list, while findings are listed first and
// then summed up by verifyFailure as the failure of the same result.
platform::Result<std::vector<knowledge::Finding>> verifyNotes(app& a) {
  auto visible = index::Notes(*a.issueIndex, false);
  if (!visible) return platform::Fail(visible.error());
  const nodestore::Reader<knowledge::Note> reader = nodestore::NoteReader();
  std::vector<knowledge::NoteFile> files;
  files.reserve(visible->size());
  for (const index::NoteEntry& e : *visible) {
    // The index holds Refs without their lines; the file gives both.
    auto reading = parseNodeFile(a, reader, e.Path);
    // Returning here drops the Notes parsed so far, so a partial list of findings can't pass for a
    // complete one.
    if (!reading) return platform::Fail(reading.error());
    files.push_back({e.ID, e.Path, std::move(reading->Node)});
  }
  auto found = knowledge::Verify(nodestore::RefRepository(*a.store), files);
  if (!found) return platform::Fail(output::Retold(found.error()));
  return found;
}

std::string verifyFailure(const std::vector<knowledge::Finding>& findings) {
  std::size_t unshared = 0;
  for (const knowledge::Finding& f : findings)
    if (f.Code == knowledge::KindUnsharedRef) ++unshared;
  // Any code but KindUnsharedRef counts as broken, so a new finding code lands in the first part
  // of the message.
  const std::size_t broken = findings.size() - unshared;
  std::string out;
  if (broken > 0) out = fmt::format("{} Note refs do not resolve", broken);
  // The separator depends on out: 2 broken and 1 unshared give "2 Note refs do not resolve; 1 Note
  // refs name a path a clone lacks", while 0 broken leaves out empty and drops the "; ".
  if (unshared > 0) out += fmt::format("{}{} Note refs name a path a clone lacks", out.empty() ? "" : "; ", unshared);
  return out;
}

namespace {

nlohmann::ordered_json findingData(const knowledge::Finding& f) {
  nlohmann::ordered_json d;
  d["code"] = std::string(f.Code);
  d["note"] = f.NoteID;
  d["path"] = f.Path;
  // A Line of 0 leaves the key out, so readers of the JSON must treat "line" as optional.
  if (f.Line != 0) d["line"] = f.Line;
  d["ref"] = f.Ref;
  d["message"] = f.Message;
  return d;
}

}  // namespace

std::unique_ptr<cmdline::Command> newKnowVerifyCommand(app& a) {
  auto cmd = newCommand("verify", "List the Note refs that no longer resolve");
  cmd->Long =
      "List every Ref of every Note that no longer resolves: a missing path, a path#symbol whose file lacks the "
      "symbol text, or a path outside the working tree.\n\n"
      "It also lists a Ref that a clone would lack although it resolves here: one inside the git directory, or one "
      "git ignores.\n\n"
      "Each line cites the Ref's line in its Note as path:line. Retired subtrees are exempt.\n\n"
      "It takes no arguments, and any finding fails the command, exit code 1, after the list.";
  cmd->Example =
      "  dornic know verify          # list the refs that no longer resolve\n"
      "  dornic know verify --json   # the findings as a JSON envelope";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::NoArgs();
  cmd->Run = runE([&a](cmdline::Command& c, const std::vector<std::string>&) -> platform::Result<> {
    auto findings = verifyNotes(a);
    if (!findings) return platform::Fail(findings.error());
    output::Result r;
    r.Kind = "know-verify";
    r.Data = nlohmann::ordered_json::array();
    for (const knowledge::Finding& f : *findings) {
      r.Data->push_back(findingData(f));
      r.Text += f.String() + "\n";
    }
    // The failure travels inside the result instead of being returned, so that emit receives the
    // list along with it. Without findings the message would be empty, hence the test.
    if (!findings->empty()) r.Failure = invalidErrorf("{}", verifyFailure(*findings));
    return emit(a, c, std::move(r));
  });
  return cmd;
}

}  // namespace dornic::cli
