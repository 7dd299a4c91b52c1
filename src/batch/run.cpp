/*
 * Carries out operations one after another and reports what each wrote and which issues became
 * ready. Run takes the issue nodes before the first operation and again after the last, and
 * between them a single runner sends each operation by its kind to the operation layer. Each
 * answer is reduced to a pair of result and error, so the if-match check and the error handling
 * are the same for all kinds. The first error ends the loop and drops the results gathered so far.
 */
#include "batch/run.h"

#include <fmt/format.h>

#include <map>
#include <optional>

#include "config/config.h"
#include "issue/readiness.h"
#include "nodestore/errors.h"
#include "ops/checks.h"
#include "ops/closer.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/rfc3339.h"

namespace dornic::batch {

using platform::Fail;

std::string OpError::Message() const { return fmt::format("operation {} ({}): {}", Index, Op, Err.Message()); }

// The list of allowed categories is built from the configuration code at call time, so the text
// follows ClosedCategories.
std::string CategoryError::Message() const {
  std::vector<std::string> closed;
  for (config::Category c : config::ClosedCategories()) closed.emplace_back(config::CategoryName(c));
  return fmt::format("status {} is in the {} category; {} takes a status in the {} categories", platform::Quote(Status),
                     Category, Command, platform::FormatList(closed));
}

namespace {

// What one write gave: its result so far (the Written names the Issue once
// it resolved, also on failure) and its failure.
struct written {
  Result result;
  platform::Error err;
};

// Holds ops and overlay by reference, so both must outlive it. One runner serves a whole batch
// because the closer is kept between operations.
class runner {
 public:
  runner(const ops::Ops& ops, stage::Overlay& overlay, std::chrono::system_clock::time_point at)
      : ops_(ops), overlay_(overlay), cfg_(ops.Store().Config), at_(at) {}

  const config::Config& cfg() const { return cfg_; }

  // The write comes first because only its result names the file to check. When the path is empty
  // there is nothing to compare, and the write's own error is returned.
  platform::Result<Result> run(const Op& op) {
    written w = write(op);
    if (!op.IfMatch.empty() && !w.result.Written.Path.empty()) {
      // The write landed in the overlay only, so a failed check leaves the
      // disk as it was; it wins over the write's own failure.
      if (auto checked = checkIfMatch(w.result.Written.Path, op.IfMatch); !checked) return Fail(checked.error());
    }
    if (w.err) return Fail(w.err);
    return std::move(w.result);
  }

 private:
  // The batch time of creates and closes: UTC, whole seconds.
  std::chrono::sys_seconds timestamp() const { return std::chrono::floor<std::chrono::seconds>(at_); }

  // Keeps Written even when Err is set; run needs its path to check the if-match of a failed edit.
  static written fromEdited(nodestore::Edited e) { return {Result{.Written = std::move(e.Written)}, std::move(e.Err)}; }

  written write(const Op& op) {
    if (op.Kind == CreateKind) return create(op);
    if (op.Kind == UpdateKind) return update(op);
    if (op.Kind == DepAddKind) return fromEdited(ops_.AddDep(op.ID, "", op.Dep));
    if (op.Kind == CloseKind) return close(op);
    if (op.Kind == LogKind) return fromEdited(ops_.AppendLog(op.ID, "", op.Text, "", platform::LocalTime(timestamp())));
    return {{}, platform::New(fmt::format("unknown operation {}", platform::Quote(op.Kind)))};
  }

  written create(const Op& op) {
    ops::NewIssue req = op.Create;
    // The epoch, which is the type's zero value, counts as no time given and is replaced by the
    // batch time; any other time is kept.
    if (req.Created == std::chrono::sys_seconds{}) req.Created = timestamp();
    auto made = ops_.CreateIssue(req);
    if (!made) return {{}, made.error()};
    return {Result{.Written = std::move(made->Written),
                   .Problems = std::move(made->Problems),
                   .IsBodyEmpty = made->IsBodyEmpty,
                   .MissingPlan = std::move(made->MissingPlan)},
            {}};
  }

  written update(const Op& op) {
    // An update that changes nothing still reads, validates and writes the
    // Issue back in canonical form, like any edit.
    written w = op.Update.IsEmpty()
                    ? fromEdited(ops_.EditIssue(op.ID, "", [](const issue::Issue& rec) -> platform::Result<issue::Issue> { return rec; }))
                    : fromEdited(ops_.UpdateIssue(op.ID, "", op.Update));
    // Looked up only after a successful update that sets a plan; otherwise MissingPlan stays
    // empty.
    if (!w.err && op.Update.Plan) w.result.MissingPlan = ops_.MissingPlan(*op.Update.Plan);
    return w;
  }

