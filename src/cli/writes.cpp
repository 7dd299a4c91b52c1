/*
 * Takes single-file writes from the operation layer into the run's records, and command input from
 * files or standard input to the commands. An edit passes through written, which turns an error
 * into a failure, or adds a write group and warnings to the app, where they pile up over the run.
 * Input is read by readInputsAhead, kept in the app under its flag name and handed out once by
 * takeInput. The two tables at the end bind the generic mv and rm to Issues or Notes.
 */
#include "cli/writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <iterator>
#include <memory>

#include <fmt/format.h>

#include "cli/apply.h"
#include "cli/failures.h"
#include "cli/mvrm.h"
#include "cli/noderead.h"
#include "cli/notewrite.h"
#include "cli/root.h"
#include "cli/status_rules.h"
#include "issue/status.h"
#include "nodefile/read.h"
#include "ops/indexcatalog.h"
#include "platform/format.h"
#include "rawfm/conflict.h"
#include "store/store.h"

namespace dornic::cli {

// Each call wraps the app's index in a new catalog, and both a.store and a.issueIndex are
// dereferenced, so they must be set before any caller gets here.
ops::Ops opsOf(app& a) { return ops::New(*a.store, std::make_shared<ops::IndexCatalog>(*a.issueIndex)); }

// The sync hook captures a by reference; the returned Notes must not outlive the app.
ops::Notes noteOps(app& a) {
  return ops::NewNotes(*a.store, std::make_shared<ops::IndexCatalog>(*a.issueIndex), [&a] { return syncAgents(a); });
}

platform::Result<std::vector<issue::Node>> issueNodes(app& a) { return opsOf(a).IssueNodes(); }

void noteKindWrite(app& a, idKind kind, std::vector<std::string> ids, bool isChanging) {
  // Only the ids are dropped for a Note; the empty group is still pushed, so writes grows by one
  // entry per call.
  if (kind == noteIDs) ids.clear();
  a.writes.push_back(std::move(ids));
  // Once true the flag stays true: a later write that changed nothing cannot reset it.
  a.isChanged = a.isChanged || isChanging;
}

platform::Result<nodestore::Written> written(app& a, idKind kind, const nodestore::Edited& edited) {
  // The error is tested before anything is recorded, so a failed edit leaves no write group and no
  // warnings behind.
  if (edited.Err) return platform::Fail(writeFailure(a, kind, edited.Written.ID, edited.Err));
  noteKindWrite(a, kind, {edited.Written.ID});
  warnEffectsAt(a, edited.Written.ID, edited.Written.Effects);
  // The file is read back from disk after the edit. A marker or a failed read only adds warnings
  // here; the write still counts as a success.
  for (std::string& w : conflictMarkerWarnings(a, nodefile::ReadRegularFile, edited.Written.Path))
    a.writeWarnings.push_back(std::move(w));
  return edited.Written;
}

platform::Result<nodestore::Written> editIssue(app& a, std::string_view arg, std::string_view ifMatch,
                                               const nodestore::ChangeFunc<issue::Issue>& change) {
  return written(a, issueIDs, opsOf(a).EditIssue(arg, ifMatch, change));
}

output::Error writeFailure(app& a, idKind kind, std::string_view id, const platform::Error& err) {
  // Only a ChangeError carries the path of the refused file and an inner error to sort by;
  // anything else goes to kindFailure whole.
  auto* ce = platform::As<ops::ChangeError>(err);
  if (!ce) return kindFailure(a, err, kind);
  output::Error failure;
  if (platform::As<issue::StatusError>(ce->Err))
    failure = statusChangeFailure(id, ce->Err);
  else if (auto* re = platform::As<ops::ReplacementError>(ce->Err))
    failure = replacementFailure(*re);
  else
    failure = kindFailure(a, ce->Err, kind);
  // A path already set by the more specific failure wins; ce->Path only fills a gap.
  if (failure.Path.empty()) failure.Path = ce->Path;
  return failure;
}

void warnEffectsAt(app& a, std::string_view id, const nodestore::Effects& effects,
                   const std::map<std::string, std::string>* movedTo) {
  if (!effects.PlacedFailure.empty()) a.writeWarnings.push_back(withoutWorktreeRoot(a, effects.PlacedFailure));
  // path is a copy because it may be swapped for the file's new place: with movedTo holding a.md
  // -> b/a.md, the warning names b/a.md. Without an entry the old path stands.
  for (std::string path : effects.DroppedComments.Paths()) {
    if (movedTo)
      if (auto it = movedTo->find(path); it != movedTo->end()) path = it->second;
    a.writeWarnings.push_back(
        fmt::format("{}: frontmatter comments are not kept; dornic writes frontmatter in canonical form", path));
  }
  for (const std::string& path : effects.UncheckedNotes.Paths())
    a.writeWarnings.push_back(unreadWarning(path, {"refs"}, id, unreadNoteReason(path)));
  for (const nodestore::LeftDir& dir : effects.LeftDirs.Dirs())
    a.writeWarnings.push_back(fmt::format("{}: emptied directory not removed: {}", dir.Path, dir.Reason));
}

std::vector<std::string> conflictMarkerWarnings(const app& a, const fileReader& read, std::string_view path) {
  // The absolute path serves the read alone; the warnings keep path as the caller gave it, and a
  // read error's message has the worktree root taken out.
  auto data = read(absoluteIssuePath(a, path));
  if (!data)
    return {fmt::format("{}: not checked for git conflict markers: {}", path,
                        withoutWorktreeRoot(a, data.error().Message()))};
  std::vector<std::string> warnings;
  for (const rawfm::ConflictMarker& m : rawfm::ConflictMarkers(*data))
    warnings.push_back(fmt::format("{}:{}: {}", path, m.line, rawfm::ConflictMessage(m)));
  return warnings;
}

output::Result writeResult(std::string_view id, std::string_view path, std::string_view etag) {
  output::Result r;
  r.Kind = "issue-write";
  r.Data = nlohmann::ordered_json{{"etag", etag}, {"id", id}, {"path", path}};
  r.Text = fmt::format("id: {}\npath: {}\netag: {}\n", id, path, etag);
  r.KV = std::vector<output::KVRecord>{
      {{{"ID", std::string(id)}, {"PATH", std::string(path)}, {"ETAG", std::string(etag)}}, ""}};
  return r;
}

namespace {

// The text of path, or of standard input for "-"; past limit bytes the read
// stops one byte on and fails with tooLarge, which names the limit.
platform::Result<std::string> readInput(cmdline::Command& cmd, std::string_view flag, std::string_view path,
                                        std::size_t limit, const platform::Error& tooLarge) {
  // The extra byte tells a text of exactly limit bytes, which is accepted, from a longer one. For
  // a limit of 67108864 the loops stop at 67108865 bytes, and the size test then refuses.
  const std::size_t wanted = limit + 1;
  char buf[65536];
  if (path == "-") {
    std::istream* in = cmd.In();
    std::string text;
    while (in && text.size() < wanted) {
      // A short read is normal at the end: 100000 bytes arrive as 65536, then 34464, and the next
      // round gets 0 and stops.
      in->read(buf, std::streamsize(std::min(sizeof buf, wanted - text.size())));
      if (in->gcount() <= 0) break;
      text.append(buf, std::size_t(in->gcount()));
    }
    // Reaching the end sets eof and fail but not bad, so only a real stream error fails here. A
    // null stream skips the loop and gives an empty text.
    if (in && in->bad()) return platform::Fail(invalidErrorf("read stdin: {}", "the input cannot be read"));
    if (text.size() > limit) return platform::Fail(invalidErrorf("read stdin: {}", tooLarge.Message()));
    return text;
  }
  // open needs a terminated string, which a string_view does not promise.
  const std::string p(path);
  auto failed = [&](output::Error err) -> platform::Result<std::string> {
    err.Path = p;
    return platform::Fail(err);
  };
  auto failedOS = [&](std::string_view op, int code) -> platform::Result<std::string> {
    // A missing file gets its own code and a hint to pipe the text in through the same flag; other
    // errors keep the operation and the system's reason.
    if (code != ENOENT)
      return failed(invalidErrorf("{}", platform::MakePathError(std::string(op), p, platform::Errno(code)).Message()));
    output::Error err = output::Errorf(output::CodeNotFound, "no such file");
    err.Hint = fmt::format("dornic <command> --{} -", flag);
    return failed(err);
  };
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failedOS("open", errno);
  std::string text;
  while (text.size() < wanted) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, wanted - text.size()));
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      const int code = errno;
      ::close(fd);
      return failedOS("read", code);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > limit) return failed(invalidErrorf("{}", tooLarge.Message()));
  return text;
}

}  // namespace

