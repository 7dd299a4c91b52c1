#pragma once
// The session hooks of the JSON-configured agent hosts: Claude Code
// (.claude/settings.json) and Codex (.codex/hooks.json) run "dornic prime"
// at session start and before compaction; GitHub Copilot
// (.github/hooks/dornic.json) runs "dornic prime --additional-context" at
// session start. A merge keeps every member in order with its value as
// written; once an entry is added the whole file is written again, indented
// by two spaces with a final line break.

#include <string>
#include <string_view>
#include <vector>

#include "hooks/file.h"
#include "platform/error.h"

namespace dornic::hooks {

struct settingsHook {
  std::string Type;
  std::string Command;
};
// Written as {"matcher": ..., "hooks": [...]}, the matcher left out when
// empty.
struct hookGroup {
  std::string Matcher;
  std::vector<settingsHook> Hooks;
};
struct hookEvent {
  std::string name;
  hookGroup group;
};
struct Target {
  std::string Path;
  std::vector<hookEvent> events;
};

extern const Target Claude;
extern const Target Codex;

inline constexpr std::string_view primeCommand = "dornic prime";
inline constexpr std::string_view copilotPrimeCommand = "dornic prime --additional-context";
inline constexpr std::string_view copilotPath = ".github/hooks/dornic.json";
inline constexpr int copilotVersion = 1;

platform::Result<Status> Install(const std::string& root, const Target& target);
platform::Result<Status> Inspect(const std::string& root, const Target& target);

// The settings content with the target's groups added to the events that
// lack a hook running "dornic prime"; the content unchanged and not added
// when every event has one.
struct MergedSettings {
  std::string content;
  bool isAdded = false;
};
platform::Result<MergedSettings> Merge(std::string_view content, const Target& target);

platform::Result<Status> InstallCopilot(const std::string& root);
platform::Result<Status> InspectCopilot(const std::string& root);
platform::Result<Merged> MergeCopilot(std::string_view content);

// The JSON a user adds by hand: the target's groups under "hooks".
std::string Snippet(const Target& target);

// The Error of a settings file that does not decode: "invalid settings: "
// + the failure, or member + " " + the failure; a syntax error in content
// (when given) is located at its line.
platform::Error settingsFailure(const std::string& path, std::string_view content, std::string_view member,
                                const platform::Error& failure);

}  // namespace dornic::hooks
