#pragma once
// Store format versions. A store declares in the "format" key of config.yaml
// the newest format whose files it may hold; each format adds one kind of
// content. RaiseFormat rewrites that declaration in place, keeping every other
// byte of the file (byte order mark, comments, blank lines, key order, quoting
// and line endings), and only when the rewritten file reads back as the same
// configuration with the new format; otherwise it fails and the caller writes
// nothing.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::config {

// The format of a config.yaml without a "format" key, and of a store without
// config.yaml.
inline constexpr int MissingFormat = 1;
inline constexpr int FormatRelated = 2;       // Issues may link related Issues
inline constexpr int FormatSupersession = 3;  // Notes may be retired or superseded
inline constexpr int FormatAgents = 4;        // config.yaml may list agent guides
inline constexpr int FormatStanding = 5;      // Issues may be standing
inline constexpr int FormatBlockFile = 6;     // config.yaml may name the Managed block's file
inline constexpr int FormatClosedDir = 7;     // closed Issues live in .dornic/issues-closed/
inline constexpr int FormatExt = 8;           // Issues may carry an ext map
// The newest format this program reads and writes.
inline constexpr int FormatVersion = 8;

// One row of the table shown to users by upgrade.
struct FormatAddition {
  int Format = 0;
  std::string Adds;
};

// The rows whose format is above from and at most to, in format order.
std::vector<FormatAddition> FormatAdditions(int from, int to);

// The answer of RaiseFormat: the new bytes and whether they differ.
struct Raised {
  std::string Data;
  bool Changed = false;
};

// Raises the format declared by data (the bytes of config.yaml, empty when
// there is none) to version (1 to FormatVersion). path names the file in
// messages. A file that does not read fails with the reader's located Error;
// a file that already declares version or more comes back unchanged; a
// "format" key that cannot be rewritten in place, or a layout where the new
// line would not read back as the same configuration, fails with a located
// Error whose message begins "format: cannot raise the store format; ".
// Never writes anything.
platform::Result<Raised> RaiseFormat(std::string_view path, std::string_view data, int version);

}  // namespace dornic::config
