/*
 * Compares the issue and note files of a boundary commit with those of HEAD and reports what
 * changed between them. Boundary turns a date, a day count or a revision into a commit id, or into
 * an empty text that stands for no commit. Compute lists both sides as snapshots keyed by node id,
 * reads the blobs that differ in one call, then parses and compares them. The blobs must be read
 * first, since load looks each one up in that shared map. A single file that cannot be read or
 * parsed costs a warning, while a failed listing or bulk read ends the run.
 */
#include "recap/recap.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <unordered_map>

#include "gitx/blobs.h"
#include "gitx/history.h"
#include "issue/issue.h"
#include "issue/log.h"
#include "knowledge/note.h"
#include "tree/errors.h"

namespace dornic::recap {

using Clock = std::chrono::system_clock;

void to_json(nlohmann::ordered_json& j, const Entry& e) {
  j = nlohmann::ordered_json::object();
  j["id"] = e.ID;
  j["title"] = e.Title;
  // Empty optional fields leave their key out, so a note entry holds just id and title.
  if (!e.Status.empty()) j["status"] = e.Status;
  if (!e.Reason.empty()) j["reason"] = e.Reason;
  if (!e.LogEntry.empty()) j["entry"] = e.LogEntry;
}

void to_json(nlohmann::ordered_json& j, const Report& r) {
  j = nlohmann::ordered_json::object();
  // Each group becomes an array even when it has no entries, so a reader finds all seven keys.
  auto group = [](const std::vector<Entry>& entries) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& e : entries) arr.push_back(e);
    return arr;
  };
  j["closed"] = group(r.Closed);
  j["filed"] = group(r.Filed);
  j["status_changed"] = group(r.StatusChanged);
  j["log"] = group(r.Log);
  j["notes_added"] = group(r.NotesAdded);
  j["notes_changed"] = group(r.NotesChanged);
  j["notes_retired"] = group(r.NotesRetired);
}

namespace {

// A time before every commit: a start before the epoch.
const Clock::time_point beforeEpoch = Clock::time_point(std::chrono::seconds(-1));

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; localDate tests the month before it calls
// this.
int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The number the ASCII digits of text spell, or nullopt for any other byte.
std::optional<int> digits(std::string_view text) {
  // There is no overflow test: the callers pass slices of two or four characters. An empty text
  // would give 0.
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Local midnight of a "YYYY-MM-DD" date whose day exists in its month.
// mktime is not asked to judge the date, since it would turn 02-30 into
// 03-02.
std::optional<Clock::time_point> localDate(std::string_view since) {
  if (since.size() != 10 || since[4] != '-' || since[7] != '-') return std::nullopt;
  auto y = digits(since.substr(0, 4)), m = digits(since.substr(5, 2)), d = digits(since.substr(8, 2));
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = *y - 1900;
  tm.tm_mon = *m - 1;
  tm.tm_mday = *d;
  // A negative value lets mktime find out whether daylight saving time holds on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return Clock::from_time_t(t);
}

// The same local clock time n calendar days before now.
std::optional<Clock::time_point> daysBefore(std::string_view since, Clock::time_point now) {
  // The size test rejects a bare "d", whose empty number would pass the digit test below.
  if (since.size() < 2 || !since.ends_with('d')) return std::nullopt;
  std::string_view num = since.substr(0, since.size() - 1);
  if (!std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
  if (ec != std::errc() || end != num.data() + num.size()) return std::nullopt;
  std::time_t nowT = Clock::to_time_t(now);
  // More days than lie between the epoch and now (with a day to spare for
  // the zone) reach before every commit; the count then need not fit tm_mday.
  std::uint64_t sinceEpoch = nowT > 0 ? static_cast<std::uint64_t>(nowT) / 86400 : 0;
  // With now on day 20000 since the epoch, 20001 days are still counted back on the calendar,
  // while 20002 give beforeEpoch.
  if (n > sinceEpoch + 1) return beforeEpoch;
  std::tm tm{};
  if (!localtime_r(&nowT, &tm)) return std::nullopt;
  // The day may drop to zero or below, and mktime carries it into earlier months: 10 days before
  // March 3 is day -7 of March, which becomes February 21 in a common year. Subtracting 24-hour
  // spans instead would shift the clock time across a daylight saving change.
  tm.tm_mday -= static_cast<int>(n);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  auto sub = now - Clock::from_time_t(nowT);  // keep the fraction of a second
  return Clock::from_time_t(t) + sub;
}

// The name used in messages and the commit id; an empty commit is no
// commit, whose snapshot is empty.
struct revision {
  std::string label;
  std::string commit;
};

// Node id to the file that holds it at one revision, in id order.
using snapshot = std::map<std::string, gitx::TreeFile>;

template <class T>
struct parsed {
  std::string label;
  // The raw text is kept beside the parsed value because addLog reads the Log entries from it.
  std::string data;
  T value;
};

template <class T>
using parseFunc = Result<T> (*)(std::string_view, std::string_view);

void sortedByID(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.ID < b.ID; });
}

// The working state of one Compute call. The config is borrowed and must outlive it. The
// comparisons append to report and read blobs, so both snapshots and the blob map have to be
// filled before they run.
struct computation {
  std::string root;
  const config::Config* config;
  revision before, after;
  std::unordered_map<std::string, gitx::Blob> blobs;
  Report report;

  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    report.warn(format, std::forward<Args>(args)...);
  }