platform::Result<std::string> readTextInput(cmdline::Command& cmd, std::string_view flag, std::string_view path) {
  return readInput(cmd, flag, path, MaxBatchFileSize, ErrBatchTooLarge);
}

platform::Result<std::string> readBodyInput(cmdline::Command& cmd, std::string_view flag, std::string_view path) {
  return readInput(cmd, flag, path, nodefile::MaxNodeFileSize, nodefile::ErrTooLarge);
}

// The key is the command's address, so cmd must stay where it is; a second check for the same
// command replaces the first.
void checkValuesFirst(app& a, cmdline::Command& cmd, valueCheck check) { a.valueChecks[&cmd] = std::move(check); }

platform::Result<> readInputsAhead(app& a, cmdline::Command& cmd, const std::vector<std::string>& args,
                                   const store::Store& st) {
  for (std::string_view name : {"body-file", "body-append-file"}) {
    const cmdline::Flag* f = cmd.Flags().Lookup(name);
    // A command without the flag, a flag not given and an empty value are all passed over, so
    // nothing is kept for them.
    if (!f || !f->Changed || f->value->String().empty()) continue;
    auto text = readBodyInput(cmd, name, f->value->String());
    if (!text) {
      output::Error err = output::AsError(text.error());
      err.Message = st.WithoutRoot(err.Message);
      return platform::Fail(err);
    }
    // The key is the flag name without dashes, the same name takeInput has to be asked with.
    a.inputs.emplace(name, std::move(text));
  }
  auto it = cmd.Annotations.find(std::string(writesAnnotation));
  if (it != cmd.Annotations.end() && it->second == batchArgument && !args.empty()) {
    auto operations = batchOperations(a, cmd, args[0]);
    if (!operations) return platform::Fail(operations.error());
    a.batch = std::move(*operations);
  }
  return {};
}

