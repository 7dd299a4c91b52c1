/*
 * Reads a config.yaml into a Config and answers questions about statuses, their categories and
 * plan files. Parse hands the text to a parser that starts from default settings, reads the format
 * key ahead of the rest, and then applies each key in file order, each one replacing its default.
 * The first problem ends the read with an Error that names the path and, where known, the line.
 * Paths in the config are checked as text alone; the disk is consulted only when PlanPath looks
 * for a plan.
 */
#include "config/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

#include "config/reader.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"
#include "platform/yaml.h"

namespace dornic::config {

using platform::Fail;
using platform::Result;
using platform::yaml::Kind;
using platform::yaml::Node;

namespace {

// Indexed by the numeric value of Category, so the order must match the enum. CategoryName and
// ParseCategory both cast between the two without a check.
constexpr std::array<std::string_view, 5> categoryNames = {"todo", "doing", "waiting", "done", "dropped"};

std::vector<std::string> categoryList() { return {categoryNames.begin(), categoryNames.end()}; }

// Equality regardless of letter case, so "agents.md" equals "AGENTS.md". Callers clean paths
// first, since "./AGENTS.md" would otherwise differ.
bool equalFold(std::string_view a, std::string_view b) { return platform::SimpleFold(a) == platform::SimpleFold(b); }

}  // namespace

// The list is built on first use and lives until the program ends, so callers may keep the
// reference.
const std::vector<Category>& Categories() {
  static const std::vector<Category> all = {Category::Todo, Category::Doing, Category::Waiting, Category::Done,
                                            Category::Dropped};
  return all;
}

std::string_view CategoryName(Category c) { return categoryNames[static_cast<std::size_t>(c)]; }

// Matches the exact lower-case name; "Done" gives no category.
std::optional<Category> ParseCategory(std::string_view name) {
  for (std::size_t i = 0; i < categoryNames.size(); ++i)
    if (categoryNames[i] == name) return static_cast<Category>(i);
  return std::nullopt;
}

bool IsClosed(Category c) { return c == Category::Done || c == Category::Dropped; }

// Must name the same categories as IsClosed, which states the rule separately.
const std::vector<Category>& ClosedCategories() {
  static const std::vector<Category> closed = {Category::Done, Category::Dropped};
  return closed;
}

// The name must match exactly, including case; a status the config does not list gives nullopt.
std::optional<Category> Config::CategoryOf(std::string_view status) const {
  for (const Status& s : Statuses)
    if (s.Name == status) return s.Category;
  return std::nullopt;
}

std::optional<std::string> Config::DefaultStatus(Category c) const {
  for (const Status& s : Statuses)
    if (s.Category == c) return s.Name;
  return std::nullopt;
}

// Looks at the text alone, not at the disk: "roadmap" and "roadmap.md" pass, while "sub/roadmap",
// ".." and the empty name fail. That keeps a name from leading out of the plans directories when
// PlanPath joins it to one.
Result<> Config::ValidatePlanName(std::string_view plan) const {
  // A colon would name a volume or an alternate stream on some systems.
  bool bare = !plan.empty() && plan != "." && plan != ".." && !platform::IsAbs(plan) &&
              plan.find_first_of("/\\:") == std::string_view::npos;
  if (bare) return {};
  return Fail(platform::New(fmt::format(
      "not a plan basename: name a file in one of the plans directories {} by its name alone, with or without .md",
      platform::FormatList(Plans))));
}

std::optional<std::string> Config::PlanPath(std::string_view root, std::string_view plan) const {
  // A malformed name and a missing file both give nullopt; ValidatePlanName tells which of them it
  // was.
  if (!ValidatePlanName(plan)) return std::nullopt;
  auto isRegular = [](const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a directory of the
    // same name is passed over.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  // Directories are tried in the order configured, and in each the name with ".md" comes before
  // the bare name. With directories a and b, "x" is looked for as a/x.md, a/x, b/x.md and b/x, and
  // the first regular file wins.
  for (const std::string& dir : Plans) {
    std::string base = platform::JoinPath({root, platform::FromSlash(dir), plan});
    for (std::string candidate : {base + ".md", base})
      if (isRegular(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string Config::MissingPlanMessage(std::string_view plan) const {
  return fmt::format("plan {} is in none of the plans directories {}", platform::Quote(plan),
                     platform::FormatList(Plans));
}

Config Default() { return Config{}; }

std::string Error::Message() const {
  if (line > 0) return fmt::format("{}:{}: {}", path, line, message);
  return fmt::format("{}: {}", path, message);
}

// Exposes the cause, for instance ErrFormatTooNew, so that callers can test for it without reading
// the message.
std::vector<platform::Error> Error::Unwrap() const {
  if (!err) return {};
  return {err};
}

namespace internal {

// Reads an optional sign and decimal digits. Empty text, a lone sign, blanks and anything outside
// the range of 64 bits give nullopt.
std::optional<std::int64_t> parseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the minimum fits.
  std::int64_t v = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tests before multiplying, because signed overflow is undefined. Division rounds toward zero,
    // which makes the bound exact: with v at -922337203685477580, the digit 8 passes and lands on
    // the minimum, while 9 moves the bound to -922337203685477579 and is refused.
    if (v < (min + digit) / 10) return std::nullopt;
    v = v * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is out
    // of range.
    if (v == min) return std::nullopt;
    v = -v;
  }
  return v;
}

// Adds up number and unit pairs into nanoseconds: "1h30m" is 3600000000000 + 1800000000000 =
// 5400000000000. A sign may stand only at the front and covers the whole sum. Text that does not
// fit the pattern gives nullopt.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  // The size of the most negative count, one more than the largest positive one. Sums are kept
  // unsigned up to this limit, and the sign is settled at the end.
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  static const std::array<std::pair<std::string_view, std::uint64_t>, 8> units = {{
      {"ns", 1},
      {"us", 1000},
      {"\u00b5s", 1000},  // micro sign
      {"\u03bcs", 1000},  // Greek small letter mu
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", 60000000000},
      {"h", 3600000000000},
  }};
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number allowed without a unit.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return std::nullopt;

  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return std::nullopt;
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Beyond a tenth of the limit, the next multiplication would pass it. The second test
      // catches the last digit, as 922337203685477580 followed by 9 comes out just over.
      if (whole > limit / 10) return std::nullopt;
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > limit) return std::nullopt;
    }
    bool pre = i > 0;
    s.remove_prefix(i);

    // The fraction keeps what precision fits and ignores further digits.
    std::uint64_t frac = 0;
    // The power of ten that frac must be divided by: ".25" leaves frac at 25 and scale at 100.
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      for (i = 0; i < s.size() && isDigit(s[i]); ++i) {
        // Digits past the precision are still consumed, so the unit after them is found, but frac
        // and scale no longer change.
        if (overflow) continue;
        if (frac > (limit - 1) / 10) {
          overflow = true;
          continue;
        }
        std::uint64_t next = frac * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (next > limit) {
          overflow = true;
          continue;
        }
        frac = next;
        scale *= 10;
      }
      post = i > 0;
      s.remove_prefix(i);
    }
    // Digits are needed on at least one side of the dot: "1.s" and ".5s" pass, ".s" does not.
    if (!pre && !post) return std::nullopt;

    // The unit reaches up to the next digit or dot, which is what separates "1h30m" into two
    // pairs. The loop only counts.
    for (i = 0; i < s.size() && s[i] != '.' && !isDigit(s[i]); ++i) {
    }
    // A number without a unit, such as "90", is refused rather than given a default unit.
    if (i == 0) return std::nullopt;
    std::string_view name = s.substr(0, i);
    s.remove_prefix(i);
    auto unit = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.first == name; });
    if (unit == units.end()) return std::nullopt;

    // Tested by division so that the multiplication below cannot pass the limit.
    if (whole > limit / unit->second) return std::nullopt;
    whole *= unit->second;
    if (frac > 0) {
      // For "1.5h", whole is already 3600000000000 and the fraction adds 5 * (3600000000000 / 10)
      // = 1800000000000. The cast drops any part of a nanosecond, so "0.5ns" adds 0.
      whole += static_cast<std::uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit->second) / scale));
      if (whole > limit) return std::nullopt;
    }
    total += whole;
    if (total > limit) return std::nullopt;
  }
  // Negating while still unsigned lets a total of exactly 2^63 become the minimum, which a signed
  // negation could not produce.
  if (negative) return std::chrono::nanoseconds(static_cast<std::int64_t>(-total));
  // A positive total of 2^63 is one too large for the signed count.
  if (total > limit - 1) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