  Result<> list(snapshot& files, const revision& rev, const std::string& pathspec) {
    // With no commit the snapshot stays empty, so each node of the other side that loads counts as
    // new.
    if (rev.commit.empty()) return {};
    auto listed = gitx::TreeFiles(root, rev.commit, {pathspec});
    if (!listed) return platform::Fail(listed.error());
    for (auto& f : *listed) {
      std::string id = nodeID(pathspec, f.path);
      if (id.empty()) continue;
      // The first file listed for an id keeps it, so the order of the directories decides between
      // duplicates. The later file is left out of the comparison with a warning.
      if (auto held = files.find(id); held != files.end()) {
        warn("{}: {}: id {} already used by {}", rev.label, f.path, id, held->second.path);
        continue;
      }
      files.emplace(std::move(id), std::move(f));
    }
    return {};
  }

  Result<> snapshots(const std::vector<std::string>& dirs, snapshot& before_, snapshot& after_) {
    for (const auto& dir : dirs) {
      auto rel = store::RelativePath(root, dir);
      // A directory outside the work tree has no path to list in its commits, so it is passed over
      // without an error.
      if (!rel.inside) continue;
      if (auto ok = list(before_, before, rel.path); !ok) return ok;
      if (auto ok = list(after_, after, rel.path); !ok) return ok;
    }
    return {};
  }

  template <class T>
  std::optional<parsed<T>> load(const revision& rev, const gitx::TreeFile& file, parseFunc<T> parse) {
    std::string label = rev.label + ":" + file.path;
    auto it = blobs.find(file.blob);
    // A blob absent from the map is given an error of its own, so it leaves through the warnings
    // below and the end iterator is never dereferenced.
    platform::Error err = it == blobs.end() ? platform::Wrap(errNotRead, file.blob) : it->second.err;
    if (platform::Is(err, gitx::ErrBlobTooLarge)) {
      warn("{}: {}", label, tree::ErrTooLarge.Message());
      return std::nullopt;
    }
    if (err) {
      warn("{}: {}", label, err.Message());
      return std::nullopt;
    }
    auto value = parse(label, it->second.data);
    if (!value) {
      warn("{}", value.error().Message());
      return std::nullopt;
    }
    // The bytes are copied out of the map, not moved, since two files may share one blob and a
    // later load would need them again.
    return parsed<T>{std::move(label), it->second.data, std::move(*value)};
  }

  // The HEAD copies that are new or changed since the boundary, loaded.
  template <class T>
  std::map<std::string, parsed<T>> loadChanged(const snapshot& before_, const snapshot& after_, parseFunc<T> parse) {
    std::map<std::string, parsed<T>> copies;
    for (const auto& [id, file] : after_) {
      auto b = before_.find(id);
      // Only the blob ids are compared, not the paths, so a file moved to another directory with
      // the same name and content is no change.
      if (b != before_.end() && b->second.blob == file.blob) continue;
      if (auto copy = load(after, file, parse)) copies.emplace(id, std::move(*copy));
    }
    return copies;
  }

  // A node renamed since the boundary with its old id kept as an alias is
  // compared with its old file: that file moves to the new id.
  template <class T>
  static void pairRenames(snapshot& before_, const snapshot& after_, const std::map<std::string, parsed<T>>& copies) {
    for (const auto& [id, copy] : copies) {
      // An id that the boundary already held is compared with its own old file, whatever its
      // aliases say.
      if (before_.contains(id)) continue;
      for (const auto& alias : copy.value.Aliases) {
        auto old = before_.find(alias);
        // An alias still in use as an id at HEAD names another living node, so its old file is
        // left to that node.
        if (old == before_.end() || after_.contains(alias)) continue;
        // The file is copied before the erase, which destroys the map element. If HEAD holds "new"
        // with the alias "old", the old side goes from "old" to "new", and the node is then
        // neither filed or added nor taken for a deleted one. The first alias that fits wins.
        gitx::TreeFile file = old->second;
        before_.erase(old);
        before_.emplace(id, std::move(file));
        break;
      }
    }
  }

