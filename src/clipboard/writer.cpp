/*
 * Finds a clipboard program or tmux, checks where it lies and hands it the text on its standard
 * input. WriteNative walks the list from candidates, while WriteTmux asks for tmux alone; both go
 * through resolve, whose kind of error decides what they do next, and then through runBounded,
 * which sets the deadline. The function fields of Writer are consulted first, so environment,
 * lookup and run can be replaced without touching this flow.
 */
#include "clipboard/writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/path.h"
#include "platform/realpath.h"
#include "store/store.h"

namespace dornic::clipboard {

using platform::Error;
using platform::Result;

namespace {

// RunningOS answers "solaris" wherever __sun is defined, so "illumos" matches only when OSName
// supplies it.
constexpr std::array<std::string_view, 8> unixLike = {"linux",   "android", "freebsd", "netbsd",
                                                      "openbsd", "solaris", "illumos", "dragonfly"};

Error refused(const std::string& why) {
  return platform::Wrapped(fmt::format("{}: {}", ErrRefused.Message(), why), {ErrRefused});
}

}  // namespace

// Android is tested before Linux because its toolchains define __linux__ as well. An unlisted
// system gives "", which has no candidates, so WriteNative ends in ErrNoProgram.
std::string RunningOS() {
#if defined(__ANDROID__)
  return "android";
#elif defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__FreeBSD__)
  return "freebsd";
#elif defined(__NetBSD__)
  return "netbsd";
#elif defined(__OpenBSD__)
  return "openbsd";
#elif defined(__DragonFly__)
  return "dragonfly";
#elif defined(__sun)
  return "solaris";
#else
  return "";
#endif
}

bool IsUnixLike(std::string_view name) { return std::ranges::find(unixLike, name) != unixLike.end(); }

std::string Writer::osName() const { return OSName.empty() ? RunningOS() : OSName; }

std::string Writer::getenv(const std::string& name) const {
  if (Getenv) return Getenv(name);
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

// The order is the preference, since WriteNative runs the first program that resolves. wl-copy
// leads, but only in a Wayland session.
std::vector<candidate> Writer::candidates() const {
  std::string os = osName();
  if (os == "darwin") return {{"pbcopy", {}}};
  if (!IsUnixLike(os)) return {};
  std::vector<candidate> out;
  if (!getenv("WAYLAND_DISPLAY").empty()) out.push_back({"wl-copy", {}});
  out.push_back({"xclip", {"-in", "-selection", "clipboard"}});
  out.push_back({"xsel", {"--input", "--clipboard"}});
  out.push_back({"termux-clipboard-set", {}});
  out.push_back({"clip.exe", {}});
  return out;
}

Result<std::string> Writer::resolve(const std::string& name) const {
  auto found = LookPath ? LookPath(name) : clipboard::LookPath(getenv("PATH"), name);
  if (!found) {
    const Error& err = found.error();
    // This becomes a refusal and not errUnavailable, because WriteNative would skip the latter and
    // run a later candidate.
    if (platform::Is(err, ErrRelativePathEntry))
      return platform::Fail(refused(fmt::format("{} is found through a relative PATH entry", name)));
    return platform::Fail(platform::Wrapped(
        fmt::format("{} {}: {}", name, errUnavailable.Message(), err.Message()), {errUnavailable, err}));
  }
  const std::string& path = *found;
  // A replaced LookPath can hand back a relative path, which would depend on the current
  // directory.
  if (!platform::IsAbs(path))
    return platform::Fail(refused(fmt::format("{} resolves to the relative path {}", name, path)));
  if (Root.empty()) return path;
  // Both sides are resolved before the comparison, so a link outside the tree that points into it
  // counts as inside.
  auto realProgram = realPath(path);
  if (!realProgram) return platform::Fail(realProgram.error());
  auto realRoot = realPath(Root);
  if (!realRoot) return platform::Fail(realRoot.error());
  if (store::RelativePath(*realRoot, *realProgram).inside)
    return platform::Fail(
        refused(fmt::format("{} resolves to {}, inside the working tree {}", name, *realProgram, *realRoot)));
  return path;
}

Error Writer::runBounded(const std::string& path, const std::vector<std::string>& args,
                         std::string_view text) const {
  // Zero and negative values both select runTimeout. The clock starts here, so the time spent in
  // resolve does not count.
  auto timeout = Timeout.count() > 0 ? Timeout : runTimeout;
  Deadline deadline = std::chrono::steady_clock::now() + timeout;
  Error err = Run ? Run(deadline, text, path, args) : runProgram(deadline, text, path, args);
  if (!err) return {};
  return platform::Wrapped(fmt::format("clipboard: {}: {}", path, err.Message()), {err});
}

Error Writer::WriteNative(std::string_view text) const {
  if (osName() == "windows") return WriteWindows ? WriteWindows(text) : ErrNoProgram;
  for (const candidate& c : candidates()) {
    auto path = resolve(c.program);
    if (!path) {
      if (platform::Is(path.error(), errUnavailable)) continue;
      return path.error();
    }
    return runBounded(*path, c.args, text);
  }
  return ErrNoProgram;
}

Error Writer::WriteTmux(std::string_view text) const {
  if (getenv("TMUX").empty()) return {};
  auto path = resolve("tmux");
  if (!path) {
    // Failures other than a refusal, a failed realPath included, answer to ErrNoProgram here;
    // WriteNative returns a realPath failure unchanged.
    if (platform::Is(path.error(), ErrRefused)) return path.error();
    return platform::Wrapped(fmt::format("{}: {}", ErrNoProgram.Message(), path.error().Message()),
                             {ErrNoProgram, path.error()});
  }
  return runBounded(*path, {"load-buffer", "-w", "-"}, text);
}

// Climbs from the full path until a prefix resolves, collecting the absent names in rest. With /a
// linking to /x and no b in it, /a/b/c leaves rest as b/c and gives /x/b/c.
Result<std::string> realPath(const std::string& path) {
  std::string cleaned = platform::Clean(path);
  std::string at = cleaned, rest;
  for (;;) {
    auto real = platform::RealPath(at);
    if (real) return rest.empty() ? *real : platform::JoinPath({*real, rest});
    if (!platform::IsAbsent(real.error())) return platform::Fail(real.error());
    std::string parent = platform::Dir(at);
    if (parent == at) return cleaned;
    rest = rest.empty() ? platform::Base(at) : platform::JoinPath({platform::Base(at), rest});
    at = parent;
  }
}

}  // namespace dornic::clipboard
