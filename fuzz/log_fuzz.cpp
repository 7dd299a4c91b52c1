// Feeds the Log section's parser and writers with arbitrary bytes: the whole
// input as an Issue file for parseLog and LogEntries, and as a body for
// SplitLog and AppendLog, whose author and text are cut from the input too.
// Besides crashes it stops on a broken invariant of the section: offsets
// inside the file, the rendered section equal to the bytes it was parsed
// from, the body split into two parts that hold all its bytes, and an
// appended entry that reads back as exactly one entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "edit/edit.h"
#include "issue/issue.h"
#include "issue/log.h"
#include "rawfm/codefence.h"

namespace {

using namespace dornic;

void check(bool ok) {
  if (!ok) std::abort();
}

// The bytes with one carriage return dropped before each line feed, as the
// parser reads the lines of a file.
std::string dropOneCR(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

void checkParse(std::string_view data) {
  issue::ParsedLog parsed = issue::parseLog(data);
  const issue::LogSection& s = parsed.section;
  if (!s.isPresent) {
    check(s.start == 0 && s.end == 0 && s.entries.empty());
    return;
  }
  check(parsed.isEntryOnly);
  check(s.start <= s.end && s.end <= data.size());
  check(s.render("\n") == dropOneCR(data.substr(s.start, s.end - s.start)));
  issue::LogEntryList list = issue::LogEntries(data);
  check(list.entries == s.entries && list.isEntryOnly);
}

// Whether the body ends inside a fenced code block that a later fence line,
// such as one of an entry's text, could still close.
bool endsInOpenFence(std::string_view body) {
  rawfm::CodeFence fence;
  for (std::string_view line : edit::SplitAfterLF(body)) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    fence.IsCode(line);
  }
  return fence.InBlock();
}

void checkBody(std::string_view body, std::string_view author, std::string_view text) {
  issue::Issue rec;
  rec.Body = std::string(body);
  issue::SplitBody split = rec.SplitLog();
  check(split.rest.size() + split.log.size() == body.size());
  check(split.log.empty() || split.log.starts_with("## Log"));

  using namespace std::chrono;
  const platform::Time at{sys_days(year(2026) / 10 / 11), minutes(0)};
  issue::Issue out = rec.AppendLog(at, author, text);
  // A blank body is replaced, any other one only grows.
  check(edit::IsBlank(body) || out.Body.size() > body.size());
  // A fence the body leaves open may be closed by the entry's text, which
  // then hides the Log heading before it; that Log is the body's own doing.
  if (!endsInOpenFence(body)) check(!out.SplitLog().log.empty());

  // Into a body without a Log, the entry must read back as the one entry of
  // an entry-only Log whenever the author can be matched at all.
  issue::Issue fresh;
  fresh = fresh.AppendLog(at, author, text);
  std::string name = issue::logAuthor(author);
  check(name.find('\n') == std::string::npos && name.find('\r') == std::string::npos);
  issue::ParsedLog back = issue::parseLog("---\n---\n" + fresh.Body);
  check(back.section.isPresent || !back.isEntryOnly);
  if (!name.empty() && name.find(':') == std::string::npos) {
    check(back.section.isPresent);
    check(back.section.entries.size() == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  checkParse(data);
  // The first byte tells how many of the next bytes are the author; the
  // rest is the text, and the whole input is the body.
  std::size_t n = size == 0 ? 0 : static_cast<std::size_t>(bytes[0]) % 32;
  std::string_view rest = data.substr(size == 0 ? 0 : 1);
  std::string_view author = rest.substr(0, n);
  std::string_view text = rest.substr(author.size());
  checkBody(data, author, text);
  return 0;
}
