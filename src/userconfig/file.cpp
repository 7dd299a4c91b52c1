/*
 * Locates the user's configuration file, reads it and splits its YAML into key and value nodes,
 * with errors that name the path and, where known, the line. A missing file and an empty document
 * are both answered with an empty optional, not an error. The parser methods share its path and
 * its warnings: errors are returned and end the work, while warnings pile up in the list.
 */
#include "userconfig/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include <fmt/format.h>

#include "platform/path.h"

namespace dornic::userconfig {

std::string located(const std::string& path, int line, const std::string& text) {
  if (line <= 0) return fmt::format("{}: {}", path, text);
  return fmt::format("{}:{}: {}", path, line, text);
}

platform::Error MakeError(std::string path, int line, std::string text) {
  return platform::Error::Make<Error>(std::move(path), line, std::move(text));
}

platform::Result<std::string> dornicFile(const std::string& name) {
  std::string dir;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is passed over: with "cfg" there and HOME at /home/u, the directory
  // is /home/u/.config.
  if (xdg && *xdg && platform::IsAbs(xdg)) dir = xdg;
  else if (home && *home) dir = std::string(home) + "/.config";
  else
    return platform::Fail(platform::Wrap(platform::New("neither $XDG_CONFIG_HOME nor $HOME are defined"),
                                         "locate the user config directory"));
  return platform::JoinPath({dir, "dornic", name});
}

platform::Error parser::yamlError(const platform::Error& err) const {
  static const std::regex located_("^yaml: line ([0-9]+): (.*)$");
  std::string text = err.Message();
  std::smatch m;
  if (std::regex_match(text, m, located_)) return MakeError(path, std::atoi(m[1].str().c_str()), "invalid YAML: " + m[2].str());
  if (text.starts_with("yaml: ")) text.erase(0, 6);
  return MakeError(path, 0, "invalid YAML: " + text);
}

platform::Result<std::optional<yamlNode>> parser::document(std::string_view data) {
  platform::yaml::Decoder dec(data);
  auto first = dec.Next();
  if (!first) return platform::Fail(yamlError(first.error()));
  if (!*first) return std::nullopt;
  // Reading on past the first document also brings out syntax errors that follow it.
  auto second = dec.Next();
  if (!second) return platform::Fail(yamlError(second.error()));
  if (*second) {
    int line = (*second)->line;
    // A document node may carry no line of its own; its first child then supplies one.
    if (!(*second)->content.empty() && line == 0) line = (*second)->content[0].line;
    return platform::Fail(MakeError(path, line, "only one YAML document is allowed"));
  }
  const yamlNode& doc = **first;
  if (doc.content.empty() || doc.content[0].IsNull()) return std::nullopt;
  const yamlNode& root = doc.content[0];
  if (root.kind != platform::yaml::Kind::Mapping) return platform::Fail(errorAt(root, "the config must be a mapping of keys"));
  return root;
}

// Children alternate key, value, so i takes 0, 2, 4. The first error stops the walk, but keys
// applied before it stay applied.
platform::Error parser::eachKey(const yamlNode& mapping,
                                const std::function<platform::Error(const yamlNode&, const yamlNode&)>& apply) {
  for (size_t i = 0; i + 1 < mapping.content.size(); i += 2) {
    const yamlNode& key = mapping.content[i];
    if (key.kind != platform::yaml::Kind::Scalar) return errorAt(key, "a key must be a plain name");
    if (auto err = apply(key, mapping.content[i + 1])) return err;
  }
  return {};
}

void parser::warnAt(const yamlNode& node, std::string text) { warnings.push_back({path, node.line, std::move(text)}); }

platform::Error parser::errorAt(const yamlNode& node, std::string text) const {
  return MakeError(path, node.line, std::move(text));
}

platform::Result<std::optional<std::string>> readIfPresent(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as absent; a refused permission, for example, is an error.
    if (errno == ENOENT) return std::nullopt;
    return platform::Fail(platform::Errno(errno));
  }
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return platform::Fail(platform::Errno(e));
    }
    if (n == 0) break;
    data.append(buf, size_t(n));
  }
  ::close(fd);
  return data;
}

// Works from the top down: missing parents are created by recursion before the directory itself.
platform::Error makeDirectories(const std::string& dir) {
  std::string cleaned = platform::Clean(dir);
  struct stat st;
  if (::stat(cleaned.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return platform::MakePathError("mkdir", cleaned, platform::Errno(ENOTDIR));
  }
  std::string parent = platform::Dir(cleaned);
  // The root is its own parent, which ends the recursion.
  if (parent != cleaned)
    if (auto err = makeDirectories(parent)) return err;
  // EEXIST is accepted because another process may create the directory after the stat above.
  if (::mkdir(cleaned.c_str(), directoryMode) != 0 && errno != EEXIST)
    return platform::MakePathError("mkdir", cleaned, platform::Errno(errno));
  return {};
}

}  // namespace dornic::userconfig
