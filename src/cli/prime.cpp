// The prime command: the session Briefing that agent hosts run at session
// start and around compaction. It never fails: what cannot be read becomes a
// warning and the run exits 0.

#include "cli/prime.h"

#include <exception>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "cli/admin.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/issue_render.h"
#include "cli/lock.h"
#include "cli/lock_output.h"
#include "cli/root.h"
#include "output/render.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

// Every age in one Briefing is measured against the same now, handed down from primeResult, so the
// ages in the text agree with each other.
std::string ageSince(lock::Time t, std::chrono::system_clock::time_point now) {
  return lock::AgeText(std::chrono::duration_cast<lock::Duration>(now - t));
}

// The held and stale locks, then the orphaned records, then the advice for
// this worktree.
void addLocks(std::string& text, json& data, const lock::Overview& overview, bool hasDoingStatus,
              std::chrono::system_clock::time_point now, const ancestryFunc& ancestry) {
  // One array takes both the locks and the orphaned records, in that order, while the number in
  // the heading counts overview.Locks alone. Two locks and one orphan print "locks: 2" with three
  // lines below it, and the JSON array holds three records.
  json locks = json::array();
  text += fmt::format("locks: {}\n", overview.Locks.size());
  for (const lock::Status& s : overview.Locks) {
    locks.push_back(newLockData(s.State(), s, ""));
    const lock::Record& r = s.Record;
    text += fmt::format("  {}: held by {} for {}, heartbeat {} ago: {}{}\n", s.Key, r.Holder, ageSince(r.Since, now),
                        ageSince(r.Heartbeat, now), output::KVLineBreaks(r.Purpose), s.IsStale ? " (stale)" : "");
  }
  // Text and JSON of an orphan come from the same lockData. No line feed is added here, so
  // lockText has to end its own line, or the advice line would run on after it.
  for (const lock::Status& s : overview.Orphans) {
    const lockData d = newLockData(s.State(), s, "");
    locks.push_back(d);
    text += "  " + lockText(d);
  }
  // The advice is built once and used twice; the line feed goes to the text alone, so the JSON
  // string stays without one.
  const std::string advice = worktreeLockLine(overview, hasDoingStatus, ancestry);
  text += advice + "\n";
  data["locks"] = std::move(locks);
  data["worktree"] = json{{"key", overview.Key}, {"state", ownLockState(overview)}, {"advice", advice}};
}

// Health writes its text lines in the order of the calls below and sets the matching keys in data.
// The problem count is stored even when it is zero, so a JSON reader can tell no problems from a
// section left out.
void addHealth(std::string& text, json& data, const briefing::Health& h) {
  // The lambda works on two outputs: it appends the heading and the lines to text by reference and
  // returns the JSON records for the caller to store. Swapping two calls therefore also swaps the
  // text sections.
  auto findings = [&text](std::string_view heading, const std::vector<diagnose::Finding>& list) {
    json records = json::array();
    text += fmt::format("{}: {}\n", heading, list.size());
    for (const diagnose::Finding& f : list) {
      text += "  " + f.String() + "\n";
      records.push_back(findingData(f));
    }
    return records;
  };
  data["broken_refs"] = findings("broken Note refs", h.BrokenRefs);
  // This key and its heading appear only when there is something to list, whereas broken_refs is
  // written even as an empty array. Readers of the JSON must take a missing unshared_refs as none.
  if (!h.UnsharedRefs.empty()) data["unshared_refs"] = findings("unshared Note refs", h.UnsharedRefs);
  // One problem gives "check: 1 problem; run dornic check", three give "check: 3 problems; run
  // dornic check".
  if (h.ProblemCount > 0)
    text += fmt::format("check: {} {}; run dornic check\n", h.ProblemCount, h.ProblemCount == 1 ? "problem" : "problems");
  else
    text += "check: no problems\n";
  data["check_problems"] = h.ProblemCount;
}

// Fills r step by step, so that the warnings survive an exception thrown
// part way.
void renderBriefing(const briefing::Briefing& b, std::chrono::system_clock::time_point now,
                    const ancestryFunc& ancestry, output::Result& r) {
  // The warnings go into r before anything is rendered, because briefingResult takes them out of r
  // when a later step throws. Recovery messages come before the section failures.
  r.Warnings = b.Recovery;
  for (std::string& w : primeWarnings(b.Failures)) r.Warnings.push_back(std::move(w));
  // Text and data grow in locals and reach r only at the end, so a throw in between leaves no
  // half-built section in r.
  std::string text;
  json data = json::object();
  // Without Work none of the three list keys is set. A missing key thus means the section is
  // absent, while an empty list means there are no such Issues.
  if (b.Work) {
    data["ready_planned"] = addCappedList(text, "ready, planned", b.Work->ReadyPlanned);
    data["ready_unplanned"] = addCappedList(text, "ready, unplanned", b.Work->ReadyUnplanned);
    // Unlike the two Ready lists, the Issues in progress are listed in full, with no cap.
    text += fmt::format("doing: {}\n", b.Work->Doing.size());
    text += indentLines(issueLines(b.Work->Doing, {}));
    json doing = json::array();
    for (const index::Entry& e : b.Work->Doing) doing.push_back(issueData(e));
    data["doing"] = std::move(doing);
  }
  if (b.LockOverview) addLocks(text, data, *b.LockOverview, b.HasDoingStatus, now, ancestry);
  if (b.Health) addHealth(text, data, *b.Health);
  // The agents_block key exists only in this case; there is no value for a block that is present.
  if (!b.AgentsFileWithoutBlock.empty()) {
    text += fmt::format(
        "agent guide: no dornic block in {}; run dornic agents so every agent learns the commands, or install the "
        "dornic Claude Code plugin\n",
        b.AgentsFileWithoutBlock);
    data["agents_block"] = "missing";
  }
  r.Data = std::move(data);
  r.Text = std::move(text);
  r.Elsewhere = b.Elsewhere;
}

}  // namespace

