/*
 * Builds the Issue and Note kinds from a store and supplies their plain reads, their format gate
 * and their sync step. A read goes through the kind's file system and then its tolerant reader,
 * and the outcome is sorted into content for the tree or an error at the path. Copies made by the
 * With operations share the file system and resolver of the kind they came from until one of these
 * is replaced.
 */
#include "nodestore/kind.h"

#include "gitx/ignore.h"

namespace dornic::nodestore {

using issue::Issue;
using knowledge::Note;
using platform::Fail;
using platform::Result;

namespace {

// The real disk, shared by every kind and never destroyed before them.
std::shared_ptr<nodefile::FS> disk() {
  static nodefile::Disk d;
  // The aliasing constructor with an empty owner gives a usable pointer that has no reference
  // count, so dropping the last copy does not try to delete the static object.
  return std::shared_ptr<nodefile::FS>(std::shared_ptr<void>(), &d);
}

// The working-tree-relative slash form of paths below root.
std::function<std::string(std::string_view)> relativeTo(std::string root) {
  // The lambda owns its root, so a kind can outlive the store it was built from.
  return [root = std::move(root)](std::string_view p) { return store::RelativePath(root, p).path; };
}

}  // namespace

bool isRefusedRead(const platform::Error& err) { return bool(diagnose::ReadRefusal(err)); }

template <class T>
Kind<T> Kind<T>::WithFS(std::shared_ptr<nodefile::FS> fsys) const {
  return with(&Kind::fsys_, std::move(fsys));
}
template <class T>
platform::Result<writeLock> Kind<T>::lockWrites(bool isDirect) const {
  // A kind on a staging overlay gets an empty writeLock as a success, so success alone does not
  // tell a caller that a lock is held.
  if (!isDirect && !isOnDisk()) return writeLock();
  return LockWrites(site_);
}
template <class T>
Kind<T> Kind<T>::WithSync(SyncFunc sync) const {
  return with(&Kind::sync_, std::move(sync));
}
template <class T>
Kind<T> Kind<T>::WithClaims(ClaimsFunc claims) const {
  return with(&Kind::claims_, std::move(claims));
}
template <class T>
Kind<T> Kind<T>::WithFormatGate(FormatGate gate) const {
  return with(&Kind::formatGate_, std::move(gate));
}

template <class T>
Result<tree::Content> Kind<T>::ReadContent(const std::string& path) const {
  // The null becomes an empty KeepFunc, which is tested before the call.
  return ReadContentKeeping(path, nullptr);
}

template <class T>
Result<tree::Content> Kind<T>::ReadContentKeeping(const std::string& path, const KeepFunc& keep) const {
  auto data = fsys_->ReadRegularFile(path);
  if (!data) {
    // A refused file becomes content, so the tree still gets an entry for it, while other failures
    // return an error. In neither case is keep called.
    if (isRefusedRead(data.error())) return tree::Content{{}, tree::UnreadFile, false};
    return Fail(platform::Error::Make<tree::Error>(path, "", "", data.error()));
  }
  Reading<T> r = reader_.Decode(relative_(path), *data);
  // The content copies the aliases before keep takes the reading and the bytes by move.
  tree::Content c = r.IsParsed() ? tree::Content{r.Aliases, tree::ParsedFile, r.IsUsable()}
                                 : tree::Content{r.Aliases, tree::UnparsedFile, false};
  if (keep) keep(path, std::move(*data), std::move(r));
  return c;
}

template <class T>
tree::AliasParseFunc Kind<T>::aliasParser(std::string_view relPath) const {
  // Reader and path are captured by value, since the parser may be called after the string view's
  // owner is gone.
  return [reader = reader_, rel = std::string(relPath)](std::string_view data) -> Result<std::vector<std::string>> {
    Reading<T> r = reader.Decode(rel, data);
    if (!r.IsParsed()) return Fail(errNotParsed);
    return r.Aliases;
  };
}

template <class T>
Result<std::vector<std::string>> Kind<T>::RecoverAliases(const std::string& path) const {
  auto data = fsys_->ReadRegularFile(path);
  if (!data) {
    if (isRefusedRead(data.error())) return std::vector<std::string>{};
    return Fail(platform::Error::Make<tree::Error>(path, "", "", data.error()));
  }
  auto found = tree::ReadAliases(*data, aliasParser(relative_(path)));
  // The tree already holds a parsed file's aliases.
  if (found.isParsed) return std::vector<std::string>{};
  return found.aliases;
}

template <class T>
Result<> Kind<T>::gateFormat(const std::string& path, std::string_view bytes) const {
  std::string rel = relative_(path);
  // The gate parses the bytes themselves, so it judges what will be in the file and not the record
  // they were made from.
  auto rec = codec_.Parse(rel, bytes);
  if (!rec) return Fail(fileError(path, rec.error()));
  RequiredFormat need = codec_.requiredFormat(*rec);
  if (need.format == 0 || !formatGate_) return {};
  auto gated = formatGate_(need.key, need.format);
  if (gated) return {};
  if (auto* fe = platform::As<store::FormatError>(gated.error())) return Fail(fe->WithPath(rel));
  return Fail(gated.error());
}

template <class T>
void Kind<T>::runSync(nodestore::Effects& effects) const {
  if (!sync_) return;
  auto synced = sync_();
  // A failing hook is recorded in the effects and not returned, because the write before it
  // already stands.
  if (!synced)
    effects.SyncFailure = synced.error();
  else
    effects.IsSynced = *synced;
}

template <class T>
std::string Kind<T>::relativeText(std::string_view text) const {
  // Without a root the prefix would be "/" alone and eat every slash.
  if (worktreeRoot_.empty()) return std::string(text);
  std::string prefix = worktreeRoot_ + "/";
  // With the root /w, the text "open /w/a.md: /w/b.md" is cut at 5 and at 14 and becomes "open
  // a.md: b.md".
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(prefix, start)) != std::string_view::npos; start = at + prefix.size())
    out.append(text.substr(start, at - start));
  out.append(text.substr(start));
  return out;
}

