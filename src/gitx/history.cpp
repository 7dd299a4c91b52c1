/*
 * Answers questions about branches, ancestry, changed files and trees by running git and parsing
 * its output into values that own their strings. Ref listings are read line by line, while diffs
 * and trees are read as NUL-ended records, so unusual characters in a path arrive intact. Where an
 * exit code is itself an answer, it becomes false or an empty string; other failures go back to
 * the caller. One malformed record fails the whole query, so a caller never gets a partial list.
 * No state is kept between calls.
 */
#include "gitx/history.h"

#include <charconv>

#include <fmt/format.h>

#include "gitx/parse.h"
#include "platform/format.h"

namespace dornic::gitx {

namespace {

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kRemotes = "refs/remotes/";

// Puts context before the cause's message and keeps the cause wrapped, so the parse helpers need
// not know the directory or command.
platform::Error failf(std::string message, const platform::Error& cause) {
  return platform::Wrapped(fmt::format("{}: {}", message, cause.Message()), {cause});
}

// Whether git's failure is the exit code that carries an answer.
bool exitedWith(const platform::Error& err, int code) { return ExitCode(err) == code; }

// "refs/remotes/<remote>/HEAD", the symbolic default branch of a remote.
bool isRemoteHead(std::string_view ref) {
  // Only the first slash after the prefix counts: "origin/HEAD" matches, but "origin/feature/HEAD"
  // leaves "feature/HEAD" and stays an ordinary branch.
  if (!ref.starts_with(kRemotes)) return false;
  std::string_view rest = ref.substr(kRemotes.size());
  std::size_t slash = rest.find('/');
  return slash != 0 && slash != std::string_view::npos && rest.substr(slash + 1) == "HEAD";
}

// The non-empty lines of a line listing, carriage returns at their ends dropped.
std::vector<std::string_view> lines(std::string_view out) {
  // The views point into the text behind out, which must outlive the result.
  std::vector<std::string_view> kept;
  for (std::string_view line : split(trimRight(out, "\r\n"), '\n'))
    if (line = trimRight(line, "\r"); !line.empty()) kept.push_back(line);
  return kept;
}

// A type change, such as a file turned into a symbolic link, counts as modified. An empty result
// means the status is not recognised, and parseRawChange turns that into an error.
std::string_view changeKind(std::string_view status) {
  if (status == "A") return ChangeAdded;
  if (status == "D") return ChangeRemoved;
  if (status == "M" || status == "T") return ChangeModified;
  return {};
}

// The header holds two modes, the old and new object ids and the status. For ":100644 000000 abc
// 000 D" the kind is ChangeRemoved and the id is "abc", because a removed file has no new object;
// the other kinds take the new id.
Result<FileChange> parseRawChange(std::string_view header, std::string_view path) {
  std::string_view h = header.starts_with(':') ? header.substr(1) : header;
  std::vector<std::string_view> f = fields(h);
  if (f.size() != rawHeaderFields)
    return platform::Fail(platform::New(fmt::format("unexpected change {} for {}", platform::Quote(header), path)));
  std::string_view kind = changeKind(f[4]);
  if (kind.empty())
    return platform::Fail(platform::New(fmt::format("unexpected change {} for {}", platform::Quote(f[4]), path)));
  return FileChange{std::string(path), std::string(kind), std::string(kind == ChangeRemoved ? f[2] : f[3])};
}

// Splits "100644 blob abc<TAB>my notes.md" at the first tab, so spaces and later tabs stay in the
// path. type is set only on success and is a view into entry.
Result<TreeFile> parseTreeLine(std::string_view entry, std::string_view& type) {
  std::size_t tab = entry.find('\t');
  std::vector<std::string_view> f = fields(entry.substr(0, tab));
  if (tab == std::string_view::npos || f.size() != treeEntryFields)
    return platform::Fail(platform::New(fmt::format("unexpected entry {}", platform::Quote(entry))));
  type = f[1];
  return TreeFile{std::string(entry.substr(tab + 1)), std::string(f[2])};
}

// The "--" is added even without pathspecs, so git never takes a revision for a path or a path for
// a revision.
std::vector<std::string> withPathspecs(std::vector<std::string> args, const std::vector<std::string>& pathspecs) {
  args.emplace_back("--");
  args.insert(args.end(), pathspecs.begin(), pathspecs.end());
  return args;
}

}  // namespace

Result<std::vector<Branch>> Branches(const std::string& dir) {
  auto out = run(dir, {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(committerdate:unix)%00%(HEAD)%00%(upstream)",
                       "refs/heads/", "refs/remotes/"});
  if (!out) return platform::Fail(out.error());
  std::vector<Branch> branches;
  for (std::string_view line : lines(*out)) {
    // NUL cannot occur in a ref name, and a branch without an upstream still yields its last
    // field, only empty.
    std::vector<std::string_view> f = split(line, '\0');
    if (f.size() != branchFields)
      return platform::Fail(
          platform::New(fmt::format("git for-each-ref in {}: unexpected line {}", dir, platform::Quote(line))));
    std::string_view ref = f[0];
    if (isRemoteHead(ref)) continue;
    std::int64_t secs = 0;
    auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), secs);
    // The number must fill the whole field: "1700000000x" stops before the end and is refused.
    if (ec != std::errc() || end != f[2].data() + f[2].size() || f[2].empty())
      return platform::Fail(platform::New(fmt::format("git for-each-ref in {}: tip time of {}: invalid number {}", dir,
                                                      ref, platform::Quote(f[2]))));
    Branch b;
    b.isRemote = ref.starts_with(kRemotes);
    // A remote branch keeps its remote's name, as in "origin/main". A local branch may have the
    // same short name, so ref and isRemote tell them apart.
    b.name = ref.starts_with(kHeads) ? ref.substr(kHeads.size()) : b.isRemote ? ref.substr(kRemotes.size()) : ref;
    b.ref = ref;
    b.commit = f[1];
    b.tip = std::chrono::sys_seconds(std::chrono::seconds(secs));
    b.isCurrent = f[3] == "*";
    b.upstream = f[4];
    branches.push_back(std::move(b));
  }
  return branches;
}

