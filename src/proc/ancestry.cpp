/*
 * Follows parent links upward from the calling process, using what Linux exposes under /proc.
 * openReader reads the boot time and clock rate once and returns a function that turns a pid into
 * an Entry; walk calls it for one parent after another, and Anchor picks from such a chain. Start
 * times tie the parts together: they go into each Process beside its pid, and walk compares them
 * to detect a reused pid. Ancestry reports no errors, so a failed read only leaves the chain
 * shorter or empty.
 */
#include "proc/ancestry.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <fmt/format.h>

namespace dornic::proc {

namespace {

using platform::Error;
using platform::Fail;
using platform::Result;

// The whole of a small /proc file; the kernel makes them on each read, so
// their size is not known beforehand.
Result<std::string> readProcFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(platform::Errno(errno));
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      Error err = platform::Errno(errno);
      ::close(fd);
      return Fail(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
  // from_chars takes no leading blank or plus sign, and the end check refuses trailing text, so
  // "12x" fails.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The boot time in Unix seconds: the "btime" line of /proc/stat.
Result<std::int64_t> bootTime() {
  auto data = readProcFile("/proc/stat");
  if (!data) return Fail(data.error());
  std::string_view rest = *data;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.starts_with("btime ")) continue;
    std::int64_t v = 0;
    if (parseNumber(line.substr(6), v)) return v;
    break;
  }
  return Fail(platform::New("/proc/stat: no boot time"));
}

// The executable's base name. A script counts as its interpreter, and a
// replaced executable keeps its name without the " (deleted)" mark.
std::string exeName(int pid, const std::string& comm) {
  std::array<char, 4096> buf;
  std::string link = fmt::format("/proc/{}/exe", pid);
  ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // A completely filled buffer may hold a cut-off path, so it counts as a failure and the name
  // from the stat line is used.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return comm;
  std::string_view target(buf.data(), static_cast<std::size_t>(n));
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.remove_suffix(deleted.size());
  std::size_t slash = target.rfind('/');
  if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
  return target.empty() ? comm : std::string(target);
}

// Entries must be lower case, without directory or ".exe", because isWrapper reduces a name to
// that form before comparing.
constexpr std::array<std::string_view, 24> wrapperNames = {
    "sh",   "bash",    "zsh",   "dash",    "ksh",    "mksh", "ash",  "fish",
    "tcsh", "csh",     "busybox", "pwsh",  "powershell", "cmd", "env", "timeout",
    "nice", "nohup",   "xargs", "stdbuf",  "time",   "sudo", "doas", "dornic",
};

}  // namespace

Result<StatFields> parseStat(std::string_view data) {
  std::size_t open = data.find('(');
  // The name may itself contain blanks and parentheses, so it ends at the last ")": "7 (a) b) S 1"
  // gives "a) b".
  std::size_t close = data.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return Fail(platform::New("malformed stat line"));
  StatFields f;
  f.comm = std::string(data.substr(open + 1, close - open - 1));
  // Fields from 3 (the state) on, separated by single blanks.
  std::string_view rest = data.substr(close + 1);
  // The pid and the name are fields 1 and 2, so the first word after ")" becomes 3, the parent 4
  // and the start time 22.
  int field = 2;
  bool gotParent = false, gotStart = false;
  while (!rest.empty() && !(gotParent && gotStart)) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n')) rest.remove_prefix(1);
    std::size_t end = rest.find_first_of(" \n");
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (word.empty()) break;
    ++field;
    if (field == 4) gotParent = parseNumber(word, f.parentPID);
    if (field == 22) gotStart = parseNumber(word, f.startTicks);
  }
  if (!gotParent || !gotStart) return Fail(platform::New("malformed stat line"));
  return f;
}

Result<Reader> openReader() {
  auto boot = bootTime();
  if (!boot) return Fail(platform::Wrap(boot.error(), "process snapshot"));
  long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) ticks = 100;
  std::int64_t bootNs = *boot * 1'000'000'000;
  std::int64_t tickNs = 1'000'000'000 / ticks;
  return Reader([bootNs, tickNs](int pid) -> Result<Entry> {
    auto data = readProcFile(fmt::format("/proc/{}/stat", pid));
    if (!data) {
      // A process can vanish before the open (no such file) or between open and read (ESRCH); both
      // mean it is gone.
      if (platform::Is(data.error(), platform::ErrNotExist) || platform::IsErrno(data.error(), ESRCH))
        return Fail(platform::New(fmt::format("process {}: not in the snapshot", pid)));
      return Fail(platform::Wrap(data.error(), fmt::format("process {}: creation time", pid)));
    }
    auto f = parseStat(*data);
    if (!f) return Fail(platform::Wrap(f.error(), fmt::format("process {}: creation time", pid)));
    Entry e;
    // Start ticks count from boot: with boot at 1000 s, 100 ticks per second and 250 ticks, this
    // is 1,002,500,000,000 ns.
    e.order = bootNs + static_cast<std::int64_t>(f->startTicks) * tickNs;
    e.process = Process{pid, std::to_string(e.order), exeName(pid, f->comm)};
    e.parentPID = f->parentPID;
    return e;
  });
}

// The chain runs from the nearest parent outward and leaves out pid itself.
std::vector<Process> walk(int pid, const Reader& read) {
  std::vector<Process> chain;
  auto current = read(pid);
  if (!current) return chain;
  // Parent 0 (none) and 1 (init) end the walk without being added.
  while (static_cast<int>(chain.size()) < maxAncestry && current->parentPID >= 2) {
    auto parent = read(current->parentPID);
    // A parent cannot start after its child, so a later start means the pid was reused. Equal
    // times pass, since both may fall in the same tick.
    if (!parent || parent->order > current->order) break;
    chain.push_back(parent->process);
    current = std::move(parent);
  }
  return chain;
}

std::vector<Process> Ancestry() {
  auto read = openReader();
  if (!read) return {};
  return walk(static_cast<int>(::getpid()), *read);
}

// "C:\Tools\PowerShell.EXE" is compared as "powershell".
bool isWrapper(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (std::string_view(lower).ends_with(".exe")) lower.resize(lower.size() - 4);
  for (std::string_view w : wrapperNames)
    if (w == lower) return true;
  return false;
}

// The nearest process that is not a wrapper wins: bash, sudo, python gives python. An empty chain,
// or one of wrappers alone, gives nullopt.
std::optional<Process> Anchor(const std::vector<Process>& chain) {
  for (const Process& p : chain)
    if (!isWrapper(p.Name)) return p;
  return std::nullopt;
}

}  // namespace dornic::proc