  bool isClosed(const std::string& status) const {
    // A status without a category in the config counts as not closed.
    auto cat = config->CategoryOf(status);
    return cat && config::IsClosed(*cat);
  }

  static Entry closedEntry(const std::string& id, const issue::Issue& i) { return {id, i.Title, i.Status, i.Reason, ""}; }

  // The Log entries of current that previous did not hold, counted as a
  // multiset; nothing when either Log holds a line that is not an entry.
  void addLog(const std::string& id, const parsed<issue::Issue>* previous, const parsed<issue::Issue>& current) {
    issue::LogEntryList was;
    bool readable = true;
    if (previous) {
      was = issue::LogEntries(previous->data);
      if (!was.isEntryOnly) {
        warn("{}: Log not read: it holds a line that is not part of an entry", previous->label);
        readable = false;
      }
    }
    issue::LogEntryList now = issue::LogEntries(current.data);
    if (!now.isEntryOnly) {
      warn("{}: Log not read: it holds a line that is not part of an entry", current.label);
      readable = false;
    }
    // Returning only here lets both copies be checked, so a run can warn about each of them.
    if (!readable) return;
    std::unordered_map<std::string, int> left;
    for (const auto& e : was.entries) left[e]++;
    for (const auto& e : now.entries) {
      // Each old entry cancels one equal new entry. If the old Log holds a twice and the new one
      // holds a, a, a, b, the first two a use up the count and the third a and b are reported.
      if (auto it = left.find(e); it != left.end() && it->second > 0) {
        it->second--;
        continue;
      }
      report.Log.push_back({id, current.value.Title, "", "", e});
    }
  }

  void compareIssues(snapshot& before_, const snapshot& after_) {
    auto copies = loadChanged<issue::Issue>(before_, after_, issue::Parse);
    // Renames are paired before the loop, or a renamed issue would find no old file and be
    // reported as filed.
    pairRenames(before_, after_, copies);
    for (const auto& [id, current] : copies) {
      const issue::Issue& cur = current.value;
      auto b = before_.find(id);
      if (b == before_.end()) {
        report.Filed.push_back({id, cur.Title, "", "", ""});
        // An issue both created and closed since the boundary appears in Filed and in Closed.
        if (isClosed(cur.Status)) report.Closed.push_back(closedEntry(id, cur));
        addLog(id, nullptr, current);
        continue;
      }
      auto previous = load<issue::Issue>(before, b->second, issue::Parse);
      // Without a readable old copy there is nothing to compare with, so the issue's Log is
      // skipped too; load has already warned.
      if (!previous) continue;
      bool wasClosed = isClosed(previous->value.Status), nowClosed = isClosed(cur.Status);
      // A move from an open to a closed status goes to Closed alone, and a reopened issue goes to
      // StatusChanged. A change from one closed status to another is in neither group.
      if (nowClosed && !wasClosed)
        report.Closed.push_back(closedEntry(id, cur));
      else if (!nowClosed && cur.Status != previous->value.Status)
        report.StatusChanged.push_back({id, cur.Title, cur.Status, "", ""});
      addLog(id, &*previous, current);
    }
  }

  void compareNotes(snapshot& before_, const snapshot& after_) {
    auto copies = loadChanged<knowledge::Note>(before_, after_, knowledge::Parse);
    pairRenames(before_, after_, copies);
    for (const auto& [id, current] : copies) {
      Entry e{id, current.value.Title, "", "", ""};
      auto b = before_.find(id);
      if (b == before_.end()) {
        report.NotesAdded.push_back(std::move(e));
        continue;
      }
      auto previous = load<knowledge::Note>(before, b->second, knowledge::Parse);
      if (!previous) continue;
      // Only the step into retirement counts as retired; a note that was retired before and edited
      // since is listed as changed.
      if (current.value.IsRetired && !previous->value.IsRetired)
        report.NotesRetired.push_back(std::move(e));
      else
        report.NotesChanged.push_back(std::move(e));
    }
    // Notes gone from HEAD count as retired too, with the title of their last copy at the
    // boundary. Renamed notes are not met here, as pairRenames has moved them to their new id.
    for (const auto& [id, file] : before_) {
      if (after_.contains(id)) continue;
      if (auto previous = load<knowledge::Note>(before, file, knowledge::Parse))
        report.NotesRetired.push_back({id, previous->value.Title, "", "", ""});
    }
  }
};

