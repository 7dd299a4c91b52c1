/*
 * Holds the command tree and answers questions about it: names, flags, usage checks, help texts
 * and streams. Most settings are looked up from a command towards the root through parent_, the
 * nearest one winning, so a command must be attached with AddCommand before its ancestors'
 * settings reach it. Each command owns its children, while parent_ is a plain back pointer.
 * ValidateUsage chains the flag checks and the command's own step, stopping at the first failure.
 */
#include "cmdline/command.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/format.h"

namespace dornic::cmdline {

namespace {

// Changes the bytes A to Z alone, whatever the locale, so UTF-8 sequences pass through intact.
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Levenshtein distance with two rows: prev[j] is the cost of turning the letters of a handled so
// far into the first j of b. For "ad" and "add" the rows are 0 1 2 3, then 1 0 1 2, then 2 1 0 1,
// giving 1. Swapped neighbours cost 2.
int editDistance(const std::string& a, const std::string& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  // The swap at the end of each round leaves the finished row in prev, which also holds the right
  // answer when a is empty.
  return prev[b.size()];
}

Writer fdWriter(int fd) {
  return [fd](std::string_view data) -> Result<> {
    while (!data.empty()) {
      // write may take part of the data: if 6 of 10 bytes go out, the next round sends the other
      // 4. A call interrupted by a signal is repeated with the same data.
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return platform::Fail(platform::Wrap(platform::Errno(errno), "write"));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  };
}

std::string quotedNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
  return out;
}

std::string bracketed(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? " " : "") + names[i];
  return out + "]";
}

std::string defaultHelp(Command& cmd) {
  std::string out;
  if (!cmd.Short.empty()) out += cmd.Short + "\n\n";
  // Goes through UsageText and not defaultUsage, so a usage layout set here or on an ancestor also
  // appears in the default help.
  out += cmd.UsageText();
  if (!cmd.Long.empty()) out += "\n" + cmd.Long + "\n";
  return out;
}

std::string defaultUsage(Command& cmd) {
  std::string out = "Usage:\n  " + cmd.UseLine() + "\n";
  std::vector<const Flag*> flags = cmd.OwnFlags();
  for (const Flag* f : cmd.InheritedFlags()) flags.push_back(f);
  if (!flags.empty()) out += "\nFlags:\n" + FlagUsages(flags);
  return out;
}

}  // namespace

ArgRule NoArgs() {
  return [](Command& cmd, const std::vector<std::string>& args) -> Result<> {
    if (args.empty()) return {};
    // Names just the first stray word, which on a command that takes no arguments is often a
    // mistyped subcommand.
    return platform::Fail(
        platform::New(fmt::format("unknown command {} for {}", platform::Quote(args[0]), platform::Quote(cmd.CommandPath()))));
  };
}

ArgRule ArbitraryArgs() {
  return [](Command&, const std::vector<std::string>&) -> Result<> { return {}; };
}

ArgRule ExactArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> Result<> {
    if (static_cast<int>(args.size()) == n) return {};
    return platform::Fail(platform::New(fmt::format("accepts {} arg(s), received {}", n, args.size())));
  };
}

ArgRule MinimumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> Result<> {
    if (static_cast<int>(args.size()) >= n) return {};
    return platform::Fail(platform::New(fmt::format("requires at least {} arg(s), only received {}", n, args.size())));
  };
}

ArgRule MaximumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> Result<> {
    if (static_cast<int>(args.size()) <= n) return {};
    return platform::Fail(platform::New(fmt::format("accepts at most {} arg(s), received {}", n, args.size())));
  };
}

ArgRule RangeArgs(int min, int max) {
  return [min, max](Command&, const std::vector<std::string>& args) -> Result<> {
    // Both bounds are inclusive.
    const int n = static_cast<int>(args.size());
    if (n >= min && n <= max) return {};
    return platform::Fail(platform::New(fmt::format("accepts between {} and {} arg(s), received {}", min, max, n)));
  };
}

