#pragma once
// The Briefing that an agent session starts with: the Ready work split into
// planned and unplanned Issues, the Issues in progress, the Tree locks of
// every worktree, the health of the store, the Issues changed on other
// branches, and whether the agents file lacks its managed block.
//
// Compose never fails: each section that cannot be read becomes a Failure
// inside the Briefing. Its five sources run at once, each on a thread of its
// own filling a part of its own, and are merged in a fixed order after all
// of them have ended.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "briefing/ready.h"
#include "diagnose/finding.h"
#include "elsewhere/elsewhere.h"
#include "index/entries.h"
#include "index/index.h"
#include "lock/locks.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::briefing {

// The part of the Briefing a Failure concerns.
using Section = std::string;
inline const Section SectionStore = "store";
inline const Section SectionIndex = "index";
inline const Section SectionReady = "ready";
inline const Section SectionDoing = "doing";
inline const Section SectionLocks = "locks";
inline const Section SectionCheck = "check";
inline const Section SectionElsewhere = "elsewhere";
inline const Section SectionPrime = "prime";

struct Failure {
  briefing::Section Section;
  platform::Error Err;
};

// The Ready Issues (complete, in Ready order) split by whether their plan
// names an existing plan file, and the Issues of the doing category in the
// index's Issue order.
struct Work {
  std::vector<index::Entry> ReadyPlanned;
  std::vector<index::Entry> ReadyUnplanned;
  std::vector<index::Entry> Doing;
};

// What the store check found. Both lists are present, possibly empty, when
// the check ran; ProblemCount counts findings of every code.
struct Health {
  std::vector<diagnose::Finding> BrokenRefs;
  std::vector<diagnose::Finding> UnsharedRefs;
  int ProblemCount = 0;
};

// A section whose source failed is absent and has its Failure instead.
struct Briefing {
  std::optional<briefing::Work> Work;
  std::optional<lock::Overview> LockOverview;
  std::optional<briefing::Health> Health;
  std::vector<elsewhere::Entry> Elsewhere;
  bool HasDoingStatus = false;
  // The configured agents file when it holds no managed block (or does not
  // exist) and does not lie outside the working tree; else empty.
  std::string AgentsFileWithoutBlock;
  // In source order, each source's in the order it met them.
  std::vector<Failure> Failures;
  // What the rollback of a change a killed process left did, or why it
  // could not finish; shown first among the warnings.
  std::vector<std::string> Recovery;
};

// Locates the store from dir and reads the five sources (work, locks,
// health, elsewhere, agents block) at once; now is what changes on other
// branches are judged against. An unexpected exception inside a source, or
// in Compose itself, leaves only the failures gathered so far and a "prime"
// failure "internal error: ...".
Briefing Compose(const std::string& dir, std::chrono::system_clock::time_point now);

// The operations the sources reach through slots that tests replace.
extern std::function<platform::Result<std::unique_ptr<index::Index>>(const store::Store&)> openIndex;
extern std::function<platform::Result<std::vector<ReadyItem>>(index::Index&, const config::Config&,
                                                               const ReadyOptions&)>
    readyList;
extern std::function<platform::Result<std::vector<index::Entry>>(index::Index&, const index::Filter&)> listIssues;
extern std::function<platform::Result<std::vector<diagnose::Finding>>(const store::Store&)> runCheck;
extern std::function<elsewhere::Report(const elsewhere::Options&)> scanBranches;

// What one source filled, and the internal failure that stopped it.
struct sourcePart {
  Briefing part;
  std::optional<std::string> recovered;  // the caught failure's text
  void fail(const Section& section, platform::Error err) { part.Failures.push_back({section, std::move(err)}); }
};

void readWork(const store::Store& st, sourcePart& p);
void readLocks(const store::Store& st, sourcePart& p);
void readHealth(const store::Store& st, sourcePart& p);
void scanElsewhere(const store::Store& st, std::chrono::system_clock::time_point now, sourcePart& p);
void readAgentsBlock(const store::Store& st, sourcePart& p);

// Merges the parts into b in order: an internal failure leaves b with only
// the failures so far and the "prime" failure, and the later parts unread.
void mergeParts(Briefing& b, std::vector<sourcePart>& parts);

}  // namespace dornic::briefing
