/*
 * Checks one Issue field by field and gathers the problems instead of stopping at the first. The
 * order of the checks in Validate is the order of the result. The validator holds the path and the
 * record, so that a check gives only a key and a message, and add finds the line through the
 * record.
 */
#include "issue/validate.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::issue {

namespace {

// Keeps a view of the path and a reference to the record, so both must outlive it; here it lives
// only within one Validate call.
class validator {
 public:
  validator(std::string_view path, const Issue& rec) : path_(path), rec_(rec) {}

  template <class... Args>
  void add(std::string_view key, fmt::format_string<Args...> format, Args&&... args) {
    // key only chooses the line; the message may speak of another key, as the missing closed and
    // reason do when they are reported under status.
    problems.emplace_back(std::string(path_), rec_.Line(key), fmt::format(format, std::forward<Args>(args)...));
  }

  // One problem for a list that holds an empty entry: the encoder would
  // write it as "" and the list reader refuses that, so the file would not
  // read back.
  void nonEmptyEntries(std::string_view key, const std::vector<std::string>& list) {
    if (std::any_of(list.begin(), list.end(), [](const std::string& s) { return s.empty(); }))
      add(key, "{}: every entry must be non-empty text", key);
  }

  std::vector<frontmatter::Error> problems;

 private:
  std::string_view path_;
  const Issue& rec_;
};

}  // namespace

std::vector<frontmatter::Error> Validate(std::string_view path, const Issue& rec, const config::Config& cfg) {
  validator v(path, rec);
  std::vector<std::string> names;
  names.reserve(cfg.Statuses.size());
  for (const config::Status& s : cfg.Statuses) names.push_back(s.Name);
  const std::string namesText = platform::FormatList(names);
  const std::string typesText = platform::FormatList(cfg.Types);

  if (rec.Title.empty()) v.add("title", "{} is required", "title");
  // Stays nullopt when the status is empty or undeclared, which skips the closed and reason checks
  // below: such a status gets one problem, not three.
  std::optional<config::Category> category;
  if (rec.Status.empty()) {
    v.add("status", "{} is required; use one of {}", "status", namesText);
  } else if (category = cfg.CategoryOf(rec.Status); !category) {
    v.add("status", "status {} is not declared in config; use one of {}", platform::Quote(rec.Status), namesText);
  }
  if (rec.Type.empty()) {
    v.add("type", "{} is required; use one of {}", "type", typesText);
  } else if (std::find(cfg.Types.begin(), cfg.Types.end(), rec.Type) == cfg.Types.end()) {
    v.add("type", "type {} is not declared in config; use one of {}", platform::Quote(rec.Type), typesText);
  }
  if (rec.Priority < MinPriority || rec.Priority > MaxPriority)
    v.add("priority", "priority {} is out of range; use {} to {}", rec.Priority, MinPriority, MaxPriority);
  v.nonEmptyEntries("labels", rec.Labels);
  v.nonEmptyEntries("deps", rec.Deps);
  v.nonEmptyEntries("related", rec.Related);
  v.nonEmptyEntries("aliases", rec.Aliases);
  if (!rec.Created) v.add("created", "{} is required", "created");
  // The two checks are independent, so a closed status with neither a closed time nor a reason
  // gives two problems, both at the status line.
  if (category && config::IsClosed(*category)) {
    std::string quoted = platform::Quote(rec.Status);
    std::string_view name = config::CategoryName(*category);
    if (!rec.Closed) v.add("status", "status {} is in the {} category, so {} is required", quoted, name, "closed");
    if (rec.Reason.empty())
      v.add("status", "status {} is in the {} category, so {} is required", quoted, name, "reason");
  }
  if (rec.Ext.size() > MaxExtKeys)
    v.add("ext", "{}: {} keys; at most {} are allowed", "ext", rec.Ext.size(), MaxExtKeys);
  // Entries are judged even when there are too many of them. An empty text from extEntryProblem
  // means the entry is good; any other is passed as an argument, so braces in it are not read as a
  // format.
  for (const auto& [key, value] : rec.Ext) {
    std::string problem = extEntryProblem(key, value);
    if (!problem.empty()) v.add("ext", "{}", problem);
  }
  // A member of a local object is not moved implicitly on return; without std::move the list would
  // be copied.
  return std::move(v.problems);
}

}  // namespace dornic::issue
