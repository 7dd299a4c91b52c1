/*
 * Turns the user's YAML settings into a Config, or writes the commented template when no file
 * exists yet. Load fetches the text and hands it to parse, which walks the root mapping and passes
 * the "ui" value down to applyUI and applyColors. One parser goes through the whole walk and
 * gathers the warnings, while the appliers write straight into the Config being built. An unknown
 * name costs a warning; a bad value ends the walk, and the half-filled Config is dropped for the
 * defaults.
 */
#include "userconfig/load.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>

#include <fmt/format.h>

#include "platform/format.h"
#include "platform/path.h"

namespace dornic::userconfig {

// The spacing after each "#" matters. "#   theme: auto" without its leading "# " becomes "  theme:
// auto", already indented as a child of "ui:", and the explaining lines stay comments because they
// carry a second "#".
const std::string_view initialConfig =
    "# dornic user config: personal settings for dornic ui (ADR 0011).\n"
    "#\n"
    "# This file is yours and belongs to no repository: only dornic ui reads it,\n"
    "# and every repository you open shares it. Every key below is commented out\n"
    "# at its default; set one by removing the leading \"# \" of its line. An\n"
    "# unknown key is ignored with a warning.\n"
    "#\n"
    "# ui:\n"
    "#   # The colour preset; auto picks dark or light from the terminal background.\n"
    "#   theme: auto        # auto | dark | light\n"
    "#\n"
    "#   # Colour overrides, none by default: each role takes the preset's colour.\n"
    "#   # A value is a quoted \"#rgb\" or \"#rrggbb\" colour (an unquoted # starts a\n"
    "#   # comment) or a number 0-255. The roles: accent, border, muted, link,\n"
    "#   # selection, heading, code; status-todo, status-doing, status-waiting,\n"
    "#   # status-done, status-dropped (the status texts); priority-0, priority-1,\n"
    "#   # priority-2, priority-3, priority-4 (the priority marks); lock-held,\n"
    "#   # lock-free (the lock badge); layout-button (the layout switch).\n"
    "#   colors:\n"
    "#     accent: \"#5fafff\"\n"
    "#     status-doing: 214\n"
    "#\n"
    "# NO_COLOR in the environment turns colour off, whatever this file says.\n";

namespace {

// The tag is not looked at, so 214 and "214" both pass. An unquoted #fff is a YAML comment, which
// leaves the value null, hence the null check and the hint in applyColors' message.
bool isColor(const yamlNode& v) {
  if (v.kind != platform::yaml::Kind::Scalar || v.IsNull()) return false;
  static const std::regex hex("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$");
  static const std::regex num("^[0-9]{1,3}$");
  if (std::regex_match(v.value, hex)) return true;
  // The pattern must match first: it limits the text to three digits, so stoi can neither throw
  // nor overflow. 255 passes, 256 fails.
  return std::regex_match(v.value, num) && std::stoi(v.value) <= 255;
}

platform::Error applyColors(parser& p, UI& ui, const yamlNode& colors) {
  // A bare "colors:" with nothing under it is null and keeps the preset's colours.
  if (colors.IsNull()) return {};
  if (colors.kind != platform::yaml::Kind::Mapping) return p.errorAt(colors, "ui.colors: expected a mapping of colour roles");
  return p.eachKey(colors, [&](const yamlNode& k, const yamlNode& v) -> platform::Error {
    // The role is checked before the value, so a bad colour under an unknown role is a warning and
    // does not cost the user the rest of the file.
    if (std::find(Roles.begin(), Roles.end(), k.value) == Roles.end()) {
      p.warnAt(k, fmt::format("unknown colour role {}, ignored", platform::Quote(k.value)));
      return {};
    }
    if (!isColor(v))
      return p.errorAt(v, fmt::format("ui.colors.{}: expected a quoted \"#rgb\" or \"#rrggbb\" colour or a number 0-255 "
                                      "(an unquoted # starts a comment)",
                                      k.value));
    // The colour is kept as the text in the file, "#5fafff" or "214"; nothing is converted here.
    ui.Colors[k.value] = v.value;
    return {};
  });
}

platform::Error applyUI(parser& p, UI& ui, const yamlNode& node) {
  if (node.IsNull()) return {};
  if (node.kind != platform::yaml::Kind::Mapping) return p.errorAt(node, "ui: expected a mapping of keys");
  return p.eachKey(node, [&](const yamlNode& k, const yamlNode& v) -> platform::Error {
    if (k.value == "theme") {
      // An empty "theme:" leaves the default in place. Other values must match exactly, so "Dark"
      // is an error.
      if (v.IsNull()) return {};
      if (v.kind == platform::yaml::Kind::Scalar && (v.value == "auto" || v.value == "dark" || v.value == "light")) {
        ui.Theme = v.value;
        return {};
      }
      return p.errorAt(v, "ui.theme: expected auto, dark or light");
    }
    if (k.value == "colors") return applyColors(p, ui, v);
    p.warnAt(k, fmt::format("unknown key {} in ui, ignored", platform::Quote(k.value)));
    return {};
  });
}

// Starts from a fresh Loaded, so neither settings nor warnings gathered before the error reach the
// caller.
Loaded failed(platform::Error err) {
  Loaded out;
  out.Err = std::move(err);
  return out;
}

// An existing file is kept apart from other failures because Load tries again for that outcome
// alone.
enum class created { ok, exists, failed };

// Creates path exclusively with the initial text; the error of any other
// failure than an existing file.
std::pair<created, platform::Error> writeNew(const std::string& path) {
  if (auto err = makeDirectories(platform::Dir(path)))
    return {platform::Is(err, platform::ErrExist) ? created::exists : created::failed, err};
  // O_EXCL makes open fail with EEXIST when the file has appeared since Load looked, so a file the
  // user already has is not overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
  if (fd < 0) {
    // errno is copied at once, since the calls that build the error could change it.
    int e = errno;
    return {e == EEXIST ? created::exists : created::failed, platform::MakePathError("open", path, platform::Errno(e))};
  }
  platform::Error err;
  std::string_view rest = initialConfig;
  // write may take fewer bytes than offered; rest then holds what is left. A call interrupted by a
  // signal is repeated.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = platform::MakePathError("write", path, platform::Errno(errno));
      break;
    }
    rest.remove_prefix(size_t(n));
  }
  // A failed close is reported only when the writing went well, so the first error is the one
  // kept.
  if (::close(fd) != 0 && !err) err = platform::MakePathError("close", path, platform::Errno(errno));
  return {err ? created::failed : created::ok, err};
}

}  // namespace