// Appends the blob id of each file that others lacks or holds with another
// blob.
void appendChanged(std::vector<std::string>& objects, const snapshot& files, const snapshot& others) {
  for (const auto& [id, f] : files) {
    auto o = others.find(id);
    if (o == others.end() || o->second.blob != f.blob) objects.push_back(f.blob);
  }
}

}  // namespace

std::optional<Clock::time_point> sinceTime(std::string_view since, Clock::time_point now) {
  if (auto t = localDate(since)) return t;
  return daysBefore(since, now);
}

std::string nodeID(std::string_view pathspec, std::string_view path) {
  // The slash after the prefix is required, so a pathspec "docs" does not match "docs2/a.md".
  if (path.size() <= pathspec.size() || !path.starts_with(pathspec) || path[pathspec.size()] != '/') return {};
  std::string_view rest = path.substr(pathspec.size() + 1);
  std::string_view name = rest;
  for (std::size_t at = 0;;) {
    std::size_t slash = rest.find('/', at);
    std::string_view element = rest.substr(at, slash == std::string_view::npos ? slash : slash - at);
    // A dot at the start of any element below the pathspec, directory or file, excludes the path.
    // Otherwise the last element less ".md" is the id: "docs/x/a.md" under "docs" gives "a".
    if (element.starts_with('.')) return {};
    if (slash == std::string_view::npos) {
      name = element;
      break;
    }
    at = slash + 1;
  }
  if (name.size() <= 2 || !name.ends_with(".md")) return {};
  return std::string(name.substr(0, name.size() - 3));
}

Result<std::string> Boundary(const std::string& worktreeRoot, std::string_view since, Clock::time_point now) {
  // Dates and day counts are tried before revisions, so "7d" means seven days even if a branch has
  // that name. A date with an impossible day, such as 2023-02-30, falls through and is looked up
  // as a revision.
  if (auto t = sinceTime(since, now)) {
    // A time before the epoch gives the empty boundary, which Compute takes as no commit at all.
    if (*t < Clock::time_point()) return std::string();
    return gitx::CommitBefore(worktreeRoot, *t);
  }
  // A text with a leading dash is rejected here and never reaches ResolveCommit.
  if (since.starts_with('-')) return platform::Fail(platform::Wrap(ErrUnknownBoundary, since));
  auto id = gitx::ResolveCommit(worktreeRoot, std::string(since));
  if (!id) return platform::Fail(id.error());
  if (id->empty()) return platform::Fail(platform::Wrap(ErrUnknownBoundary, since));
  return id;
}

Result<Report> Compute(const store::Store& st, const std::string& boundary) {
  computation c{st.WorktreeRoot, &st.Config, {}, {}, {}, {}};
  auto head = gitx::ResolveCommit(c.root, "HEAD");
  if (!head) return platform::Fail(head.error());
  std::string base;
  if (!boundary.empty()) {
    auto id = gitx::ResolveCommit(c.root, boundary);
    if (!id) return platform::Fail(id.error());
    if (id->empty()) return platform::Fail(platform::Wrap(ErrUnknownBoundary, boundary));
    base = std::move(*id);
  }
  c.before = {boundary, base};
  // HEAD is not tested for an empty id: without a commit its snapshots simply stay empty.
  c.after = {"HEAD", *head};

  snapshot issuesBefore, issuesAfter, notesBefore, notesAfter;
  if (auto ok = c.snapshots({st.IssuesDir(), st.IssuesClosedDir()}, issuesBefore, issuesAfter); !ok)
    return platform::Fail(ok.error());
  if (auto ok = c.snapshots({st.KnowledgeDir()}, notesBefore, notesAfter); !ok) return platform::Fail(ok.error());

  std::vector<std::string> objects;
  // Both directions are needed. For a node whose blob went from A to B, the first call adds B and
  // the second adds A; the old files of renamed and deleted nodes come only from the calls that
  // start from the old side.
  appendChanged(objects, issuesAfter, issuesBefore);
  appendChanged(objects, issuesBefore, issuesAfter);
  appendChanged(objects, notesAfter, notesBefore);
  appendChanged(objects, notesBefore, notesAfter);
  auto blobs = gitx::ReadBlobs(c.root, objects, maxFileSize);
  if (!blobs) return platform::Fail(blobs.error());
  c.blobs = std::move(*blobs);

  c.compareIssues(issuesBefore, issuesAfter);
  c.compareNotes(notesBefore, notesAfter);
  // This group is filled by two loops, one over changed and one over deleted notes, so it needs
  // sorting; the others are filled in one pass over a map in id order.
  sortedByID(c.report.NotesRetired);
  // The move is written out because a member of a local object is not moved implicitly on return.
  return std::move(c.report);
}

}  // namespace dornic::recap
