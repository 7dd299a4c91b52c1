/*
 * Merges the session hook entries into the JSON text of host settings files, working on ordered
 * lists of raw members so that whatever is not touched keeps its text. A merge decodes the root
 * object, then its "hooks" member, then the array of an event, and looks there for an entry that
 * already runs the command. If one is missing, the pieces are put back from the inside out and the
 * whole object is indented at the end. The merges are pure functions from content to content; the
 * install and inspect entry points hand the same merge to the file helpers, so both judge a file
 * by the same rules.
 */
#include "hooks/settings.h"

#include <algorithm>

#include "hooks/json.h"
#include "nodefile/read.h"

namespace dornic::hooks {

using platform::Fail;
using platform::Result;

namespace {

hookGroup primeGroup(std::string matcher) {
  return {std::move(matcher), {{"command", std::string(primeCommand)}}};
}

}  // namespace

const Target Claude{".claude/settings.json",
                    {{"SessionStart", primeGroup("startup|resume|clear|compact")}, {"PreCompact", primeGroup("")}}};
const Target Codex{".codex/hooks.json",
                   {{"SessionStart", primeGroup("startup|resume|clear")}, {"PreCompact", primeGroup("manual|auto")}}};

namespace {

// The object indented as a host file is written, or an Error when that file
// would be too large to be read back.
Result<std::string> indented(const std::string& path, const std::vector<jsonMember>& members) {
  auto out = indentJSON(encodeObject(members), nodefile::MaxNodeFileSize);
  if (!out) return Fail(MakeError(path, 0, "the file would be larger than 1 MiB once indented; add the dornic entries by hand"));
  return std::move(*out);
}

// The ordered JSON type keeps insertion order, so "matcher" is written before "hooks". A group
// with an empty matcher comes out as {"hooks":[{"type":"command","command":"dornic prime"}]}.
std::string encodeGroup(const hookGroup& g) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (!g.Matcher.empty()) j["matcher"] = g.Matcher;
  j["hooks"] = nlohmann::ordered_json::array();
  for (const auto& h : g.Hooks) j["hooks"].push_back({{"type", h.Type}, {"command", h.Command}});
  return encodeJSON(j);
}

// An absent key passes as well; a number, boolean, array or object fails, and the callers then
// treat the whole entry as one that does not decode.
bool isTextOrNull(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() || it->is_string();
}

// Absent and null both read as the empty string, which equals neither of the prime commands, so
// callers can compare without a separate check.
std::string textOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether an event element decodes as a hook group with a hook running
// "dornic prime", whatever its matcher or type.
bool servesPrime(std::string_view raw) {
  auto v = decodeJSON(raw);
  if (!v || !v->is_object() || !isTextOrNull(*v, "matcher")) return false;
  auto hooks = v->find("hooks");
  if (hooks == v->end() || hooks->is_null()) return false;
  if (!hooks->is_array()) return false;
  // The match is remembered instead of returned at once, because a malformed hook later in the
  // list still disqualifies the whole group.
  bool found = false;
  for (const auto& h : *hooks) {
    if (h.is_null()) continue;
    if (!h.is_object() || !isTextOrNull(h, "type") || !isTextOrNull(h, "command")) return false;
    if (textOf(h, "command") == primeCommand) found = true;
  }
  return found;
}

// The elements are raw JSON and are joined unescaped, so each must already be valid: {"1", "{}"}
// gives [1,{}], and no elements give [].
std::string arrayOf(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ',';
    out += elements[i];
  }
  return out + "]";
}

// Puts value under key: in place of the first member of that name, else
// appended as the last member.
void setMember(std::vector<jsonMember>& members, std::string_view key, std::string value) {
  if (auto* m = findMember(members, key)) {
    m->value = std::move(value);
    return;
  }
  members.push_back({std::string(key), std::move(value)});
}

// Returns true when the group was appended, false when a group of the event already serves. A
// missing event and one whose value is null both start from an empty list. On failure or false,
// hookMembers is left as it was.
Result<bool> addHookGroup(const std::string& path, std::vector<jsonMember>& hookMembers, const hookEvent& event) {
  std::vector<std::string> elements;
  if (const auto* m = findMember(hookMembers, event.name)) {
    auto arr = decodeArray(m->value);
    if (!arr) return Fail(MakeError(path, 0, "hooks." + event.name + " must be an array of hook groups"));
    if (std::ranges::any_of(*arr, servesPrime)) return false;
    elements = std::move(*arr);
  }
  elements.push_back(encodeGroup(event.group));
  setMember(hookMembers, event.name, arrayOf(elements));
  return true;
}

}  // namespace

platform::Error settingsFailure(const std::string& path, std::string_view content, std::string_view member,
                                const platform::Error& failure) {
  std::string message = member.empty() ? "invalid settings: " + failure.Message()
                                       : std::string(member) + " " + failure.Message();
  int line = 0;
  if (const auto* syntax = platform::As<SyntaxError>(failure); syntax && !content.empty()) {
    std::size_t end = std::min(syntax->Offset, content.size());
    line = 1 + static_cast<int>(std::count(content.begin(), content.begin() + end, '\n'));
  }
  return MakeError(path, line, std::move(message));
}