platform::Result<std::string> takeInput(app& a, std::string_view flag,
                                        const std::function<platform::Result<std::string>()>& read) {
  auto kept = a.inputs.find(std::string(flag));
  if (kept == a.inputs.end()) return read();
  // The text is moved out before the erase destroys its entry. A second call for the same flag
  // finds nothing kept and calls read.
  platform::Result<std::string> text = std::move(kept->second);
  a.inputs.erase(kept);
  return text;
}

platform::Result<std::string> bodyInput(app& a, cmdline::Command& cmd, std::string_view flag, std::string_view path) {
  return takeInput(a, flag, [&] { return readBodyInput(cmd, flag, path); });
}

// The flag set is given the addresses of these members, so this object must stay alive and in
// place until parsing is done.
void bodyEditFlags::addTo(cmdline::FlagSet& f) {
  f.StringArray("body-append", &appends,
                "text to append to the body, taken literally; repeat to append several in order");
  f.String("body-append-file", &appendFile, "", "file to append to the body; - reads stdin");
  f.StringArray("body-replace-old", &olds,
                "body text to replace; must occur exactly once; repeat with --body-replace-new for several pairs");
  f.StringArray("body-replace-new", &news, "text that replaces the --body-replace-old in the same position");
}

platform::Result<> bodyEdits::checkPairs() const {
  // Two empty lists pass as well. Two olds with one new fail with "2 --body-replace-old and 1
  // --body-replace-new given".
  if (olds.size() == news.size()) return {};
  return platform::Fail(output::UsageErrorf("{} --{} and {} --{} given; give them in pairs", olds.size(),
                                            "body-replace-old", news.size(), "body-replace-new"));
}

