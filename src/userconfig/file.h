#pragma once
// The user's own files of the UI: where they live, the located problems
// found in them, and the reading steps the configuration and the two state
// files share (one YAML document whose root is a mapping walked in order).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/yaml.h"

namespace dornic::userconfig {

inline constexpr unsigned directoryMode = 0755;
inline constexpr unsigned fileMode = 0644;

// "path:line: text", or "path: text" when the line is 0 or less.
std::string located(const std::string& path, int line, const std::string& text);

// A problem that stops the reading of a user file; the caller runs on the
// defaults.
class Error : public platform::ErrorValue {
 public:
  Error(std::string path, int line, std::string text) : Path(std::move(path)), Line(line), Text(std::move(text)) {}
  std::string Message() const override { return located(Path, Line, Text); }
  std::string Path;
  int Line;  // 1-based; 0 for the whole file
  std::string Text;
};
platform::Error MakeError(std::string path, int line, std::string text);

// A tolerated problem: the rest of the file applies.
struct Warning {
  std::string Path;
  int Line = 0;
  std::string Text;
  std::string String() const { return located(Path, Line, Text); }
  bool operator==(const Warning&) const = default;
};

// The path of name in the directory "dornic" of the user's configuration
// directory: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config.
platform::Result<std::string> dornicFile(const std::string& name);

using yamlNode = platform::yaml::Node;

// One reading of one file: its path and the warnings met, in order.
struct parser {
  std::string path;
  std::vector<Warning> warnings;

  // The root mapping of data, or nullopt when the file holds none (empty,
  // only comments, a null value).
  platform::Result<std::optional<yamlNode>> document(std::string_view data);
  // Applies each pair of mapping in file order; a key that is not a scalar
  // is "a key must be a plain name"; the first error stops the walk.
  platform::Error eachKey(const yamlNode& mapping,
                          const std::function<platform::Error(const yamlNode& key, const yamlNode& value)>& apply);
  // The reader's failure located at the line it names.
  platform::Error yamlError(const platform::Error& err) const;
  void warnAt(const yamlNode& node, std::string text);
  platform::Error errorAt(const yamlNode& node, std::string text) const;
};

// The outcome of reading a file: nullopt data when it does not exist.
platform::Result<std::optional<std::string>> readIfPresent(const std::string& path);

// Makes dir and its parents with directoryMode.
platform::Error makeDirectories(const std::string& dir);

}  // namespace dornic::userconfig