// Gives full ref names, in the form of Branch::ref. Unlike Branches, it does not filter out a
// remote's HEAD.
Result<std::vector<std::string>> UnmergedRefs(const std::string& dir, const std::string& base) {
  auto out = run(dir, {"for-each-ref", "--no-merged=" + base, "--format=%(refname)", "refs/heads/", "refs/remotes/"});
  if (!out) return platform::Fail(out.error());
  std::vector<std::string> refs;
  for (std::string_view line : lines(*out)) refs.emplace_back(line);
  return refs;
}

// The result is empty when HEAD is detached, since git then prints nothing and still succeeds.
Result<std::string> CurrentBranch(const std::string& dir) {
  auto out = run(dir, {"branch", "--show-current"});
  if (!out) return platform::Fail(out.error());
  return std::string(trimSpace(*out));
}

// git answers through its exit code, so only notAncestorExit means false; an unknown commit, for
// one, remains an error. A commit counts as its own ancestor.
Result<bool> IsAncestor(const std::string& dir, const std::string& ancestor, const std::string& descendant) {
  auto out = run(dir, {"merge-base", "--is-ancestor", "--end-of-options", ancestor, descendant});
  if (out) return true;
  if (exitedWith(out.error(), notAncestorExit)) return false;
  return platform::Fail(out.error());
}