std::vector<ops::Replacement> bodyEdits::replacements() const {
  std::vector<ops::Replacement> out;
  // The loop ends with the shorter list: olds {a, b} with news {x} would yield only a -> x and
  // silently drop b, which is why checkPairs must come first.
  for (std::size_t i = 0; i < olds.size() && i < news.size(); ++i) out.push_back({olds[i], news[i]});
  return out;
}

output::Error replacementFailure(const ops::ReplacementError& refusal) {
  // Index counts from 0 and the message from 1, so the first pair is shown as #1.
  return invalidErrorf("--{} #{} {}: {}", "body-replace-old", refusal.Index + 1, platform::Quote(refusal.Old),
                       refusal.Err.Message());
}

std::string joinKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  std::string out = keys.front();
  // For {a, b, c}, i = 1 is not the last key and adds ", b"; i = 2 is, since 2 + 1 equals the
  // size, and adds " and c".
  for (std::size_t i = 1; i < keys.size(); ++i) out += (i + 1 == keys.size() ? " and " : ", ") + keys[i];
  return out;
}

std::string unreadWarning(std::string_view path, const std::vector<std::string>& refKeys, std::string_view id,
                          std::string_view reason) {
  return fmt::format("{}: {} not checked for {}: {}", path, joinKeys(refKeys), id, reason);
}

std::string_view unreadNoteReason(std::string_view path) {
  // The path's ending alone decides; the disk is not consulted.
  return path.ends_with(".md") ? "the file does not parse" : "the directory cannot be read";
}

std::vector<std::string> unreadWarnings(const std::vector<std::string>& paths, const std::vector<std::string>& refKeys,
                                        std::string_view id) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(unreadWarning(p, refKeys, id, "the file does not parse"));
  return out;
}

const nodeVerbs& issueVerbs() {
  // Built on the first call and shared from then on, so the returned reference stays valid.
  // afterWrite is left empty in this row, and calling an empty std::function throws, so a caller
  // must test it first.
  static const nodeVerbs row = [] {
    nodeVerbs v;
    v.commandPath = "mv";
    v.flagNoun = "issue";
    v.showCommand = "show";
    // A default Config is enough here, as only the noun phrase and the reference keys are taken
    // from the descriptor.
    const auto descriptor = nodestore::IssueDescriptor(config::Config{});
    v.nounPhrase = descriptor.NounPhrase;
    v.refKeys = descriptor.RefKeys();
    v.moveNode = moveIssue;
    v.removeNode = removeIssue;
    v.writeResult = writeResult;
    v.removeResult = issueRemoveResult;
    v.kind = issueIDs;
    v.removeFailure = issueRemovalFailure;
    v.hasKV = true;
    v.hasDropDeps = true;
    v.hasRefs = false;
    v.mvHelp = issueMvHelp();
    v.rmHelp = issueRmHelp();
    return v;
  }();
  return row;
}

const nodeVerbs& noteVerbs() {
  static const nodeVerbs row = [] {
    nodeVerbs v;
    v.moveNode = moveNote;
    v.removeNode = removeNote;
    v.commandPath = "know mv";
    v.flagNoun = "Note";
    v.showCommand = "know show";
    const auto descriptor = nodestore::NoteDescriptor();
    v.nounPhrase = descriptor.NounPhrase;
    v.refKeys = descriptor.RefKeys();
    v.writeResult = noteWriteResult;
    v.removeResult = noteRemoveResult;
    v.kind = noteIDs;
    // kindFailure also wants the kind, which the removeFailure signature lacks, so the lambda
    // fixes it to noteIDs.
    v.removeFailure = [](app& a, const platform::Error& err) -> platform::Error { return kindFailure(a, err, noteIDs); };
    v.afterWrite = addSyncEffects;
    // These three switches are the reverse of the Issue row, so code shared by both kinds has to
    // consult them instead of assuming a flag exists.
    v.hasKV = false;
    v.hasDropDeps = false;
    v.hasRefs = true;
    v.mvHelp = noteMvHelp();
    v.rmHelp = noteRmHelp();
    return v;
  }();
  return row;
}

}  // namespace dornic::cli