std::string Command::Name() const {
  const std::size_t space = Use.find(' ');
  // Without a space, find gives npos and substr returns the whole of Use.
  return Use.substr(0, space);
}

std::string Command::CommandPath() const {
  if (!parent_) return Name();
  return parent_->CommandPath() + " " + Name();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

// Takes ownership of cmd, which must not be null. The returned reference survives later additions,
// since a growing vector moves the pointers and not the commands.
Command& Command::AddCommand(std::unique_ptr<Command> cmd) {
  cmd->parent_ = this;
  commands_.push_back(std::move(cmd));
  return *commands_.back();
}

std::vector<Command*> Command::Commands() const {
  std::vector<Command*> out;
  for (const auto& c : commands_) out.push_back(c.get());
  // Sorts a fresh list of pointers and leaves commands_ in the order of addition; equal names keep
  // that order too.
  std::stable_sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return !c->Hidden; });
}

// Goes through the commands in name order, testing name and aliases of one before the next, so an
// alias of "add" is met before the name "show". Hidden commands are found as well.
Command* Command::FindSubcommand(std::string_view word) const {
  for (Command* c : Commands()) {
    if (c->Name() == word) return c;
    if (std::find(c->Aliases.begin(), c->Aliases.end(), word) != c->Aliases.end()) return c;
  }
  return nullptr;
}

std::vector<std::string> Command::NearSubcommands(std::string_view word, int maxDistance) const {
  const std::string typed = lowerASCII(word);
  std::vector<std::string> out;
  for (Command* c : Commands()) {
    if (c->Hidden || c->Name() == "help") continue;
    const std::string name = lowerASCII(c->Name());
    // The prefix test catches short beginnings that are many edits away: "st" is 4 edits from
    // "status" but still suggests it. An empty word matches every name left.
    if (editDistance(typed, name) <= maxDistance || name.starts_with(typed)) out.push_back(c->Name());
  }
  return out;
}

// An ancestor's local flags are not searched; only persistent sets are shared downwards.
Flag* Command::LookupFlag(std::string_view name) const {
  if (Flag* f = local_.Lookup(name)) return f;
  for (const Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.Lookup(name)) return f;
  return nullptr;
}

std::vector<const Flag*> Command::OwnFlags() const {
  std::vector<const Flag*> out;
  for (const auto& f : local_.All()) out.push_back(f.get());
  for (const auto& f : persistent_.All()) out.push_back(f.get());
  return out;
}

std::vector<const Flag*> Command::InheritedFlags() const {
  std::vector<const Flag*> out;
  std::set<std::string, std::less<>> seen;
  // Seeding seen with the own names hides an ancestor's flag of the same name, in line with
  // LookupFlag, which finds the nearer one first.
  for (const Flag* f : OwnFlags()) seen.insert(f->Name);
  for (const Command* c = parent_; c; c = c->parent_)
    for (const auto& f : c->persistent_.All())
      if (seen.insert(f->Name).second) out.push_back(f.get());
  return out;
}

// The flag must already be defined, and the command attached if the flag is an ancestor's; an
// unknown name is ignored. The mark sits on the shared Flag, so marking an inherited one makes it
// required for the other commands that inherit it.
void Command::MarkFlagRequired(std::string_view name) {
  if (Flag* f = LookupFlag(name)) f->Required = true;
}

// Just the names are stored; ValidateFlagGroups looks them up later, so a group may be declared
// before its flags.
void Command::MarkFlagsMutuallyExclusive(std::vector<std::string> names) { groups_.push_back({true, std::move(names)}); }
void Command::MarkFlagsRequiredTogether(std::vector<std::string> names) { groups_.push_back({false, std::move(names)}); }

Result<> Command::ValidateRequiredFlags() const {
  std::vector<std::string> missing;
  std::vector<const Flag*> flags = OwnFlags();
  for (const Flag* f : InheritedFlags()) flags.push_back(f);
  for (const Flag* f : flags)
    if (f->Required && !f->Changed) missing.push_back(f->Name);
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  return platform::Fail(platform::New(fmt::format("required flag(s) {} not set", quotedNames(missing))));
}

