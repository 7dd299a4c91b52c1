// Feeds arbitrary bytes to the config.yaml reader and to the in-place format
// raise. Beyond not crashing, the reader must end every failure in a located
// Error naming the file, and hand out only configurations that keep its own
// rules; the raise must fail exactly where the reader does, leave a file that
// already declares enough untouched, and otherwise change nothing but the
// format line (and the old comment line above a commented one): its bytes
// read back as the same configuration with the new format, and raising them
// again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/format.h"

namespace {

using namespace dornic;

constexpr std::string_view path = ".dornic/config.yaml";
constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view oldComment =
    "# The store format version; left as a comment, since a missing key means format 1.";
constexpr std::string_view newComment =
    "# The store format version. dornic refuses a store whose format is newer than it reads.";

[[noreturn]] void fail(const char* what, std::string_view data, int version = 0) {
  std::fprintf(stderr, "%s (version %d):\n%.*s\n", what, version, static_cast<int>(data.size()), data.data());
  std::abort();
}

// Lines after each line feed, each with its ending, and the rest after the
// last one, empty or not.
std::vector<std::string_view> linesOf(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t nl; (nl = s.find('\n')) != std::string_view::npos; s.remove_prefix(nl + 1))
    out.push_back(s.substr(0, nl + 1));
  out.push_back(s);
  return out;
}

std::string_view endingOf(std::string_view line) {
  if (line.ends_with("\r\n")) return "\r\n";
  if (line.ends_with('\n')) return "\n";
  return "";
}

std::string_view withoutEnding(std::string_view line) { return line.substr(0, line.size() - endingOf(line).size()); }

// Whether after differs from before only as the raise may change it: one
// line replaced by the format line with the replaced line's own ending (and
// the old comment line just above it by the new one), or the format line
// inserted, the line above it given an ending when it was the last.
bool onlyFormatLineChanged(std::string_view before, std::string_view after, int version) {
  const std::string text = "format: " + std::to_string(version);
  std::vector<std::string_view> a = linesOf(before), b = linesOf(after);
  if (b.size() == a.size()) {
    std::size_t diffs = 0, at = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) ++diffs, at = i;
    if (diffs == 0 || diffs > 2) return false;
    if (b[at] != text + std::string(endingOf(a[at]))) return false;
    if (diffs == 1) return true;
    return at > 0 && a[at - 1] != b[at - 1] && withoutEnding(a[at - 1]) == oldComment &&
           b[at - 1] == std::string(newComment) + std::string(endingOf(a[at - 1]));
  }
  // An insertion at the start of a line, or after a last line that had no
  // ending, which then gets the new line's ending.
  for (std::string_view e : {"\n", "\r\n"}) {
    std::string line = text + std::string(e);
    for (std::size_t p = 0; p <= before.size(); ++p) {
      if (p > 0 && before[p - 1] != '\n' && p != before.size()) continue;
      std::string head(before.substr(0, p));
      if (p > 0 && before[p - 1] != '\n') head += e;
      if (after == head + line + std::string(before.substr(p))) return true;
    }
  }
  return false;
}

// The reader's own rules for any configuration it hands out.
bool keepsRules(const config::Config& c) {
  if (c.Format < config::MissingFormat || c.Format > config::FormatVersion) return false;
  if (!c.DefaultStatus(config::Category::Todo) || !c.DefaultStatus(config::Category::Done)) return false;
  for (std::size_t i = 0; i < c.Statuses.size(); ++i)
    if (c.Statuses[i].Name.empty() || c.CategoryOf(c.Statuses[i].Name) != c.Statuses[i].Category) return false;
  if (c.Types.empty()) return false;
  if (c.Lock.TTL.count() <= 0) return false;
  if (c.Elsewhere.Days < 0 || c.Elsewhere.Days > config::maxElsewhereDays) return false;
  return !c.Agents.File.empty();
}

// A failure must be the reader's located Error for this file, its line
// within the file as the YAML reader counts lines (LF, CR LF, a lone CR, NEL,
// LS and PS end one; a last line without a break gets one, so an empty value
// at the very end may stand on the line after).
bool located(const platform::Error& err, std::string_view data) {
  auto* e = platform::As<config::Error>(err);
  if (!e || e->path != path || e->message.empty() || e->line < 0) return false;
  int limit = 2;
  for (std::size_t i = 0; i < data.size(); ++i) {
    unsigned char c = data[i];
    if (c == '\n' || (c == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'))) ++limit;
    if (c == 0xC2 && i + 1 < data.size() && static_cast<unsigned char>(data[i + 1]) == 0x85) ++limit;
    if (c == 0xE2 && i + 2 < data.size() && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(data[i + 2]) == 0xA8 || static_cast<unsigned char>(data[i + 2]) == 0xA9))
      ++limit;
  }
  return e->line <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  auto parsed = config::Parse(path, data);
  if (!parsed && !located(parsed.error(), data)) fail("a failure that is not a located config error", data);
  if (parsed && !keepsRules(*parsed)) fail("a configuration that breaks the reader's rules", data);

  for (int version = config::MissingFormat; version <= config::FormatVersion; ++version) {
    auto raised = config::RaiseFormat(path, data, version);
    if (!parsed) {
      if (raised || raised.error().Message() != parsed.error().Message())
        fail("the raise does not fail with the reader's error", data, version);
      continue;
    }
    if (!raised) {
      auto* e = platform::As<config::Error>(raised.error());
      if (!e || !e->message.starts_with("format: cannot raise the store format; ") || !located(raised.error(), data))
        fail("a raise of a readable file fails otherwise than with the cannot-raise error", data, version);
      continue;
    }
    if (parsed->Format >= version) {
      if (raised->Changed || raised->Data != data) fail("a file that declares enough is changed", data, version);
      continue;
    }
    if (!raised->Changed || raised->Data == data) fail("a raise that changes nothing says otherwise", data, version);

    std::string_view out = raised->Data, in = data;
    if (in.size() > 2 && in.starts_with(bom)) {
      if (!out.starts_with(bom)) fail("the byte order mark is lost", data, version);
      in.remove_prefix(bom.size());
      out.remove_prefix(bom.size());
    }
    if (!onlyFormatLineChanged(in, out, version)) fail("the raise changes more than the format line", data, version);

    auto again = config::Parse(path, raised->Data);
    if (!again) fail(("the raised file does not read: " + again.error().Message()).c_str(), raised->Data, version);
    config::Config want = *parsed;
    want.Format = version;
    if (*again != want) fail("the raised file reads as another configuration", raised->Data, version);

    auto twice = config::RaiseFormat(path, raised->Data, version);
    if (!twice || twice->Changed || twice->Data != raised->Data)
      fail("raising the raised file again changes it", raised->Data, version);
  }
  return 0;
}
