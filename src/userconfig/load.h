#pragma once
// Reading the user configuration, creating it with a commented template on
// the first start. Reading never stops the UI: every outcome holds a usable
// Config, the defaults when there is an error.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "userconfig/config.h"
#include "userconfig/file.h"

namespace dornic::userconfig {

// The text a new configuration file is created with: every line a comment,
// so that it reads as the defaults.
extern const std::string_view initialConfig;

struct Loaded {
  userconfig::Config Config;
  std::vector<Warning> Warnings;
  platform::Error Err;  // a userconfig::Error; the Config is then the defaults
};

// Reads path, creating it (and its directories) exclusively with
// initialConfig when it does not exist.
Loaded Load(const std::string& path);

// The configuration in data, read as the file at path.
Loaded parse(const std::string& path, std::string_view data);

}  // namespace dornic::userconfig