std::vector<std::string> primeWarnings(const std::vector<briefing::Failure>& failures) {
  std::vector<std::string> warnings;
  for (const briefing::Failure& f : failures) {
    // A store failure is worded by StoreFailure, a failure of the other-branches section is passed
    // on as its bare message, and any other failure gets its section name in front. A new section
    // needs no branch here unless it wants its own wording.
    if (f.Section == briefing::SectionStore)
      warnings.push_back("store: " + output::StoreFailure(f.Err).Text());
    else if (f.Section == briefing::SectionElsewhere)
      warnings.push_back(f.Err.Message());
    else
      warnings.push_back(f.Section + ": " + output::KVLineBreaks(f.Err.Message()));
  }
  return warnings;
}

// With the cap of 15, 20 entries under "ready, planned" give "ready, planned: 20, first 15 shown",
// 15 indented entries and a JSON count of 20 beside 15 issues. Exactly 15 entries print no "first"
// part.
json addCappedList(std::string& text, std::string_view heading, const std::vector<index::Entry>& entries) {
  const std::size_t shown = std::min(entries.size(), primeListCap);
  text += fmt::format("{}: {}", heading, entries.size());
  if (shown < entries.size()) text += fmt::format(", first {} shown", shown);
  text += "\n";
  // The entries are cut once, and both the text and the JSON are made from this copy, so the two
  // show the same Issues. shown never exceeds the size, which keeps the end iterator in range.
  const std::vector<index::Entry> head(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown));
  text += indentLines(issueLines(head, {}));
  json issues = json::array();
  for (const index::Entry& e : head) issues.push_back(issueData(e));
  // count is the full number and not the length of issues, which is how a JSON reader notices that
  // the list was cut.
  return json{{"count", entries.size()}, {"issues", std::move(issues)}};
}

// Picks one sentence by lock state. The branches are tried in order, and the first one, for a lock
// of this very session, must stay ahead of the held and stale branches, which would otherwise tell
// a session to ask about its own lock.
std::string worktreeLockLine(const lock::Overview& overview, bool hasDoingStatus, const ancestryFunc& ancestry) {
  const std::string& state = overview.State;
  const lock::Status& own = overview.Own;
  // ancestry() stands last so that short-circuiting skips the process lookup unless the lock is
  // held or stale and its record names a process. A stale lock whose holder is among the ancestors
  // is also reported as held by this session.
  if ((state == lock::StateHeld || state == lock::StateStale) && own.Record.Process && own.HeldBy(ancestry()))
    return fmt::format("this worktree: held by this session ({})", output::KVLineBreaks(own.Record.Purpose));
  // Shared tail of the held and stale sentences. It starts with a blank because it follows either
  // the acquire command or the mention of dornic start, which is added only when hasDoingStatus is
  // set.
  const char* const ask = " again to resume it (or pass --token <token>), otherwise ask the user before editing it";
  if (state == lock::StateHeld)
    return std::string("this worktree: held; if it is yours, run the same dornic lock acquire --purpose <text>") +
           (hasDoingStatus ? " or dornic start <id>" : "") + ask;
  if (state == lock::StateStale)
    return std::string("this worktree: stale; if it is yours, run the same acquire") +
           (hasDoingStatus ? " or start" : "") + ask;
  if (state == lock::StateInvalid)
    return "this worktree: invalid; its lock record does not parse, so acquire fails; ask the user before dornic lock "
           "break frees it";
  if (state == lock::StateUnreadable)
    return "this worktree: unreadable; its lock record cannot be read; ask the user before editing it";
  // Any state not matched above ends here and is announced as free, so a new lock state needs its
  // own branch before this line.
  return std::string("this worktree: free; before a multi-file change run dornic lock acquire --purpose <text>") +
         (hasDoingStatus ? ", or dornic start <id> for an issue" : "");
}

std::string indentLines(std::string_view text) {
  if (text.empty()) return "";
  // One closing line feed is dropped first, since the loop would otherwise put two blanks after it
  // and leave a stray line. "a\nb\n" becomes "  a\n  b\n", and "a" without a line feed gains one.
  if (text.back() == '\n') text.remove_suffix(1);
  std::string out = "  ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out + "\n";
}

