/*
 * Compose builds a briefing by opening and recovering a store, running five sources on their own
 * threads, and merging their parts in a fixed order after the threads join. Each source writes
 * only to its own sourcePart, so no locking is needed between them. An ordinary error becomes a
 * failure entry beside whatever else was gathered, while an exception reduces the briefing to its
 * failures.
 */
#include "briefing/briefing.h"

#include <exception>
#include <thread>

#include "agents/block.h"
#include "check/run.h"
#include "nodestore/recover.h"

namespace dornic::briefing {

using platform::Error;

// This and the function variables below are the calls the sources go through. They are plain
// globals read from several threads, so assign them only while no Compose is running.
std::function<platform::Result<std::unique_ptr<index::Index>>(const store::Store&)> openIndex =
    [](const store::Store& st) { return index::Open(st, index::ModeRefresh); };
std::function<platform::Result<std::vector<ReadyItem>>(index::Index&, const config::Config&, const ReadyOptions&)>
    readyList = [](index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
      return ReadyList(ix, cfg, opts);
    };
std::function<platform::Result<std::vector<index::Entry>>(index::Index&, const index::Filter&)> listIssues =
    [](index::Index& ix, const index::Filter& f) { return index::List(ix, f); };
std::function<platform::Result<std::vector<diagnose::Finding>>(const store::Store&)> runCheck =
    [](const store::Store& st) { return check::Run(st, check::CycleText::Omitted); };
std::function<elsewhere::Report(const elsewhere::Options&)> scanBranches = [](const elsewhere::Options& o) {
  return elsewhere::Scan(o);
};

namespace {

// Leaves b with only its failures so far and the "prime" failure.
void endInternally(Briefing& b, const std::string& what) {
  // The failures are moved out first because the reset below clears the whole briefing.
  std::vector<Failure> failures = std::move(b.Failures);
  failures.push_back({SectionPrime, platform::New("internal error: " + what)});
  b = Briefing{};
  b.Failures = std::move(failures);
}

// Runs one source, keeping an exception that leaves it as the part's
// internal failure.
template <class F>
void guarded(sourcePart& p, F&& source) {
  // Nothing may escape here: an exception leaving a thread's function would end the process
  // through std::terminate.
  try {
    source();
  } catch (const std::exception& e) {
    p.recovered = e.what();
  } catch (...) {
    p.recovered = "unknown failure";
  }
}

// Work is stored only at the end, so a failure in either query leaves it unset and not half
// filled.
void readWorkFrom(const store::Store& st, index::Index& ix, sourcePart& p) {
  auto ready = readyList(ix, st.Config, ReadyOptions{});
  if (!ready) return p.fail(SectionReady, ready.error());
  auto doing = listIssues(ix, index::Filter{.Categories = {config::Category::Doing}});
  if (!doing) return p.fail(SectionDoing, doing.error());
  briefing::Work w;
  w.Doing = std::move(*doing);
  for (auto& item : *ready) {
    // A named plan for which PlanPath gives nothing counts as unplanned. This is worked out before
    // the entry is moved away.
    bool planned = !item.Entry.Plan.empty() && st.Config.PlanPath(st.WorktreeRoot, item.Entry.Plan).has_value();
    (planned ? w.ReadyPlanned : w.ReadyUnplanned).push_back(std::move(item.Entry));
  }
  p.part.Work = std::move(w);
}

}  // namespace

void readWork(const store::Store& st, sourcePart& p) {
  auto ix = openIndex(st);
  if (!ix) {
    const Error& err = ix.error();
    // A busy index is reported unchanged; other open failures get the reindex advice added.
    if (platform::Is(err, index::ErrBusy)) return p.fail(SectionIndex, err);
    return p.fail(SectionIndex, platform::Wrapped(err.Message() + "; run dornic reindex", {err}));
  }
  // The index is closed on every way out, an exception included.
  std::exception_ptr thrown;
  try {
    readWorkFrom(st, **ix, p);
  } catch (...) {
    thrown = std::current_exception();
  }
  // A failed close is recorded next to the work already read, which is kept. The rethrow comes
  // last so that guarded still sees the exception.
  if (auto closed = (*ix)->Close(); !closed) p.fail(SectionIndex, closed.error());
  if (thrown) std::rethrow_exception(thrown);
}

void readLocks(const store::Store& st, sourcePart& p) {
  auto overview = lock::ForWorktree(st).Overview();
  if (!overview) return p.fail(SectionLocks, overview.error());
  // Problems with single records become failures, yet the overview is still kept. They are copied
  // out before the move below.
  for (const auto& problem : overview->Problems) p.fail(SectionLocks, Error::Make<lock::RecordProblem>(problem));
  p.part.LockOverview = std::move(*overview);
}

void readHealth(const store::Store& st, sourcePart& p) {
  auto findings = runCheck(st);
  if (!findings) return p.fail(SectionCheck, findings.error());
  briefing::Health h;
  for (const auto& f : *findings) {
    if (f.Code == "broken-ref") h.BrokenRefs.push_back(f);
    if (f.Code == "unshared-ref") h.UnsharedRefs.push_back(f);
  }
  // Counts all findings, not just the two kinds picked out above: two broken refs, one unshared
  // ref and four others give 7.
  h.ProblemCount = static_cast<int>(findings->size());
  p.part.Health = std::move(h);
}

void scanElsewhere(const store::Store& st, std::chrono::system_clock::time_point now, sourcePart& p) {
  auto pathspecs = st.IssuesPathspec();
  // Without pathspecs the scan is skipped, with no entries and no failure.
  if (pathspecs.empty()) return;
  elsewhere::Options opts{st.WorktreeRoot, std::move(pathspecs), st.Config.Elsewhere.Days, now,
                          elsewhere::Roots{st.Relative(st.IssuesDir()), st.Relative(st.IssuesClosedDir())}, {}};
  auto report = scanBranches(opts);
  p.part.Elsewhere = std::move(report.Entries);
  // Warnings are listed as failures, but the entries found stay in the part.
  for (const auto& w : report.Warnings) p.fail(SectionElsewhere, platform::New(w));
}

void readAgentsBlock(const store::Store& st, sourcePart& p) {
  const std::string& file = st.Config.Agents.File;
  auto found = agents::Sync(st.WorktreeRoot, file, st.KnowledgeDir(), agents::ShapeOf(st), agents::ModeInspect,
                            agents::GitDirsOf(st));
  // Sets the file name only when the block is absent and the file is not outside. A failed
  // inspection adds no failure to the part.
  if (found && found->State == agents::StateAbsent && !found->IsOutside) p.part.AgentsFileWithoutBlock = file;
}

void mergeParts(Briefing& b, std::vector<sourcePart>& parts) {
  for (auto& sp : parts) {
    // Failures are taken before the recovered check so that they outlive the reset. If the second
    // part holds an exception, the failures of the first two stay, "prime" is added, and the later
    // parts are not merged at all.
    for (auto& f : sp.part.Failures) b.Failures.push_back(std::move(f));
    if (sp.recovered) {
      endInternally(b, *sp.recovered);
      return;
    }
    if (sp.part.Work) b.Work = std::move(sp.part.Work);
    if (sp.part.LockOverview) b.LockOverview = std::move(sp.part.LockOverview);
    if (sp.part.Health) b.Health = std::move(sp.part.Health);
    for (auto& e : sp.part.Elsewhere) b.Elsewhere.push_back(std::move(e));
    if (!sp.part.AgentsFileWithoutBlock.empty()) b.AgentsFileWithoutBlock = std::move(sp.part.AgentsFileWithoutBlock);
  }
}

Briefing Compose(const std::string& dir, std::chrono::system_clock::time_point now) {
  Briefing b;
  try {
    auto st = store::Open(dir);
    if (!st) {
      b.Failures.push_back({SectionStore, st.error()});
      return b;
    }
    // Runs before any source starts, so they read the store after recovery. A failure here becomes
    // a line of Recovery and does not stop the briefing.
    if (auto recovered = nodestore::Recover(*st); recovered)
      b.Recovery = std::move(*recovered);
    else
      b.Recovery.push_back(recovered.error().Message() + "; run dornic check");
    for (const auto& s : st->Config.Statuses) b.HasDoingStatus = b.HasDoingStatus || s.Category == config::Category::Doing;

    // Sized once up front: the threads hold references to the elements, which growing the vector
    // would invalidate. The index fixes the merge order, whichever thread finishes first.
    std::vector<sourcePart> parts(5);
    const store::Store& s = *st;
    {
      // jthreads join when they go away, also when starting a later one
      // throws.
      std::vector<std::jthread> tasks;
      tasks.emplace_back([&] { guarded(parts[0], [&] { readWork(s, parts[0]); }); });
      tasks.emplace_back([&] { guarded(parts[1], [&] { readLocks(s, parts[1]); }); });
      tasks.emplace_back([&] { guarded(parts[2], [&] { readHealth(s, parts[2]); }); });
      tasks.emplace_back([&] { guarded(parts[3], [&] { scanElsewhere(s, now, parts[3]); }); });
      tasks.emplace_back([&] { guarded(parts[4], [&] { readAgentsBlock(s, parts[4]); }); });
    }
    // The block above has joined all threads, so the parts are complete and no longer written to.
    mergeParts(b, parts);
    return b;
  } catch (const std::exception& e) {
    // Reached by exceptions on this thread, such as a thread that could not start; those inside a
    // source arrive through mergeParts.
    endInternally(b, e.what());
    return b;
  } catch (...) {
    endInternally(b, "unknown failure");
    return b;
  }
}

}  // namespace dornic::briefing
