#pragma once
// A node kind: the one code path through which Issue files and Note files
// are read for writes and written, bound to one record type and one store.
// It knows the type's codec and tolerant reader, the root directories of its
// tree, the working-tree root that every path in a message is made relative
// to, and where an Issue belongs (its home root); and it carries the seams
// other subsystems plug in: the resolver of user references, the file system
// (the real disk or the staging overlay of batches), the store-format gate,
// the sync hook run after writes and the lookup of who holds a name.
//
// A Kind is a value built once and never changed; the With operations return
// changed copies. It holds no open files, caches or locks, starts no workers,
// and runs everything on the caller's thread. Paths are absolute inside a
// kind and working-tree-relative with forward slashes wherever they leave it.
//
// The members in lower camel case serve the node store's own operations;
// they are public so those operations, written in their own files, and
// their tests can reach them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "knowledge/refs.h"
#include "nodefile/fs.h"
#include "nodestore/descriptor.h"
#include "nodestore/errors.h"
#include "nodestore/reader.h"
#include "nodestore/recover.h"
#include "nodestore/written.h"
#include "platform/error.h"
#include "store/store.h"
#include "tree/claims.h"
#include "tree/errors.h"
#include "tree/facts.h"
#include "tree/node.h"
#include "tree/tree.h"

namespace dornic::nodestore {

// A resolved node: its id and its file, working-tree relative with forward
// slashes.
struct Target {
  std::string ID;
  std::string Path;
  bool operator==(const Target&) const = default;
};

// Turns a user's reference (an id, an alias or a unique prefix) into a
// Target; served by the operation layer and the command line.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual platform::Result<Target> Resolve(const std::string& ref) = 0;
};

// Run after a write; answers whether it changed something.
using SyncFunc = std::function<platform::Result<bool>()>;
// Fails when the store does not allow a key of that format.
using FormatGate = store::FormatGate;

// Who holds a name, as the claims lookup answers it. Claim.Path is
// working-tree relative. IsClean: the answer covers the whole store, so no
// tree needs loading to decide.
struct ClaimAnswer {
  tree::Claim Claim;
  bool IsFound = false;
  bool IsClean = false;
};
using ClaimsFunc = std::function<platform::Result<ClaimAnswer>(const std::string& name)>;

// How place hands bytes to the file system.
enum class writeMode {
  replaceFile = 0,  // the file must exist and is replaced atomically
  createFile = 1,   // the file must not exist and is created exclusively
};
using enum writeMode;

// What Create answers: the new file, and the tree problems that did not
// block it (only when the tree was loaded to decide).
struct Created {
  nodestore::Written Written;
  tree::Errors Problems;
};

// Where a new node's file goes: absolute paths of the new file and of the
// parent's file (empty at the top), and the loaded tree's passing problems.
struct newFile {
  std::string path;
  std::string parentPath;
  tree::Errors problems;
};

template <class T>
class Kind {
 public:
  // Builds the record of a new node; called once the id is free and the
  // new path is known.
  using BuildFunc = std::function<platform::Result<T>()>;

  const Codec<T>& codec() const { return codec_; }
  const Reader<T>& reader() const { return reader_; }
  const std::vector<std::string>& roots() const { return roots_; }
  const std::string& knowledgeDir() const { return knowledgeDir_; }
  const std::string& worktreeRoot() const { return worktreeRoot_; }
  // The node roots a journaled change of the kind is undone below.
  tree::NodeRoots nodeRoots() const { return NodeRootsOf(site_); }
  // The text of path used in messages, findings and results.
  std::string relative(std::string_view path) const { return relative_(path); }
  const std::shared_ptr<Resolver>& resolver() const { return resolver_; }
  nodefile::FS& fsys() const { return *fsys_; }
  // Whether the kind reads and writes the real disk, not a batch's staging.
  bool isOnDisk() const { return dynamic_cast<const nodefile::Disk*>(fsys_.get()) != nullptr; }
  // The absolute root the record belongs in, "" for no preferred root; an
  // empty function when the kind relocates nothing.
  const std::function<std::string(const T&)>& home() const { return home_; }

  // A copy with the file system replaced; fsys must outlive the trees
  // loaded through the copy.
  Kind WithFS(std::shared_ptr<nodefile::FS> fsys) const;
  Kind WithSync(SyncFunc sync) const;
  Kind WithClaims(ClaimsFunc claims) const;
  Kind WithFormatGate(FormatGate gate) const;

