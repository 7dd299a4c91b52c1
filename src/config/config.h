#pragma once
// The store's settings, read from .dornic/config.yaml. Every key is optional
// and takes its default when missing; a missing, empty or comments-only file
// gives the defaults. The reader is strict: an unknown key, a repeated key, a
// value of the wrong kind or out of range stops it at the first fault with a
// located Error ("path:line: message"). A Config is a value that never
// changes after reading.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/format.h"
#include "platform/error.h"

namespace dornic::config {

// The category of an Issue status. The rules of the system read only the
// category; the status names are the store's own.
enum class Category { Todo, Doing, Waiting, Done, Dropped };

// The five categories in their fixed order: todo, doing, waiting, done, dropped.
const std::vector<Category>& Categories();
// "todo", "doing", "waiting", "done" or "dropped".
std::string_view CategoryName(Category c);
// The category of that exact name, or nullopt.
std::optional<Category> ParseCategory(std::string_view name);
// done and dropped are the closed categories.
bool IsClosed(Category c);
// [done, dropped].
const std::vector<Category>& ClosedCategories();

// One Issue status: its name as written in Issue files and its category.
struct Status {
  std::string Name;
  config::Category Category = config::Category::Todo;
  bool operator==(const Status&) const = default;
};

inline constexpr std::chrono::nanoseconds defaultLockTTL = std::chrono::hours(2);
inline constexpr int defaultElsewhereDays = 30;
inline constexpr int maxElsewhereDays = 36500;

struct ReadySettings {
  // Labels whose Issues the Ready list hides.
  std::vector<std::string> Hide;
  bool operator==(const ReadySettings&) const = default;
};

struct LockSettings {
  // The Tree lock's time to live.
  std::chrono::nanoseconds TTL = defaultLockTTL;
  bool operator==(const LockSettings&) const = default;
};

struct ElsewhereSettings {
  // How many days back other branches are scanned.
  int Days = defaultElsewhereDays;
  bool operator==(const ElsewhereSettings&) const = default;
};

struct AgentsSettings {
  // The file that holds the Managed block, slash form, cleaned.
  std::string File = "AGENTS.md";
  // The agent guides that must import the Managed block, as written.
  std::vector<std::string> Guides = {"CLAUDE.md", "GEMINI.md"};
  bool operator==(const AgentsSettings&) const = default;
};

struct Config {
  // The store format the store declares.
  int Format = FormatVersion;
  // The Issue statuses in file order.
  std::vector<Status> Statuses = {{"open", Category::Todo},
                                  {"active", Category::Doing},
                                  {"parked", Category::Waiting},
                                  {"done", Category::Done},
                                  {"dropped", Category::Dropped}};
  std::vector<std::string> Types = {"bug", "feature", "task", "chore"};
  // Plan directories, slash-separated, relative to the working-tree root.
  std::vector<std::string> Plans = {"docs/plans", "docs/plans/archived"};
  ReadySettings Ready;
  LockSettings Lock;
  ElsewhereSettings Elsewhere;
  AgentsSettings Agents;

  bool operator==(const Config&) const = default;

  // The category of the first status named exactly status, or nullopt.
  std::optional<Category> CategoryOf(std::string_view status) const;
  // The first status of the category in file order: the status that stands
  // for it. nullopt when no status has that category.
  std::optional<std::string> DefaultStatus(Category c) const;
  // Succeeds when plan is a bare file name: not empty, not "." or "..", not
  // absolute, without "/", "\" or a colon. Otherwise the error reads "not a
  // plan basename: name a file in one of the plans directories [..] by its
  // name alone, with or without .md".
  platform::Result<> ValidatePlanName(std::string_view plan) const;
  // The plan's file under root (the working-tree root): for each plans
  // directory in order, root/dir/plan.md and then root/dir/plan, the first
  // that is a regular file (following links). nullopt when none is, or when
  // the name is refused by ValidatePlanName.
  std::optional<std::string> PlanPath(std::string_view root, std::string_view plan) const;
  // "plan %q is in none of the plans directories %v".
  std::string MissingPlanMessage(std::string_view plan) const;
};

// The defaults with Format 8, for a store being created.
Config Default();

// A located config.yaml problem: "path:line: message", or "path: message"
// when line is 0. It answers to what err answers to.
class Error : public platform::ErrorValue {
 public:
  Error(std::string path, int line, std::string message, platform::Error err = {})
      : path(std::move(path)), line(line), message(std::move(message)), err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override;

  std::string path;  // as given to the reader
  int line = 0;      // 1-based line of the node at fault; 0 for none
  std::string message;
  platform::Error err;
};

// Wrapped by the Error for a format above FormatVersion.
inline const platform::Error ErrFormatTooNew = platform::New("store format is newer than this dornic reads");

// Reads data (the bytes of the file that path names): the defaults with
// Format 1 (MissingFormat), overlaid by the keys of data. Fails with a
// located Error at the first fault.
platform::Result<Config> Parse(std::string_view path, std::string_view data);

}  // namespace dornic::config