  written close(const Op& op) {
    // The status is settled before a closer is made or the issue touched, so a refused status
    // stages nothing.
    auto status = closeStatus(op.Status);
    if (!status) return {{}, status.error()};
    // Made at the first close and reused by later ones; a batch without closes never makes it. If
    // making it fails, closer_ stays empty and the operation fails.
    if (!closer_) {
      auto made = ops_.NewCloser();
      if (!made) return {{}, made.error()};
      closer_.emplace(std::move(*made));
    }
    auto closed = closer_->Close(op.ID, "", *status, op.Reason, timestamp());
    return {Result{.Written = std::move(closed.Value.Written)}, std::move(closed.Err)};
  }

  // An empty status is the first of the done category (empty when there is
  // none: the close judges it); a named one must be declared and closed.
  platform::Result<std::string> closeStatus(const std::string& status) const {
    if (status.empty()) {
      // Declaration order decides: with statuses open, shipped (done) and finished (done), an
      // empty status becomes shipped. Closed categories other than done are never chosen by
      // default.
      for (const config::Status& s : cfg_.Statuses)
        if (s.Category == config::Category::Done) return s.Name;
      return std::string();
    }
    // Runs before the category test, so a status it refuses gives its own error and not a
    // CategoryError.
    if (auto ok = ops::CheckStatus(cfg_, status); !ok) return Fail(ok.error());
    auto category = cfg_.CategoryOf(status);
    if (!category || !config::IsClosed(*category))
      return Fail(platform::Error::Make<CategoryError>(
          status, category ? std::string(config::CategoryName(*category)) : std::string(), std::string(CloseKind)));
    return status;
  }

  // Compares against the etag from before the batch, by exact string equality. The relative path
  // is joined to the worktree root because the overlay is asked by full path.
  platform::Result<> checkIfMatch(const std::string& rel, const std::string& ifMatch) {
    const std::string path = platform::JoinPath({ops_.Store().WorktreeRoot, platform::FromSlash(rel)});
    auto etag = overlay_.OriginalETag(path);
    if (!etag) {
      // No original file, yet the overlay has one: the batch itself created it. Other etag
      // failures are passed on as they are.
      if (platform::Is(etag.error(), platform::ErrNotExist) && overlay_.Stat(path))
        return Fail(platform::Wrapped(rel + ": " + ErrIfMatchCreated.Message(), {ErrIfMatchCreated}));
      return Fail(etag.error());
    }
    if (ifMatch == *etag) return {};
    return Fail(platform::Error::Make<nodestore::ConflictError>(
        rel, ifMatch, *etag, fmt::format("etag {} does not match the file's etag {}; show the issue again", ifMatch, *etag)));
  }

  const ops::Ops& ops_;
  stage::Overlay& overlay_;
  const config::Config cfg_;
  const std::chrono::system_clock::time_point at_;
  // Empty until the first close of the batch.
  std::optional<ops::Closer> closer_;
};

// Compares readiness by issue ID. If A was not ready and B was, and afterwards A, B and a new C
// are ready, the result is just A: B was ready already and C has no entry from before. The order
// is that of issue::Ready on the later nodes.
std::vector<std::string> nowReady(const std::vector<issue::Node>& before, const std::vector<issue::Node>& after,
                                  const config::Config& cfg) {
  std::map<std::string, bool> wasReady;
  // Each earlier node starts as not ready, so one that issue::Ready leaves out still counts as
  // having existed.
  for (const issue::Node& n : before) wasReady.emplace(n.ID, false);
  for (const issue::Readiness& r : issue::Ready(before, cfg)) wasReady[r.ID] = r.IsReady;
  std::vector<std::string> out;
  for (const issue::Readiness& r : issue::Ready(after, cfg)) {
    auto it = wasReady.find(r.ID);
    if (r.IsReady && !r.IsHidden && it != wasReady.end() && !it->second) out.push_back(r.ID);
  }
  return out;
}

}  // namespace

platform::Result<Outcome> Run(const ops::Ops& ops, stage::Overlay& overlay, const std::vector<Op>& operations,
                              std::chrono::system_clock::time_point at) {
  // Must be taken before the loop, since the operations change what the staged store shows.
  auto before = ops.IssueNodes();
  if (!before) return Fail(before.error());
  runner r(ops, overlay, at);
  Outcome out;
  for (const Op& op : operations) {
    auto done = r.run(op);
    if (!done) return Fail(platform::Error::Make<OpError>(op.Position, op.Line, op.Kind, done.error()));
    done->Position = op.Position;
    done->Kind = op.Kind;
    out.Results.push_back(std::move(*done));
  }
  auto after = ops.IssueNodes();
  if (!after) return Fail(after.error());
  out.NowReady = nowReady(*before, *after, r.cfg());
  return out;
}

}  // namespace dornic::batch
