#pragma once
// The records of the UI's user configuration: the colour settings of the
// "ui" section, a scheme choice and per-role colour overrides.

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace dornic::userconfig {

// The twenty colour roles, in the order they are documented to the user.
inline constexpr std::array<std::string_view, 20> Roles = {
    "accent",         "border",       "muted",          "link",         "selection",
    "heading",        "code",         "status-todo",    "status-doing", "status-waiting",
    "status-done",    "status-dropped", "priority-0",   "priority-1",   "priority-2",
    "priority-3",     "priority-4",   "lock-held",      "lock-free",    "layout-button",
};

struct UI {
  std::string Theme = "auto";  // "auto", "dark" or "light"
  // Role name to colour text as written ("#rgb", "#rrggbb" or 0-255);
  // unknown roles were dropped by the reader.
  std::map<std::string, std::string> Colors;
};

struct Config {
  userconfig::UI UI;
};

}  // namespace dornic::userconfig