output::Result briefingResult(const briefing::Briefing& b, std::chrono::system_clock::time_point now,
                              const ancestryFunc& ancestry) {
  // Declared outside the try block so that the handler can still reach the warnings that
  // renderBriefing had stored.
  output::Result r;
  r.Kind = "prime";
  // The one place an exception is caught on purpose: prime must brief the
  // session whatever happens while its text is built.
  try {
    renderBriefing(b, now, ancestry, r);
  } catch (const std::exception& e) {
    // The answer is a fresh result, not the partly filled r. The gathered warnings are moved over
    // first, so the internal error comes last. The ancestry callback runs inside renderBriefing,
    // so a std::exception from it ends up here too.
    output::Result failed;
    failed.Kind = "prime";
    failed.Data = json::object();
    failed.Warnings = std::move(r.Warnings);
    failed.Warnings.push_back(fmt::format("prime: internal error: {}", e.what()));
    return failed;
  }
  return r;
}

output::Result primeResult(const ancestryFunc& ancestry) {
  // Taken once and used both for composing and for rendering, so that the ages refer to the moment
  // the Briefing was composed for.
  const auto now = std::chrono::system_clock::now();
  auto dir = workingDirectory();
  if (!dir) {
    // A missing working directory is turned into a Briefing whose only content is a store failure.
    // It then takes the normal path and comes out as a "store: " warning instead of a failed
    // command.
    briefing::Briefing b;
    b.Failures.push_back({briefing::SectionStore, dir.error()});
    return briefingResult(b, now, ancestry);
  }
  return briefingResult(briefing::Compose(*dir, now), now, ancestry);
}

// Borrows the normal output path: a.renderer is swapped for a text renderer that writes to memory,
// emit runs as usual, and the captured text is wrapped in JSON. This works only as long as emit
// writes through a.renderer.
platform::Result<> writeAdditionalContext(app& a, cmdline::Command& cmd, output::Result result) {
  std::ostringstream buffer;
  output::OStream bufferStream(buffer);
  const std::shared_ptr<output::Renderer> saved = a.renderer;
  // Only the first stream is replaced by the buffer; the renderer still gets the real error stream
  // as its second one.
  a.renderer = output::NewRenderer(output::FormatText, bufferStream, *a.stdErr);
  auto emitted = emit(a, cmd, std::move(result));
  // Restored before the result is checked, so that the early return cannot leave a.renderer bound
  // to bufferStream, which dies with this function.
  a.renderer = saved;
  if (!emitted) return emitted;
  // The text passed the terminal-safety filter, so it is valid UTF-8.
  const json context{{"additionalContext", buffer.str()}};
  // An indent of -1 keeps the object on one line, false leaves non-ASCII characters unescaped, and
  // the replace handler substitutes an invalid byte where dump would otherwise throw.
  return a.stdOut->Write(context.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

std::unique_ptr<Command> newPrimeCommand(app& a) {
  auto cmd = newCommand("prime", "Print the session Briefing: ready work, locks, other branches and store health");
  cmd->Long =
      "Print the Briefing an agent session starts with: the Ready Issues split into those with a plan and those "
      "without, each list capped at 15; the Issues in progress; the Tree locks held in every worktree, with advice "
      "for this one; changes to Issues on other branches not merged yet; Note refs that no longer resolve and those "
      "a clone lacks; and the number of problems dornic check finds.\n\n"
      "It never fails: a part that cannot be read becomes a warning line, and the command exits 0.\n\n"
      "init --claude-hooks and init --codex-hooks run it at session start and before compaction, init --tessal-hooks "
      "at session start and after compaction.\n\n"
      "With --additional-context it prints the same text as the additionalContext string of one JSON object, which "
      "a GitHub Copilot sessionStart hook reads; init --copilot-hooks runs it that way at session start.";
  cmd->Example =
      "  dornic prime          # the session-start Briefing\n"
      "  dornic prime --json   # the same Briefing as a JSON envelope";
  // No index annotation is set here, unlike in ready and recap: opening the store is left to the
  // Briefing, which reports a failure as a warning.
  cmd->Args = cmdline::NoArgs();
  // The flag writes through the raw pointer, and the copy captured by Run keeps the bool alive
  // after this function returns.
  auto isAdditional = std::make_shared<bool>(false);
  cmd->Flags().Bool("additional-context", isAdditional.get(), false,
                    "print the Briefing as the JSON a GitHub Copilot sessionStart hook reads");
  cmd->Run = runE([&a, isAdditional](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // The two flags ask for different JSON shapes, so the pair is refused as a usage error before
    // any Briefing is composed.
    if (*isAdditional && a.isJSON)
      return platform::Fail(output::UsageErrorf("--{} and --{} cannot be combined", "additional-context", "json"));
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // ancestryFunc would hand out a reference to a dead temporary. Passing a callback also delays
    // the lookup until worktreeLockLine needs it.
    output::Result r = primeResult([&a]() -> const std::vector<Process>& { return callerAncestry(a); });
    if (*isAdditional) return writeAdditionalContext(a, c, std::move(r));
    return emit(a, c, std::move(r));
  });
  return cmd;
}

}  // namespace dornic::cli