namespace {

// Whether one path element names a device on systems that reserve device
// names: the part before the first dot or colon, trailing spaces dropped.
bool isReservedName(std::string_view element) {
  // An extension does not free a name, so "nul.txt" is judged as "nul".
  std::string_view base = element.substr(0, element.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  };
  if (base.size() == 3) {
    std::string u = upper(base);
    if (u == "CON" || u == "PRN" || u == "AUX" || u == "NUL") return true;
  }
  // Exactly one digit from 1 to 9 must follow, so "com1" is reserved while "COM10" and "COM0" are
  // not. The superscript digits are compared as text because each takes two bytes in UTF-8.
  if (base.size() >= 4) {
    std::string prefix = upper(base.substr(0, 3));
    if (prefix == "COM" || prefix == "LPT") {
      std::string_view rest = base.substr(3);
      if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') return true;
      // Superscript one, two and three count as digits there too.
      return rest == "\u00b9" || rest == "\u00b2" || rest == "\u00b3";
    }
  }
  std::string u = upper(base);
  return u == "CONIN$" || u == "CONOUT$";
}

}  // namespace

// Judges a config path by its text alone, the same way on every system, so that a shared file does
// not pass on one machine and fail on another. The empty path and absolute paths are refused.
bool isLocalPath(std::string_view text) {
  if (text.empty() || text.front() == '/') return false;
  // A backslash separates directories and a colon marks a drive on Windows, so neither may appear,
  // even where file names allow them.
  if (text.find_first_of("\\:") != std::string_view::npos) return false;
  // Each element between slashes is tested, since a reserved name counts in the middle of a path
  // too. The bound includes text.size() so that the last element is reached; min turns a missing
  // slash into the end of the text.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('/', start), text.size());
    if (isReservedName(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  // Cleaning resolves the dots first, so "a/../b" stays inside as "b" while "a/../../b" becomes
  // "../b" and is refused.
  std::string cleaned = platform::Clean(text);
  return cleaned != ".." && !cleaned.starts_with("../");
}

namespace {

// The reader of one config.yaml; every Error it makes names path.
class parser {
 public:
  explicit parser(std::string_view path) : path_(path) {}

  Result<Parsed> read(std::string_view data);

 private:
  platform::Error fail(int line, std::string message, platform::Error err = {}) const {
    return platform::Error::Make<Error>(path_, line, std::move(message), std::move(err));
  }

  // Applies fn to each key and value of a mapping in file order; a repeated
  // key fails at its second occurrence, after the keys above it were applied.
  template <class F>
  Result<> eachKey(const Node& mapping, F&& fn) const {
    // A section written as a list or a plain value fails here, so callbacks can count on key and
    // value pairs.
    if (mapping.kind != Kind::Mapping) return Fail(fail(mapping.line, "expected a mapping of keys"));
    // The views point at the key texts in the node tree, which outlives this call.
    std::set<std::string_view> seen;
    // A mapping's content alternates keys and values, so the loop moves by two and always has a
    // value beside the key.
    for (std::size_t i = 0; i + 1 < mapping.content.size(); i += 2) {
      const Node& key = mapping.content[i];
      if (!seen.insert(key.value).second)
        return Fail(fail(key.line, fmt::format("duplicate key {}", platform::Quote(key.value))));
      if (auto r = fn(key, mapping.content[i + 1]); !r) return r;
    }
    return {};
  }

  Result<> format(const Node& root);
  Result<> topLevel(const Node& key, const Node& value);
  Result<> statuses(const Node& value);
  Result<> ready(const Node& value);
  Result<> lock(const Node& value);
  Result<> elsewhere(const Node& value);
  Result<> agents(const Node& key, const Node& value);
  Result<> blockFile(const Node& key, const Node& value);
  Result<> guides(const Node& value);
  Result<> blockFileClash(const Node& fileValue) const;
  Result<std::vector<std::string>> nameList(const Node& value, std::string_view key, bool isRequired) const;
  Result<> localPath(const Node& value, std::string_view field) const;
  // A file of other tools that a repository names must not be one of git's:
  // "FIELD: "VALUE" is inside the git directory" for a path whose first
  // element, cleaned, is .git.
  Result<> outsideGitDir(const Node& value, std::string_view field) const;
  // Fails unless the declared format is at least needed; the error points at the key that asks for
  // it.
  Result<> formatGate(const Node& key, std::string_view what, int needed) const;

  std::string path_;
  // Starts with the default settings, so a key missing from the file keeps its default.
  Config config_;
};

// Reads a single document and moves the result out at the end, so a parser serves for one read.
// The order inside matters: the format first, then the other keys.
Result<Parsed> parser::read(std::string_view data) {
  // Stands unless a format key is found, so an empty file also reports MissingFormat rather than a
  // current format.
  config_.Format = MissingFormat;
  Parsed out;

  platform::yaml::Decoder decoder(data);
  auto first = decoder.Next();
  if (!first) return Fail(fail(0, "invalid YAML: " + first.error().Message()));
  // No document at all is a valid config made of defaults; out.root is left unset.
  if (!*first) {
    out.config = config_;
    return out;
  }
  // Asking for a second document is how extra ones are noticed, and it also brings out YAML errors
  // that follow the first.
  auto second = decoder.Next();
  if (!second) return Fail(fail(0, "invalid YAML: " + second.error().Message()));
  if (*second) return Fail(fail((*second)->line, "only one YAML document is allowed"));

  const Node& doc = **first;
  // A document that holds nothing but null counts as empty, like a missing one.
  if (doc.content.empty() || doc.content.front().IsNull()) {
    out.config = config_;
    return out;
  }
  const Node& root = doc.content.front();
  if (root.kind != Kind::Mapping) return Fail(fail(root.line, "the config must be a mapping of keys"));

  if (auto r = format(root); !r) return Fail(r.error());
  if (auto r = eachKey(root, [this](const Node& k, const Node& v) { return topLevel(k, v); }); !r)
    return Fail(r.error());
  out.config = std::move(config_);
  // Copied because the node belongs to a document that goes away when this function returns.
  out.root = root;
  return out;
}

// The format is read before every other key, wherever it stands, since the
// agents section is judged against it.
Result<> parser::format(const Node& root) {
  // Stops at the first format key. A second one is reported later, when eachKey goes over the same
  // mapping.
  for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
    const Node& key = root.content[i];
    if (key.value != "format") continue;
    const Node& value = root.content[i + 1];
    std::optional<std::int64_t> n;
    if (value.kind == Kind::Scalar) n = parseInt(value.value);
    if (!n || *n < 1) return Fail(fail(value.line, "format: expected a whole number, 1 or more"));
    // Checked before any other key, so a file of a newer format gets the advice to upgrade instead
    // of a complaint about a key this program does not know. The cause ErrFormatTooNew lets
    // callers recognise the case.
    if (*n > FormatVersion)
      return Fail(fail(key.line,
                       fmt::format("store format {} is newer than this dornic reads (up to {}); upgrade dornic", *n,
                                   FormatVersion),
                       ErrFormatTooNew));
    // The cast cannot lose anything, as the value lies between 1 and FormatVersion here.
    config_.Format = static_cast<int>(*n);
    return {};
  }
  return {};
}

// Sends each key of the file to its reader. An unknown key is an error, so a misspelt setting
// cannot be silently ignored.
Result<> parser::topLevel(const Node& key, const Node& value) {
  const std::string& k = key.value;
  // Already read by format; the key still comes through here because eachKey visits every key.
  if (k == "format") return {};
  if (k == "statuses") return statuses(value);
  if (k == "types") {
    auto names = nameList(value, "types", true);
    if (!names) return Fail(names.error());
    config_.Types = std::move(*names);
    return {};
  }
  if (k == "plans") {
    auto names = nameList(value, "plans", false);
    if (!names) return Fail(names.error());
    // nameList gives one name per entry in the same order, so index i finds the node whose line an
    // error should name.
    for (std::size_t i = 0; i < names->size(); ++i)
      if (auto r = localPath(value.content[i], "plans"); !r) return r;
    config_.Plans = std::move(*names);
    return {};
  }
  if (k == "ready") return ready(value);
  if (k == "lock") return lock(value);
  if (k == "elsewhere") return elsewhere(value);
  if (k == "agents") return agents(key, value);
  return Fail(fail(key.line, fmt::format("unknown key {}", platform::Quote(k))));
}

// The file's list replaces the default statuses as a whole. It is built aside and stored only
// after all checks pass, in file order, which DefaultStatus relies on.
Result<> parser::statuses(const Node& value) {
  std::vector<Status> list;
  auto r = eachKey(value, [&](const Node& k, const Node& v) -> Result<> {
    if (k.value.empty()) return Fail(fail(k.line, "a status name must not be empty"));
    std::optional<Category> c;
    if (v.kind == Kind::Scalar) c = ParseCategory(v.value);
    if (!c)
      return Fail(fail(v.line, fmt::format("status {}: category must be one of {}", platform::Quote(k.value),
                                           platform::FormatList(categoryList()))));
    list.push_back({k.value, *c});
    return {};
  });
  if (!r) return r;
  for (Category required : {Category::Todo, Category::Done}) {
    bool present = std::any_of(list.begin(), list.end(), [&](const Status& s) { return s.Category == required; });
    if (!present)
      return Fail(fail(value.line, fmt::format("statuses: at least one status must be in the {} category",
                                               CategoryName(required))));
  }
  config_.Statuses = std::move(list);
  return {};
}

Result<> parser::ready(const Node& value) {
  return eachKey(value, [&](const Node& k, const Node& v) -> Result<> {
    if (k.value != "hide")
      return Fail(fail(k.line, fmt::format("unknown key {} in {}", platform::Quote(k.value), "ready")));
    // The list may be empty, which clears the default.
    auto names = nameList(v, "ready.hide", false);
    if (!names) return Fail(names.error());
    config_.Ready.Hide = std::move(*names);
    return {};
  });
}

Result<> parser::lock(const Node& value) {
  return eachKey(value, [&](const Node& k, const Node& v) -> Result<> {
    if (k.value != "ttl")
      return Fail(fail(k.line, fmt::format("unknown key {} in {}", platform::Quote(k.value), "lock")));
    std::optional<std::chrono::nanoseconds> ttl;
    if (v.kind == Kind::Scalar) ttl = parseDuration(v.value);
    // "0" and "-1h" are well-formed durations but are refused here, as is a number without a unit.
    if (!ttl || ttl->count() <= 0)
      return Fail(fail(v.line, "lock.ttl: expected a positive duration such as 2h or 90m"));
    config_.Lock.TTL = *ttl;
    return {};
  });
}

Result<> parser::elsewhere(const Node& value) {
  return eachKey(value, [&](const Node& k, const Node& v) -> Result<> {
    if (k.value != "days")
      return Fail(fail(k.line, fmt::format("unknown key {} in {}", platform::Quote(k.value), "elsewhere")));
    std::optional<std::int64_t> days;
    if (v.kind == Kind::Scalar) days = parseInt(v.value);
    // The range is tested on the 64-bit value, so a huge number is refused before the cast to int
    // could cut it down. Zero is allowed.
    if (!days || *days < 0 || *days > maxElsewhereDays)
      return Fail(
          fail(v.line, fmt::format("elsewhere.days: expected a whole number of days, 0 to {}", maxElsewhereDays)));
    config_.Elsewhere.Days = static_cast<int>(*days);
    return {};
  });
}

// Depends on format having run already; otherwise config_.Format would still be MissingFormat.
Result<> parser::formatGate(const Node& key, std::string_view what, int needed) const {
  if (config_.Format >= needed) return {};
  return Fail(fail(key.line, fmt::format("{} needs store format {}, but the store declares format {}: set format: {}",
                                         what, needed, config_.Format, needed)));
}

Result<> parser::agents(const Node& key, const Node& value) {
  if (auto r = formatGate(key, "agents", FormatAgents); !r) return r;
  // Remembered so that the clash check can wait until both keys have been read, whichever comes
  // first in the file, and can still point at the line of the file key.
  const Node* fileValue = nullptr;
  auto r = eachKey(value, [&](const Node& k, const Node& v) -> Result<> {
    if (k.value == "file") {
      fileValue = &v;
      return blockFile(k, v);
    }
    if (k.value == "guides") return guides(v);
    return Fail(fail(k.line, fmt::format("unknown key {} in {}", platform::Quote(k.value), "agents")));
  });
  if (!r) return r;
  if (fileValue) return blockFileClash(*fileValue);
  return {};
}

Result<> parser::blockFile(const Node& key, const Node& value) {
  // A second gate besides the one for the section, as this key has a minimum format of its own.
  if (auto r = formatGate(key, "agents.file", FormatBlockFile); !r) return r;
  if (value.kind != Kind::Scalar || value.IsNull() || value.value.empty())
    return Fail(fail(value.line, "agents.file: expected a path"));
  if (auto r = localPath(value, "agents.file"); !r) return r;
  if (auto r = outsideGitDir(value, "agents.file"); !r) return r;
  std::string cleaned = platform::Clean(value.value);
  // Stored cleaned, and any casing of AGENTS.md takes the standard spelling, so "./agents.md"
  // becomes "AGENTS.md".
  config_.Agents.File = equalFold(cleaned, "AGENTS.md") ? "AGENTS.md" : cleaned;
  return {};
}

// Each entry is judged by its cleaned form, but the list is stored as it was written, which is why
// blockFileClash cleans the entries again.
Result<> parser::guides(const Node& value) {
  auto names = nameList(value, "agents.guides", false);
  if (!names) return Fail(names.error());
  std::vector<std::string> cleaned;
  for (std::size_t i = 0; i < names->size(); ++i) {
    const Node& entry = value.content[i];
    if (auto r = localPath(entry, "agents.guides"); !r) return r;
    if (auto r = outsideGitDir(entry, "agents.guides"); !r) return r;
    std::string c = platform::Clean(entry.value);
    if (equalFold(c, "AGENTS.md"))
      return Fail(fail(entry.line, fmt::format("{}: {} is {} itself, the file that holds the Managed block",
                                               "agents.guides", platform::Quote(entry.value), "AGENTS.md")));
    // Catches two spellings of one path, such as "docs/a.md" and "./docs/a.md", which nameList
    // lets through because it compares the raw text.
    if (std::find(cleaned.begin(), cleaned.end(), c) != cleaned.end())
      return Fail(
          fail(entry.line, fmt::format("{}: duplicate entry {}", "agents.guides", platform::Quote(entry.value))));
    cleaned.push_back(std::move(c));
  }
  config_.Agents.Guides = std::move(*names);
  return {};
}

// The file that holds the block must not be a guide as well. The comparison ignores case, so
// "Docs/A.md" clashes with "docs/a.md".
Result<> parser::blockFileClash(const Node& fileValue) const {
  for (const std::string& guide : config_.Agents.Guides)
    if (equalFold(platform::Clean(guide), config_.Agents.File))
      return Fail(fail(fileValue.line, fmt::format("{}.{}: {} is also listed in {}.{}", "agents", "file",
                                                   platform::Quote(fileValue.value), "agents", "guides")));
  return {};
}

// Reads a list of distinct, non-empty texts in file order; key serves only for the messages. An
// empty list passes unless isRequired is set.
Result<std::vector<std::string>> parser::nameList(const Node& value, std::string_view key, bool isRequired) const {
  if (value.kind != Kind::Sequence) return Fail(fail(value.line, fmt::format("{}: expected a list", key)));
  std::vector<std::string> names;
  for (const Node& entry : value.content) {
    if (entry.kind != Kind::Scalar || entry.value.empty())
      return Fail(fail(entry.line, fmt::format("{}: every entry must be a non-empty string", key)));
    if (std::find(names.begin(), names.end(), entry.value) != names.end())
      return Fail(fail(entry.line, fmt::format("{}: duplicate entry {}", key, platform::Quote(entry.value))));
    names.push_back(entry.value);
  }
  if (isRequired && names.empty())
    return Fail(fail(value.line, fmt::format("{}: at least one entry is required", key)));
  return names;
}

Result<> parser::localPath(const Node& value, std::string_view field) const {
  if (isLocalPath(value.value)) return {};
  return Fail(fail(value.line, fmt::format("{}: {} must be a slash-separated path inside the repository", field,
                                           platform::Quote(value.value))));
}

Result<> parser::outsideGitDir(const Node& value, std::string_view field) const {
  std::string cleaned = platform::Clean(value.value);
  // The slash in the prefix matters: ".github/notes.md" is allowed, while "./.git/hooks" cleans to
  // ".git/hooks" and is refused.
  if (cleaned != ".git" && !cleaned.starts_with(".git/")) return {};
  return Fail(fail(value.line, fmt::format("{}: {} is inside the git directory", field, platform::Quote(value.value))));
}

}  // namespace

// A new parser for each call, so nothing carries over from one file to the next.
Result<Parsed> parse(std::string_view path, std::string_view data) { return parser(path).read(data); }

}  // namespace internal

// Keeps the Config and drops the node tree, for callers that need the settings but not their
// places in the file.
Result<Config> Parse(std::string_view path, std::string_view data) {
  auto parsed = internal::parse(path, data);
  if (!parsed) return Fail(parsed.error());
  return std::move(parsed->config);
}

}  // namespace dornic::config
