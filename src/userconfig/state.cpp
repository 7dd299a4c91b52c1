/*
 * Keeps the UI's state in two small YAML files. Both loads run through loadWith, which reads the
 * file and calls applyState or applyWorktree for each key under "ui"; both saves encode the whole
 * state as text and hand it to replaceFile. The tables storedRatios and selections drive reading
 * and writing alike, so a key is spelled in one place. Unknown keys are skipped in silence, and an
 * error while loading leaves the state empty.
 */
#include "userconfig/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "platform/format.h"
#include "platform/path.h"

namespace dornic::userconfig {

namespace {

constexpr std::string_view stateHeader = "# dornic ui state: written by dornic ui, not meant for editing (ADR 0014).\n";
constexpr std::string_view worktreeHeader =
    "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\n";

// One row ties a YAML key to its UIState field: name goes into SaveState's error, measure into the
// one from applyState. The load, the check and the encoding loop over the table, so a new ratio
// needs a field and a row.
struct storedRatio {
  std::string_view key, name;
  double UIState::*field;
  std::string_view measure;
};
constexpr std::array<storedRatio, 2> storedRatios = {{
    {"sidebar_ratio", "sidebar ratio", &UIState::SidebarRatio, "terminal's width"},
    {"stacked_ratio", "stacked ratio", &UIState::StackedRatio, "body's height"},
}};

struct selection {
  std::string_view key;
  std::string WorktreeState::*field;
};
// The order of the rows is the order in which encodeWorktreeState writes the keys.
constexpr std::array<selection, 4> selections = {{
    {"ready", &WorktreeState::Ready},
    {"issues", &WorktreeState::Issues},
    {"knowledge", &WorktreeState::Knowledge},
    {"closed", &WorktreeState::Closed},
}};

using Kind = platform::yaml::Kind;

// The tag decides, not the quotes: a plain split is a string, a plain 12 is an integer and is
// refused. Ids are therefore written quoted.
bool isString(const yamlNode& v) { return v.kind == Kind::Scalar && v.tag == "!!str"; }

// Gives nullopt for anything not tagged as a float. A plain 0 or 1 is an integer and fails here,
// which agrees with the range applyState accepts.
std::optional<double> floatValue(const yamlNode& v) {
  if (v.kind != Kind::Scalar || v.tag != "!!float") return std::nullopt;
  std::string text = v.value;
  // The special values (.inf, .nan) are floats too; none of them is a
  // fraction, so reading them as such only has to fail the range check.
  if (text.find("inf") != std::string::npos || text.find("Inf") != std::string::npos ||
      text.find("INF") != std::string::npos)
    return text.starts_with("-") ? -HUGE_VAL : HUGE_VAL;
  // Must come after the test for infinity, because "inf" contains an "n" too. No finite number
  // does.
  if (text.find_first_of("nN") != std::string::npos) return std::nan("");
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // strtod leaves end at the start when it could convert nothing.
  if (end == text.c_str()) return std::nullopt;
  return d;
}

// Reads path's root mapping and walks its "ui" mapping with apply; the
// error of any step, located in the file.
template <class T>
LoadedState<T> loadWith(const std::string& path,
                        const std::function<platform::Error(parser&, T&, const yamlNode&, const yamlNode&)>& apply) {
  LoadedState<T> out;
  auto data = readIfPresent(path);
  if (!data) {
    out.Err = MakeError(path, 0, "cannot read the file: " + data.error().Message());
    return out;
  }
  // A missing file is no error: the caller gets a default state, as on a first start.
  if (!*data) return out;
  parser p{path, {}};
  auto root = p.document(**data);
  if (!root) {
    out.Err = root.error();
    return out;
  }
  if (!*root) return out;
  // Filled apart from out, so an error halfway through the walk cannot leak the fields already
  // read into out.State.
  T state;
  platform::Error err = p.eachKey(**root, [&](const yamlNode& k, const yamlNode& v) -> platform::Error {
    if (k.value != "ui") return {};
    if (v.IsNull()) return {};
    if (v.kind != Kind::Mapping) return p.errorAt(v, "ui: expected a mapping of keys");
    return p.eachKey(v, [&](const yamlNode& key, const yamlNode& value) { return apply(p, state, key, value); });
  });
  if (err) out.Err = err;
  else out.State = std::move(state);
  return out;
}

// The two kinds of setting differ in strictness: an unusable layout is passed over and the rest is
// kept, while a ratio out of range is an error and drops the whole state.
platform::Error applyState(parser& p, State& s, const yamlNode& k, const yamlNode& v) {
  if (k.value == "layout") {
    if (isString(v) && (v.value == "split" || v.value == "stacked")) s.UI.Layout = v.value;
    return {};
  }
  for (const auto& r : storedRatios) {
    if (k.value != r.key) continue;
    if (v.IsNull()) return {};
    auto d = floatValue(v);
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. 0.3
    // passes; 0.0, 1.0 and .inf do not.
    if (!d || !(*d > 0 && *d < 1))
      return p.errorAt(v, fmt::format("ui.{}: expected a fraction of the {}, more than 0 and less than 1", r.key, r.measure));
    s.UI.*r.field = *d;
    return {};
  }
  return {};
}

// Checks that the values are strings and not what they say: any tab name or id is taken as it
// stands, so the caller must cope with one that no longer exists.
platform::Error applyWorktree(parser& p, WorktreeState& s, const yamlNode& k, const yamlNode& v) {
  if (k.value == "tab") {
    if (v.IsNull()) return {};
    if (!isString(v)) return p.errorAt(v, "ui.tab: expected a quoted string");
    s.Tab = v.value;
    return {};
  }
  if (k.value != "selected") return {};
  if (v.IsNull()) return {};
  if (v.kind != Kind::Mapping) return p.errorAt(v, "ui.selected: expected a mapping of tabs to ids");
  // A second walk, one level down. A tab that matches no row of selections falls out of the loop
  // and is ignored.
  return p.eachKey(v, [&](const yamlNode& tk, const yamlNode& tv) -> platform::Error {
    for (const auto& sel : selections) {
      if (tk.value != sel.key) continue;
      if (tv.IsNull()) return {};
      if (!isString(tv)) return p.errorAt(tv, fmt::format("ui.selected.{}: expected a quoted string", sel.key));
      s.*sel.field = tv.value;
    }
    return {};
  });
}

}  // namespace

std::string formatRatio(double r) {
  // Large enough for any finite double in fixed form: the smallest, 5e-324, takes 326 characters.
  // With no precision given, to_chars writes the fewest digits that read back as the same value.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

LoadedState<State> LoadState(const std::string& path) { return loadWith<State>(path, applyState); }

LoadedState<WorktreeState> LoadWorktreeState(const std::string& path) {
  return loadWith<WorktreeState>(path, applyWorktree);
}

// Writes what differs from an empty state. A sidebar ratio of 0.25 with layout split gives the
// header, "ui:", "  sidebar_ratio: 0.25" and "  layout: split"; the stacked ratio of 0 is left
// out. The layout goes in unquoted and unchecked, so SaveState has to check it first.
std::string encodeState(const State& state) {
  std::string body;
  for (const auto& r : storedRatios)
    if (state.UI.*r.field > 0) body += fmt::format("  {}: {}\n", r.key, formatRatio(state.UI.*r.field));
  if (!state.UI.Layout.empty()) body += fmt::format("  layout: {}\n", state.UI.Layout);
  std::string out(stateHeader);
  // "ui:" is added only when something follows it. The header alone has no root mapping and loads
  // as the empty state.
  if (!body.empty()) out += "ui:\n" + body;
  return out;
}

std::string encodeWorktreeState(const WorktreeState& state) {
  std::string selected;
  // Four spaces put these keys under "selected:", which itself stands two spaces in under "ui:".
  // Quote keeps an id such as 12 a string, as isString demands.
  for (const auto& sel : selections)
    if (!(state.*sel.field).empty()) selected += fmt::format("    {}: {}\n", sel.key, platform::Quote(state.*sel.field));
  std::string out(worktreeHeader);
  if (state.Tab.empty() && selected.empty()) return out;
  out += "ui:\n";
  if (!state.Tab.empty()) out += fmt::format("  tab: {}\n", platform::Quote(state.Tab));
  if (!selected.empty()) out += "  selected:\n" + selected;
  return out;
}

// All checks run before the disk is touched, so a refused state leaves the stored file as it was.
platform::Error SaveState(const std::string& path, const State& state) {
  for (const auto& r : storedRatios) {
    double v = state.UI.*r.field;
    // The negated form refuses NaN as well. 0 is allowed here and means that encodeState writes no
    // line for the ratio.
    if (!(v >= 0 && v < 1))
      return platform::New(fmt::format("save the state file: {} {} is not 0 or more and less than 1", r.name, formatRatio(v)));
  }
  const std::string& layout = state.UI.Layout;
  if (!layout.empty() && layout != "split" && layout != "stacked")
    return platform::New(fmt::format("save the state file: layout {} is not split or stacked", platform::Quote(layout)));
  // The directory must exist before replaceFile, which creates its temporary file there.
  if (auto err = makeDirectories(platform::Dir(path))) return platform::Wrap(err, "save the state file");
  if (auto err = replaceFile(path, encodeState(state), ".state-*.yaml.tmp")) return platform::Wrap(err, "save the state file");
  return {};
}

platform::Error SaveWorktreeState(const std::string& path, const WorktreeState& state) {
  if (auto err = makeDirectories(platform::Dir(path))) return platform::Wrap(err, "save the worktree state file");
  if (auto err = replaceFile(path, encodeWorktreeState(state), ".ui-state-*.yaml.tmp"))
    return platform::Wrap(err, "save the worktree state file");
  return {};
}

platform::Error removeIfPresent(const std::string& path) {
  // unlink acts on the name itself, so a symbolic link is removed and its target stays.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return platform::MakePathError("remove", path, platform::Errno(errno));
}

// The temporary file lies in the same directory so that rename stays within one file system and
// swaps the file in one step: a reader finds the old text or the new, not a part. If path is a
// symbolic link, the link itself is replaced.
platform::Error replaceFile(const std::string& path, std::string_view data, std::string_view tempPattern) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string dir = platform::Dir(path);
  size_t star = tempPattern.find('*');
  std::string temp;
  int fd = -1;
  for (int tries = 0; tries < 10000; ++tries) {
    // ".state-*.yaml.tmp" becomes, say, ".state-123.yaml.tmp". In a pattern without "*" both
    // substr calls still work out: the whole pattern comes first and the number is appended.
    std::string name = std::string(tempPattern.substr(0, star)) + std::to_string(rng() % 4294967296ull) +
                       std::string(star == std::string_view::npos ? "" : tempPattern.substr(star + 1));
    temp = platform::JoinPath({dir, name});
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name already taken is worth another number; any other failure would come back with
    // every name.
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return platform::MakePathError("open", temp, platform::Errno(errno));
  platform::Error writeErr;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      writeErr = platform::MakePathError("write", temp, platform::Errno(errno));
      break;
    }
    data.remove_prefix(size_t(n));
  }
  // The mode is set explicitly so that the umask does not decide it.
  platform::Error modeErr;
  if (!writeErr && ::fchmod(fd, 0644) != 0) modeErr = platform::MakePathError("chmod", temp, platform::Errno(errno));
  platform::Error closeErr;
  if (::close(fd) != 0) closeErr = platform::MakePathError("close", temp, platform::Errno(errno));
  // A write error and a close error are reported together; the mode error counts only when there
  // is neither. rename runs last, once the data is written and the file closed without error.
  platform::Error err = platform::Join({writeErr, closeErr});
  if (!err) err = modeErr;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0)
    err = platform::MakeLinkError("rename", temp, path, platform::Errno(errno));
  if (!err) return {};
  return platform::Join({err, removeIfPresent(temp)});
}

}  // namespace dornic::userconfig