Result<> Command::ValidateFlagGroups() const {
  for (const flagGroup& g : groups_) {
    std::vector<std::string> set, unset;
    for (const std::string& name : g.names) {
      const Flag* f = LookupFlag(name);
      // A name without a flag counts as neither set nor unset, though it still shows in the joined
      // group.
      if (!f) continue;
      (f->Changed ? set : unset).push_back(name);
    }
    // The group is printed as declared, the offending names sorted: an exclusive group of json and
    // csv with both set reports [json csv] and then [csv json].
    std::sort(set.begin(), set.end());
    std::sort(unset.begin(), unset.end());
    std::string joined;
    for (std::size_t i = 0; i < g.names.size(); ++i) joined += (i ? " " : "") + g.names[i];
    if (g.isExclusive && set.size() > 1)
      return platform::Fail(platform::New(fmt::format(
          "if any flags in the group [{}] are set none of the others can be; {} were all set", joined, bracketed(set))));
    if (!g.isExclusive && !set.empty() && !unset.empty())
      return platform::Fail(platform::New(
          fmt::format("if any flags in the group [{}] are set they must all be set; missing {}", joined, bracketed(unset))));
  }
  return {};
}

// Validate comes last, so it can rely on the required flags and groups being in order.
Result<> Command::ValidateUsage(const std::vector<std::string>& args) {
  if (auto r = ValidateRequiredFlags(); !r) return r;
  if (auto r = ValidateFlagGroups(); !r) return r;
  if (Validate) return Validate(*this, args);
  return {};
}

// The layout may come from an ancestor but receives this command, so it describes the one asked
// about. A help layout that calls HelpText on the same command would recurse without end; the same
// holds for usage layouts and UsageText.
std::string Command::HelpText() {
  for (Command* c = this; c; c = c->parent_)
    if (c->help_) return c->help_(*this);
  return defaultHelp(*this);
}

std::string Command::UsageText() {
  for (Command* c = this; c; c = c->parent_)
    if (c->usage_) return c->usage_(*this);
  return defaultUsage(*this);
}

// With Use "show <id>" below "dornic" and some flag in reach, the line is "dornic show <id>
// [flags]". A Use that places "[flags]" itself is left alone.
std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + Use : Use;
  const bool hasFlags = !OwnFlags().empty() || !InheritedFlags().empty();
  if (hasFlags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

void Command::RegisterFlagCompletion(std::string name, Completer completer) {
  flagCompleters_[std::move(name)] = std::move(completer);
}

// The pointer leads into the map and stays good while other names are registered; registering the
// same name again replaces the completer it points to.
const Completer* Command::FlagCompleter(std::string_view name) const {
  for (const Command* c = this; c; c = c->parent_)
    if (auto it = c->flagCompleters_.find(name); it != c->flagCompleters_.end()) return &it->second;
  return nullptr;
}

void Command::CompletionDebug(std::string_view text) {
  // Reads the root's sink alone, so one installed on a subcommand is not called.
  if (Root().debug_) Root().debug_(text);
}

Writer Command::Out() {
  for (Command* c = this; c; c = c->parent_)
    if (c->out_) return c->out_;
  // Writes straight to the descriptor, past any buffer of std::cout, so text still waiting there
  // can appear later than text sent here.
  return fdWriter(1);
}

Writer Command::Err() {
  for (Command* c = this; c; c = c->parent_)
    if (c->err_) return c->err_;
  return fdWriter(2);
}

std::istream* Command::In() {
  for (Command* c = this; c; c = c->parent_)
    if (c->in_) return c->in_;
  // Null means that no stream was set, and the caller must test for it. The stream is borrowed, so
  // it must outlive the run.
  return nullptr;
}

}  // namespace dornic::cmdline