  // The content of one node file for tree loading: refused files are
  // unread, files that do not parse are unparsed with their line-scanned
  // aliases, parsed files are usable when their reading has no finding. A
  // failed read is a tree::Error at path that keeps the cause, so a vanished
  // file still answers to ErrNotExist.
  platform::Result<tree::Content> ReadContent(const std::string& path) const;
  // What a file read hands on: its path, bytes and reading.
  using KeepFunc = std::function<void(const std::string& path, std::string data, Reading<T> reading)>;
  // ReadContent, handing the bytes and reading of every file it reads to
  // keep.
  platform::Result<tree::Content> ReadContentKeeping(const std::string& path, const KeepFunc& keep) const;
  // The aliases of a node file that does not parse, found line by line; none
  // for a file that parses or is refused. A failed read is a tree::Error.
  platform::Result<std::vector<std::string>> RecoverAliases(const std::string& path) const;

  // Writes the file of a new node id, at the top of the tree (parent empty)
  // or under the node parent names (an id, alias or unique prefix). The
  // file always goes in the first root. The name is checked against the
  // claims lookup when its answer is clean, else against the tree loaded
  // from disk; nothing is written unless every check passes, and the sync
  // hook runs only for a node at the top. The file is placed under the
  // write lock, and a parent moved since its name was checked is found
  // again at its new place.
  platform::Result<Created> Create(std::string_view id, std::string_view parent, const BuildFunc& build) const;

  // The failure of landing a batch, with a file that one of created was to
  // make found already on disk turned into that id's ExistsError, and a
  // file changed during the plan into a ConflictError; else err unchanged.
  platform::Error CommitFailure(const platform::Error& err, const std::vector<Written>& created) const;

  // Format gate of the bytes about to be written at path: the FormatError of
  // a key too new for the store, naming the file.
  platform::Result<> gateFormat(const std::string& path, std::string_view bytes) const;
  // Takes the store's write lock (writelock.h), rolling back first a change
  // a killed or failed writer left (recover.h), for a write whose bytes
  // reach the disk: those through the real disk as file system, and with
  // isDirect those made on the disk directly (moves and removals). A kind
  // of a store without a git directory, or writing to another file system,
  // takes nothing.
  platform::Result<writeLock> lockWrites(bool isDirect = false) const;
  // Runs the sync hook, if any, and records its outcome.
  void runSync(nodestore::Effects& effects) const;
  // text with every working-tree root followed by "/" cut out.
  std::string relativeText(std::string_view text) const;
  // The alias parser of files that may not parse: the reading's aliases of
  // a parsed file, errNotParsed otherwise.
  tree::AliasParseFunc aliasParser(std::string_view relPath) const;

  // Loads the tree from the roots through fsys, reading every file with
  // ReadContent on the caller's thread. Its Problems() keep absolute paths,
  // for triage. A file that cannot be read fails as its relative tree::Error.
  platform::Result<tree::Tree> load() const;
  // load, handing every file read to keep. On the real disk the files are
  // read on one worker per processor, so keep must allow concurrent calls.
  platform::Result<tree::Tree> loadKeeping(const KeepFunc& keep) const;
  // The problems that do not block a write touching targets (relative
  // paths; empty entries are skipped), made relative; or the blocking ones
  // as one tree::Errors error.
  platform::Result<tree::Errors> triage(const tree::Errors& problems, const std::vector<std::string>& targets) const;
  // A copy of the problem with Path and Other made relative.
  tree::ErrorRef relativeTreeError(const tree::Error& problem) const;
  // A failed resolution with its paths made relative: a tree problem, or
  // an UnusableError; anything else unchanged.
  platform::Error resolveFailure(const platform::Error& err) const;

  // The typed errors, with the kind's noun and relative paths.
  platform::Error existsError(std::string_view id, const tree::Node& holder) const;
  platform::Error conflictError(const std::string& path, std::string_view ifMatch, std::string_view etag) const;
  platform::Error changedError(const std::string& path, const std::vector<platform::Error>& rollbacks) const;
  // The FileError of err at path (a front matter error at its own file and
  // line). A refusal of the request itself (a new id that breaks the id
  // rules, children in the way of a move or removal, a children directory
  // holding entries) has IsValidation set, and ChildrenOf for children; the
  // held journal of another working tree stays that error.
  platform::Error fileError(const std::string& path, const platform::Error& err) const;
  // The ConflictError of a plan that stopped on a file changed since it was
  // read, or no error.
  platform::Error applyChangedFailure(const platform::Error& err) const;
  // The FileError of a clean-up that failed after node's move or removal.
  FileError cleanupFailure(const platform::Error& err, const tree::Node& node) const;
  // The FileErrors of the clean-ups that failed after node's move or
  // removal, in order: the directories left in place.
  std::vector<FileError> leftInPlace(const std::vector<platform::Error>& cleanups, const tree::Node& node) const;