Result<std::vector<FileChange>> ChangedFiles(const std::string& dir, const std::string& base,
                                             const std::string& branch, const std::vector<std::string>& pathspecs) {
  // The three dots compare branch with its merge base with base, leaving out changes made only on
  // base. Without --no-renames a rename would carry two paths and break the pairing of header and
  // path below.
  auto out = run(dir, withPathspecs({"diff", "--raw", "--no-abbrev", "--no-renames", "-z", "--end-of-options",
                                     base + "..." + branch},
                                    pathspecs));
  if (!out) return platform::Fail(out.error());
  std::string_view text = *out;
  // With -z git ends every field with NUL. One change is header, NUL, path, NUL; keeping the last
  // NUL would give three fields and fail the even count.
  if (text.ends_with('\0')) text.remove_suffix(1);
  std::vector<std::string_view> fields = split(text, '\0');
  std::vector<FileChange> changes;
  // No changes leave one empty field, which has to be caught before the odd count is refused.
  if (fields.size() == 1 && fields[0].empty()) return changes;
  if (fields.size() % 2 != 0)
    return platform::Fail(
        platform::New(fmt::format("git diff in {}: unexpected output {}", dir, platform::Quote(*out))));
  changes.reserve(fields.size() / 2);
  for (std::size_t i = 0; i < fields.size(); i += 2) {
    auto change = parseRawChange(fields[i], fields[i + 1]);
    if (!change) return platform::Fail(failf(fmt::format("git diff in {}", dir), change.error()));
    changes.push_back(std::move(*change));
  }
  return changes;
}

Result<std::string> ResolveCommit(const std::string& dir, const std::string& rev) {
  // The "^{commit}" suffix follows an annotated tag to its commit and rejects a tree or blob.
  // --end-of-options keeps a rev that starts with a dash from being read as an option.
  auto out = run(dir, {"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"});
  if (out) return std::string(trimSpace(*out));
  if (exitedWith(out.error(), noCommitExit)) return std::string();
  return platform::Fail(out.error());
}

Result<bool> HasCommit(const std::string& dir, const std::string& rev) {
  auto id = ResolveCommit(dir, rev);
  if (!id) return platform::Fail(id.error());
  return !id->empty();
}

Result<std::string> CommitBefore(const std::string& dir, std::chrono::system_clock::time_point t) {
  auto head = ResolveCommit(dir, "HEAD");
  // In a repository without commits HEAD resolves to nothing, and that empty answer is returned
  // before rev-list could fail on it.
  if (!head || head->empty()) return head;
  // Rounding down matters before the epoch: half a second before it becomes -1 and is caught
  // below, where truncation would give 0.
  auto secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  // No commit carries a time before the epoch.
  if (secs < 0) return std::string();
  // git reads "@N" alone as a timestamp only from nine digits on; with the
  // zone after it, "@N +0000" is git's own date form for every N from 0.
  auto out = run(dir, {"rev-list", "-1", fmt::format("--before=@{} +0000", secs), "HEAD"});
  if (!out) return platform::Fail(out.error());
  return std::string(trimSpace(*out));
}

Result<std::vector<TreeFile>> TreeFiles(const std::string& dir, const std::string& rev,
                                        const std::vector<std::string>& pathspecs) {
  auto id = ResolveCommit(dir, rev);
  if (!id) return platform::Fail(id.error());
  std::vector<TreeFile> files;
  // An unknown rev gives an empty list, not an error.
  if (id->empty()) return files;
  // ls-tree reads every argument after the tree as a path; after
  // --end-of-options it would read a "--" as the path "--" and list nothing.
  std::vector<std::string> args = {"ls-tree", "-r", "-z", "--full-tree", "--end-of-options", rev};
  args.insert(args.end(), pathspecs.begin(), pathspecs.end());
  auto out = run(dir, args);
  if (!out) return platform::Fail(out.error());
  for (std::string_view entry : nulRecords(*out)) {
    std::string_view type;
    auto file = parseTreeLine(entry, type);
    if (!file) return platform::Fail(failf(fmt::format("git ls-tree {} in {}", rev, dir), file.error()));
    // Submodules are listed with type "commit" and are dropped here; symbolic links are blobs and
    // stay.
    if (type == "blob") files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace dornic::gitx