// Instantiates the members defined above this point, so a new template member in this file has to
// stand before these two lines.
template class Kind<Issue>;
template class Kind<Note>;

std::function<std::string(const Issue&)> issueHome(const store::Store& s) {
  if (!s.ClosedRootInUse()) return {};
  return [open = s.IssuesDir(), closed = s.IssuesClosedDir(), cfg = s.Config](const Issue& rec) -> std::string {
    if (rec.IsStanding) return "";
    auto category = cfg.CategoryOf(rec.Status);
    if (!category) return "";
    return config::IsClosed(*category) ? closed : open;
  };
}

Kind<Issue> Issues(const store::Store& s, std::shared_ptr<Resolver> resolver) {
  Kind<Issue> k;
  k.codec_ = IssueCodec(s.Config);
  k.reader_ = IssueReader(s.Config);
  k.roots_ = s.IssueRoots();
  k.knowledgeDir_ = s.KnowledgeDir();
  k.worktreeRoot_ = s.WorktreeRoot;
  k.relative_ = relativeTo(s.WorktreeRoot);
  k.resolver_ = std::move(resolver);
  k.formatGate_ = s.Gate();
  k.fsys_ = disk();
  k.home_ = issueHome(s);
  k.site_ = SiteOf(s);
  return k;
}

// Leaves home_ unset, so home() tests false and HealLinkedCopy keeps the name the walk kept.
Kind<Note> Notes(const store::Store& s, std::shared_ptr<Resolver> resolver) {
  Kind<Note> k;
  k.codec_ = NoteCodec();
  k.reader_ = NoteReader();
  k.roots_ = {s.KnowledgeDir()};
  k.knowledgeDir_ = s.KnowledgeDir();
  k.worktreeRoot_ = s.WorktreeRoot;
  k.relative_ = relativeTo(s.WorktreeRoot);
  k.resolver_ = std::move(resolver);
  k.formatGate_ = s.Gate();
  k.fsys_ = disk();
  k.site_ = SiteOf(s);
  return k;
}

knowledge::Repository RefRepository(const store::Store& s) {
  return {s.WorktreeRoot, s.GitDir, s.GitCommonDir, gitx::IgnoredPaths};
}

std::vector<std::string> MirroredPaths(std::string_view path, const std::vector<std::string>& roots) {
  for (const std::string& found : roots) {
    // The slash keeps the root issues from matching issues-closed/a.md. That path matches the root
    // issues-closed, leaves a.md as its rest, and yields issues/a.md and issues-closed/a.md.
    if (!path.starts_with(found + "/")) continue;
    std::string_view rest = path.substr(found.size() + 1);
    std::vector<std::string> out;
    for (const std::string& root : roots) out.push_back(root + "/" + std::string(rest));
    return out;
  }
  return {std::string(path)};
}

}  // namespace dornic::nodestore