  // The checked, canonical bytes of rec for the file at path: a validation
  // failure, or bytes over MaxNodeFileSize, is a FileError with IsValidation
  // set. Line feeds only.
  platform::Result<std::string> encode(const std::string& path, const T& rec) const;
  // Hands bytes to the file system; a file gone before its replacement is a
  // FileError, every other failure (an existing file in createFile mode
  // included) comes back unchanged. On the real disk the caller holds the
  // write lock, and the temporary files killed writes of path left beside
  // it are removed first.
  platform::Result<Written> place(const std::string& path, std::string_view id, std::string_view bytes,
                                  writeMode mode) const;
  // The Written of a write that placed bytes at path whole and only then
  // failed with err: the write stands, with err's text as its PlacedFailure.
  Written placedAnyway(const std::string& path, std::string_view id, std::string_view bytes,
                       const platform::Error& err) const;
  // encode, then place.
  platform::Result<Written> write(const std::string& path, std::string_view id, const T& rec, writeMode mode) const;

  // Create's steps: where the new file goes, decided from the claims lookup
  // when it answers clean, else from the loaded tree.
  platform::Result<newFile> newNodeFile(std::string_view id, std::string_view parent) const;
  // nullopt when the lookup does not decide (no lookup, no resolver, or an
  // answer that is not clean).
  platform::Result<std::optional<newFile>> newNodeFileFromClaims(std::string_view id, std::string_view parent) const;
  platform::Result<newFile> newNodeFileFromTree(std::string_view id, std::string_view parent) const;
  platform::Result<newFile> newNodePath(const tree::Tree& loaded, std::string_view id, std::string_view parent) const;
  // Under the write lock, that the parent's file still stands where file
  // puts it; when it does not, file is decided again from the tree loaded
  // now (a moved parent at its new place), and a parent the tree no longer
  // holds fails as the FileError of its missing file.
  platform::Result<> settleParent(newFile& file, std::string_view id, std::string_view parent) const;
  // The ExistsError refusing id, held by claim (whose paths are absolute).
  platform::Error claimRefusal(std::string_view id, const tree::Claim& claim) const;

 private:
  friend Kind<issue::Issue> Issues(const store::Store& s, std::shared_ptr<Resolver> resolver);
  friend Kind<knowledge::Note> Notes(const store::Store& s, std::shared_ptr<Resolver> resolver);
  Kind() = default;
  // A copy of this kind with one member replaced.
  template <class M>
  Kind with(M Kind::*member, M value) const {
    Kind k = *this;
    k.*member = std::move(value);
    return k;
  }

  Codec<T> codec_;
  Reader<T> reader_;
  std::vector<std::string> roots_;
  std::string knowledgeDir_;
  std::string worktreeRoot_;
  std::function<std::string(std::string_view)> relative_;
  std::shared_ptr<Resolver> resolver_;
  FormatGate formatGate_;
  std::shared_ptr<nodefile::FS> fsys_;
  SyncFunc sync_;
  ClaimsFunc claims_;
  std::function<std::string(const T&)> home_;
  WriteSite site_;  // where writes lock and journal; an empty GitDir for none
};

using IssueKind = Kind<issue::Issue>;
using NoteKind = Kind<knowledge::Note>;

// The kinds of a store, reading its root, working-tree root and
// configuration now: the configuration is copied into the codec, the reader
// and the home rule. The file system is the real disk, the gate the store's
// RequireFormat; no sync hook, no claims lookup.
Kind<issue::Issue> Issues(const store::Store& s, std::shared_ptr<Resolver> resolver = nullptr);
Kind<knowledge::Note> Notes(const store::Store& s, std::shared_ptr<Resolver> resolver = nullptr);

// What checking Note Refs needs of the store's repository.
knowledge::Repository RefRepository(const store::Store& s);

// The home rule of the store's Issues: from format 7 a non-standing Issue
// whose status is configured (exact name) belongs in issues-closed when its
// category is closed, else in issues; an empty function below format 7.
std::function<std::string(const issue::Issue&)> issueHome(const store::Store& s);

// Whether a read failed because the file is refused: not regular, or too
// large.
bool isRefusedRead(const platform::Error& err);

// path's place under each root in order, when path lies below one of them
// (a root followed by "/"); else path alone.
std::vector<std::string> MirroredPaths(std::string_view path, const std::vector<std::string>& roots);
// Whether a relative problem blocks a write touching targets under roots
// (all relative): it names a target as Path or Other, or it is an orphan
// directory at a target's children directory under any root.
bool isBlockingProblem(const tree::Error& problem, const std::vector<std::string>& targets,
                       const std::vector<std::string>& roots);

}  // namespace dornic::nodestore