Loaded parse(const std::string& path, std::string_view data) {
  parser p{path, {}};
  auto root = p.document(data);
  if (!root) return failed(root.error());
  Loaded out;
  // No root mapping, as in the untouched template, means the defaults with no warning.
  if (!*root) return out;
  auto err = p.eachKey(**root, [&](const yamlNode& k, const yamlNode& v) -> platform::Error {
    if (k.value == "ui") return applyUI(p, out.Config.UI, v);
    p.warnAt(k, fmt::format("unknown key {}, ignored", platform::Quote(k.value)));
    return {};
  });
  if (err) return failed(err);
  // The warnings sit in the parser during the walk and are moved out only once it has succeeded.
  out.Warnings = std::move(p.warnings);
  return out;
}

Loaded Load(const std::string& path) {
  // Two tries: a start that loses the race to create the file reads the
  // one the other start wrote.
  for (int attempt = 0;; ++attempt) {
    auto data = readIfPresent(path);
    if (!data) return failed(MakeError(path, 0, "cannot read the file: " + data.error().Message()));
    if (*data) return parse(path, **data);
    auto [how, err] = writeNew(path);
    // The new file holds nothing but comments, so the defaults are returned without reading it
    // back.
    if (how == created::ok) return {};
    // With attempt at 0 the loop reads again; with attempt at 1 the same outcome falls through to
    // the warning, so the loop ends after two rounds at most.
    if (how == created::exists && attempt == 0) continue;
    Loaded out;
    out.Warnings.push_back({path, 0, "cannot create the config file, running on the defaults: " + err.Message()});
    return out;
  }
}

}  // namespace dornic::userconfig