Result<MergedSettings> Merge(std::string_view content, const Target& target) {
  auto members = decodeObject(content);
  if (!members) return Fail(settingsFailure(target.Path, content, "", members.error()));
  std::vector<jsonMember> hookMembers;
  if (const auto* hooks = findMember(*members, "hooks")) {
    auto decoded = decodeObject(hooks->value);
    if (!decoded) return Fail(settingsFailure(target.Path, "", "hooks", decoded.error()));
    hookMembers = std::move(*decoded);
  }
  bool added = false;
  for (const auto& event : target.events) {
    auto r = addHookGroup(target.Path, hookMembers, event);
    if (!r) return Fail(r.error());
    added = added || *r;
  }
  // With nothing added the caller gets its own bytes back, so a file that is already set up is not
  // re-indented.
  if (!added) return MergedSettings{std::string(content), false};
  setMember(*members, "hooks", encodeObject(hookMembers));
  auto out = indented(target.Path, *members);
  if (!out) return Fail(out.error());
  return MergedSettings{std::move(*out), true};
}

namespace {

// The returned function holds a reference to target, not a copy, so target must outlive it.
mergeFunc mergeTarget(const Target& target) {
  return [&target](std::string_view content) -> Result<Merged> {
    auto m = Merge(content, target);
    if (!m) return Fail(m.error());
    return Merged{std::move(m->content), statusOf(m->isAdded)};
  };
}

}  // namespace

Result<Status> Install(const std::string& root, const Target& target) {
  return installFile(root, target.Path, mergeTarget(target));
}

Result<Status> Inspect(const std::string& root, const Target& target) {
  return inspectFile(root, target.Path, mergeTarget(target));
}

namespace {

// The command may stand under either "command" or "bash"; one match is enough, but both must be
// text, null or absent.
bool isCopilotPrimeHook(std::string_view raw) {
  auto v = decodeJSON(raw);
  if (!v || !v->is_object() || !isTextOrNull(*v, "command") || !isTextOrNull(*v, "bash")) return false;
  return textOf(*v, "command") == copilotPrimeCommand || textOf(*v, "bash") == copilotPrimeCommand;
}

// Only an integer passes: 1 is accepted, while 1.0, "1" and null are not.
bool isVersionOne(std::string_view raw) {
  auto v = decodeJSON(raw);
  return v && v->is_number_integer() && v->get<long long>() == copilotVersion;
}

}  // namespace

Result<Merged> MergeCopilot(std::string_view content) {
  const std::string path(copilotPath);
  auto members = decodeObject(content);
  if (!members) return Fail(settingsFailure(path, content, "", members.error()));
  const auto* version = findMember(*members, "version");
  // This comes before the search for the hook, so a file with another version is refused even if
  // the hook is already there. A missing version is accepted and filled in below.
  if (version && !isVersionOne(version->value)) return Fail(MakeError(path, 0, "version must be 1"));
  std::vector<jsonMember> hookMembers;
  if (const auto* hooks = findMember(*members, "hooks")) {
    auto decoded = decodeObject(hooks->value);
    if (!decoded) return Fail(settingsFailure(path, "", "hooks", decoded.error()));
    hookMembers = std::move(*decoded);
  }
  std::vector<std::string> elements;
  if (const auto* start = findMember(hookMembers, "sessionStart")) {
    auto arr = decodeArray(start->value);
    if (!arr) return Fail(MakeError(path, 0, "hooks.sessionStart must be an array of hooks"));
    if (std::ranges::any_of(*arr, isCopilotPrimeHook)) return Merged{std::string(content), Status::Present};
    elements = std::move(*arr);
  }
  // Here the array holds the hooks themselves, without the group around them that the other hosts
  // use.
  nlohmann::ordered_json hook = {{"type", "command"}, {"command", copilotPrimeCommand}};
  elements.push_back(encodeJSON(hook));
  setMember(hookMembers, "sessionStart", arrayOf(elements));
  setMember(*members, "hooks", encodeObject(hookMembers));
  // setMember may have grown the vector since version was looked up, so the pointer serves only as
  // a null test here. The new member goes to the front of the file.
  if (!version) members->insert(members->begin(), {"version", std::to_string(copilotVersion)});
  auto out = indented(path, *members);
  if (!out) return Fail(out.error());
  return Merged{std::move(*out), Status::Added};
}

Result<Status> InstallCopilot(const std::string& root) { return installFile(root, copilotPath, MergeCopilot); }

Result<Status> InspectCopilot(const std::string& root) { return inspectFile(root, copilotPath, MergeCopilot); }

// Builds the text from the same groups a merge adds, so what a user pastes by hand is recognised
// by a later merge.
std::string Snippet(const Target& target) {
  std::vector<jsonMember> events;
  for (const auto& e : target.events) events.push_back({e.name, arrayOf({encodeGroup(e.group)})});
  // A handful of short groups: always far below the limit.
  return indentJSON(encodeObject({{"hooks", encodeObject(events)}}), nodefile::MaxNodeFileSize).value_or("");
}

}  // namespace dornic::hooks
